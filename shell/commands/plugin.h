#pragma once

#include <expected>
#include <string_view>

#include "shell/base/error.h"
#include "shell/base/package_info.h"
#include "shell/commands/command.h"

namespace shell {

// A plugin's commands are called as "plugin:<name>|<command>".
class Plugin {
 public:
  virtual ~Plugin() = default;

  [[nodiscard]] virtual std::string_view name() const = 0;
  // Run once when the application is built; an error stops the build.
  [[nodiscard]] virtual std::expected<void, Error> setup(const PackageInfo& package) = 0;
  // False when the plugin has no command of that name.
  virtual bool handle(std::string_view command, const CommandArgs& args, Responder& responder) = 0;
};

}  // namespace shell
