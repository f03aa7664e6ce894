#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "shell/app/app_context.h"
#include "shell/app/application.h"
#include "shell/base/error.h"
#include "shell/commands/command.h"
#include "shell/commands/plugin.h"
#include "shell/commands/state.h"

namespace shell {

// Collects what the application is built from.
class Builder {
 public:
  // An empty builder with a fresh command-bridge key from the system's random source.
  [[nodiscard]] static std::expected<Builder, Error> create_default();

  // Drops any plugin of the same name, then appends this one.
  void add_plugin(std::unique_ptr<Plugin> plugin);
  // True when no value of this type was registered before.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return states_.manage(std::move(value));
  }
  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }

  [[nodiscard]] const std::string& bridge_key() const { return bridge_key_; }
  [[nodiscard]] const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  [[nodiscard]] const StateRegistry& states() const { return states_; }

  // Creates the event loop, sets up the plugins and keeps the arguments for a restart.
  [[nodiscard]] std::expected<Application, Error> build(AppContext context) &&;

 private:
  explicit Builder(std::string bridge_key) : bridge_key_(std::move(bridge_key)) {}

  std::string bridge_key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  StateRegistry states_;
  CommandHandler handler_;
};

}  // namespace shell
