#pragma once

#include <glib.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/bridge/bridge_protocol.h"
#include "shell/commands/command.h"

namespace shell {

// How deeply a call's JSON arguments may nest.
inline constexpr std::size_t kMaxArgsDepth = 128;

// The permission check for a call of `command` from the document at the URL `document`; the
// error is the rejection text.
using CallPermission =
    std::function<std::expected<void, std::string>(std::string_view command, std::string_view document)>;

// Not from our bridge (wrong key) or malformed: no command runs and no answer is made.
struct DroppedCall {};
// Answered with the rejection text; no command runs.
struct RefusedCall {
  std::string text;
};
// To be run.
struct AcceptedCall {
  std::string command;
  CommandArgs args;
};
using CallVerdict = std::variant<DroppedCall, RefusedCall, AcceptedCall>;

// Judges a call in an order that keeps a refused call cheap whatever it carries: the key and the
// form of the message, the frame, the permission for the URL of the document that called, the
// size of the arguments, and only then the arguments themselves.
[[nodiscard]] CallVerdict judge_call(const BridgeCall& call, std::string_view bridge_key,
                                     const CallPermission& permission);

// The parameters of the reply message that answers a call.
[[nodiscard]] GVariant* bridge_reply(const CommandResult& result);

}  // namespace shell
