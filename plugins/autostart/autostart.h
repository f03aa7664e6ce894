#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.h"
#include "shell/base/package_info.h"
#include "shell/commands/command.h"
#include "shell/commands/plugin.h"

namespace plugins {

// How another platform would launch the program at login; Linux has one way only.
enum class LauncherKind { standard = 0 };

// Start at login through an XDG autostart desktop entry, machine-wide when this process
// may write there, otherwise for the current user.
class AutostartPlugin final : public shell::Plugin {
 public:
  // The entry starts the running executable.
  AutostartPlugin(LauncherKind kind, std::vector<std::string> extra_args);
  // The entry starts `executable` instead.
  AutostartPlugin(LauncherKind kind, std::vector<std::string> extra_args,
                  std::filesystem::path executable);

  [[nodiscard]] std::string_view name() const override { return "autostart"; }
  [[nodiscard]] std::expected<void, shell::Error> setup(const shell::PackageInfo& package) override;
  // Commands "enable", "disable" and "is_enabled".
  bool handle(std::string_view command, const shell::CommandArgs& args, shell::Responder& responder) override;

  [[nodiscard]] std::expected<void, shell::Error> enable() const;
  [[nodiscard]] std::expected<void, shell::Error> disable() const;
  [[nodiscard]] std::expected<bool, shell::Error> is_enabled() const;

  // Adds the start-at-login functions to the page's global object, when it has one.
  [[nodiscard]] static std::string_view page_script();

 private:
  std::vector<std::string> extra_args_;
  std::filesystem::path executable_;  // empty until set up, unless given
  std::string entry_name_;  // the entry's file name without ".desktop"; empty until set up
};

}  // namespace plugins
