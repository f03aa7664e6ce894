#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/base/error.h"
#include "shell/commands/app_handle.h"
#include "shell/commands/command.h"

namespace shell {

// Takes the argument `key` of a call as a string; the error is the rejection text for the page.
[[nodiscard]] std::expected<std::string, Error> take_string(const CommandCall& call, std::string_view key);

// Takes the argument `key` of a call as a boolean; the error is the rejection text for the page.
[[nodiscard]] std::expected<bool, Error> take_bool(const CommandCall& call, std::string_view key);

// The calling window, named `key` in the rejection text when the call came from no window.
[[nodiscard]] std::expected<std::shared_ptr<Window>, Error> take_window(const CommandCall& call,
                                                                        std::string_view key);

// The application's shared state of type T, named `key` in the rejection text when not registered.
[[nodiscard]] Error state_not_managed(const CommandCall& call, std::string_view key);

template <class T>
[[nodiscard]] std::expected<std::shared_ptr<T>, Error> take_state(const CommandCall& call, std::string_view key) {
  auto value = call.app.state<T>();
  if (!value) return std::unexpected(state_not_managed(call, key));
  return value;
}

// A JSON value as rejection texts describe it: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"a\"", "sequence", "map".
[[nodiscard]] std::string describe_json_value(const nlohmann::json& value);

}  // namespace shell
