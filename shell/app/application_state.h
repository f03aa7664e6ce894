#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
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
  void handle_message(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);
  void window_destroyed(WebWindow& window);
  // Hides the windows and releases the web views and the web context.
  void clean_up();

  AppContext context;
  SharedAuthority authority;
  std::string bridge_key;
  std::vector<std::unique_ptr<Plugin>> plugins;
  StateRegistry state_registry;
  CommandHandler handler;
  LaunchRecord launch;
  std::function<void(RunEvent)> on_event;
  GObjectRef<WebKitWebContext> web_context;
  std::vector<std::shared_ptr<WebWindow>> windows;
};

}  // namespace shell
