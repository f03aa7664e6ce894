#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/base/error.h"

namespace shell {

class AppHandle;
class Window;

// The arguments of a command call: a JSON value (normally an object), or a raw byte body.
using CommandArgs = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// The answer of a call: the value the page's promise resolves with, or its rejection value.
using CommandResult = std::expected<nlohmann::json, nlohmann::json>;

// Carries exactly one answer back to the calling page; later answers are dropped.
class Responder {
 public:
  explicit Responder(std::function<void(CommandResult)> send) : send_(std::move(send)) {}

  void resolve(nlohmann::json value) { answer(CommandResult(std::move(value))); }
  void reject(nlohmann::json value) { answer(std::unexpected(std::move(value))); }
  [[nodiscard]] bool answered() const { return !send_; }

 private:
  void answer(CommandResult result) {
    if (!send_) return;
    auto send = std::move(send_);
    send_ = nullptr;
    send(std::move(result));
  }

  std::function<void(CommandResult)> send_;
};

// Answers with the value (null when there is none), or rejects with the error's text.
template <class T>
void respond(Responder& responder, const std::expected<T, Error>& result) {
  if (!result) {
    responder.reject(result.error().text);
  } else if constexpr (std::is_void_v<T>) {
    responder.resolve(nullptr);
  } else {
    responder.resolve(*result);
  }
}

// One call from a page that passed the permission check.
struct CommandCall {
  std::string_view name;
  const CommandArgs& args;
  AppHandle& app;
  std::shared_ptr<Window> window;  // the calling window with its web view
  Responder& responder;
};

// The application's command handler: true when it took the call (answered, or taken over
// by a restart), false when the name is not one of its commands.
using CommandHandler = std::function<bool(CommandCall&)>;

}  // namespace shell
