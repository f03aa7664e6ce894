#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/app_context.h"
#include "shell/app/restart.h"
#include "shell/app/run_event.h"
#include "shell/app/web_window.h"
#include "shell/base/gobject_ref.h"
#include "shell/commands/app_handle.h"
#include "shell/commands/command.h"
#include "shell/commands/plugin.h"
#include "shell/commands/state.h"
#include "shell/permissions/permission_authority.h"

namespace shell {

// Everything the running application owns; shared by the loop's callbacks.
struct ApplicationState final : AppHandle {
  ApplicationState(AppContext context, std::string bridge_key, std::vector<std::unique_ptr<Plugin>> plugins,
                   StateRegistry states, CommandHandler handler);
  ~ApplicationState() override;

  [[nodiscard]] const PackageInfo& package_info() const override { return context.package_info; }
  [[nodiscard]] const StateRegistry& states() const override { return state_registry; }
  [[nodiscard]] std::expected<void, Error> add_capability(const Capability& capability) override {
    return authority.add_capability(capability);
  }
  void restart() override;

  void create_windows();
  bool handle_message(WebWindow& window, WebKitUserMessage* message);
  // The permission check for a call from the document at `document` in `window`.
  std::expected<void, std::string> permit(const WebWindow& window, std::string_view command, std::string_view document);
  void window_destroyed(WebWindow& window);
  // Hides the windows and releases the web views and the web context.
  void clean_up();

  AppContext context;
  SharedAuthority authority;
  std::string bridge_key;
  std::filesystem::path bridge_folder;  // of the page bridge's web-process part
  std::vector<std::unique_ptr<Plugin>> plugins;
  StateRegistry state_registry;
  CommandHandler handler;
  LaunchRecord launch;
  std::function<void(RunEvent)> on_event;
  GObjectRef<WebKitWebContext> web_context;
  std::vector<std::shared_ptr<WebWindow>> windows;

  // The last answer of `permit`: a page calls the same command from the same document again
  // and again, and matching its URL against the grants costs more than the rest of a call.
  struct PermitAnswer {
    std::uint64_t generation;  // of the authority it was given under
    std::string window;
    std::string command;
    std::string document;
    std::expected<void, std::string> answer;
  };
  std::optional<PermitAnswer> last_permit;
};

}  // namespace shell
