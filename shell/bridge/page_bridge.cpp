#include "shell/bridge/page_bridge.h"

#include <nlohmann/json.hpp>

namespace shell {
namespace {

constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[HANDLER];
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var key = KEY;
  function invoke(cmd, args) {
    var message = { key: key, cmd: String(cmd) };
    if (args instanceof ArrayBuffer) {
      message.bytes = Array.from(new Uint8Array(args));
    } else if (ArrayBuffer.isView(args)) {
      message.bytes = Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    } else {
      message.args = args === undefined ? {} : args;
    }
    return post(message).then(function (reply) {
      if (reply && reply.ok === true) return reply.value;
      throw reply ? reply.error : null;
    });
  }
  window.vantoma = { invoke: invoke };
})();
)JS";

void replace(std::string& text, std::string_view what, std::string_view with) {
  text.replace(text.find(what), what.size(), with);
}

// Compares without leaking where the first difference is.
bool same_key(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace

std::string page_bridge_script(std::string_view bridge_key) {
  std::string script(kScript);
  replace(script, "HANDLER", nlohmann::json(std::string(kBridgeHandlerName)).dump());
  replace(script, "KEY", nlohmann::json(std::string(bridge_key)).dump());
  return script;
}

std::optional<BridgeMessage> read_bridge_message(std::string_view json_text, std::string_view bridge_key) {
  nlohmann::json message = nlohmann::json::parse(json_text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  auto key = message.find("key");
  auto cmd = message.find("cmd");
  if (key == message.end() || !key->is_string() || !same_key(key->get_ref<const std::string&>(), bridge_key)) {
    return std::nullopt;
  }
  if (cmd == message.end() || !cmd->is_string()) return std::nullopt;
  auto args = message.find("args");
  auto bytes = message.find("bytes");
  if ((args == message.end()) == (bytes == message.end())) return std::nullopt;
  if (args != message.end()) return BridgeMessage{cmd->get<std::string>(), CommandArgs(*args)};
  if (!bytes->is_array()) return std::nullopt;
  std::vector<std::uint8_t> body;
  body.reserve(bytes->size());
  for (const auto& byte : *bytes) {
    if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) return std::nullopt;
    body.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
  }
  return BridgeMessage{cmd->get<std::string>(), CommandArgs(std::move(body))};
}

std::string bridge_reply_json(const CommandResult& result) {
  nlohmann::json reply = result ? nlohmann::json{{"ok", true}, {"value", *result}}
                                : nlohmann::json{{"ok", false}, {"error", result.error()}};
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace shell
