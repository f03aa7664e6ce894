#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/commands/command.h"

namespace shell {

// The name of the script message handler the page bridge posts to.
inline constexpr std::string_view kBridgeHandlerName = "vantoma";

// The script that defines the global object `window.vantoma` with `invoke(name, args)`.
// Every message it posts carries `bridge_key`.
[[nodiscard]] std::string page_bridge_script(std::string_view bridge_key);

// One command message from a page, after its fields were checked.
struct BridgeMessage {
  std::string command;
  CommandArgs args;
};

// Reads a posted message (its JSON text). Anything malformed, or a wrong key, gives nothing:
// such messages are dropped unanswered.
[[nodiscard]] std::optional<BridgeMessage> read_bridge_message(std::string_view json_text,
                                                               std::string_view bridge_key);

// The reply the page's script turns into a fulfilled or rejected promise.
[[nodiscard]] std::string bridge_reply_json(const CommandResult& result);

}  // namespace shell
