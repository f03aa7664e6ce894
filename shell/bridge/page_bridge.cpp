/*
 * Judges one decoded bridge call and turns a command's result into a reply message. judge_call
 * checks, in order, the key, the body size, the frame and name length, the permission and the
 * argument size, and then reads the arguments. It returns DroppedCall for a wrong key, an
 * inconsistent body size or unparseable JSON, and RefusedCall with a text for the other failures.
 * bridge_reply answers a null result with a fixed "null" and otherwise dumps the result or error
 * value.
 */
#include "shell/bridge/page_bridge.h"

#include <nlohmann/json.hpp>

#include "shell/bridge/json_text.h"
#include "shell/permissions/access_denied.h"

namespace shell {
namespace {

// Compares without leaking where the first difference is.
bool same_key(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  // ORs the XOR of every byte pair, and the loop runs over every byte, so its time depends only on
  // the length.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

std::string args_text(std::string_view command, std::string_view reason) {
  return "invalid args for command `" + std::string(command) + "`: " + std::string(reason);
}

}  // namespace

CallVerdict judge_call(const BridgeCall& call, std::string_view bridge_key, const CallPermission& permission) {
  if (!same_key(call.key, bridge_key)) return DroppedCall{};
  // Our sender leaves the body out beyond the bound; a body of any other size is no call of ours.
  if (call.body.size() != (call.body_size > kMaxCallBytes ? 0 : call.body_size)) return DroppedCall{};
  // Only the window's top-level document may call; and no command key is this long.
  if (!call.main_frame || call.command.size() > kMaxCallBytes) return RefusedCall{access_denied_text(call.command)};

  // Permission is asked before the size check, so an oversized call to a command that is not
  // allowed is refused as access denied.
  if (auto allowed = permission(call.command, call.document); !allowed) return RefusedCall{std::move(allowed.error())};

  // Here body is empty and body_size holds the true size; 2000000 bytes, for example, is reported
  // against the bound of 1048576.
  if (call.body_size > kMaxCallBytes) {
    return RefusedCall{args_text(call.command, "the arguments take " + std::to_string(call.body_size) +
                                                   " bytes, more than the " + std::to_string(kMaxCallBytes) +
                                                   " allowed")};
  }
  // Raw bytes skip the depth and JSON checks.
  if (call.form == ArgsForm::bytes) {
    std::vector<std::uint8_t> bytes(call.body.begin(), call.body.end());
    return AcceptedCall{std::string(call.command), CommandArgs(std::move(bytes))};
  }
  // Depth is checked before parsing, so the parser never sees a text nested deeper than
  // kMaxArgsDepth.
  if (json_nesting_depth(call.body, kMaxArgsDepth) > kMaxArgsDepth) {
    return RefusedCall{
        args_text(call.command, "the arguments nest deeper than " + std::to_string(kMaxArgsDepth) + " levels")};
  }
  std::string text(call.body);
  replace_lone_surrogate_escapes(text);
  // With exceptions off, invalid JSON yields a discarded value instead of throwing.
  nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
  if (args.is_discarded()) return DroppedCall{};
  return AcceptedCall{std::string(call.command), CommandArgs(std::move(args))};
}

GVariant* bridge_reply(const CommandResult& result) {
  if (result && result->is_null()) return encode_reply(BridgeReply{true, "null"});  // every heartbeat's answer
  // On failure the error's JSON value is sent with ok set to false.
  const nlohmann::json& value = result ? *result : result.error();
  // A compact dump; the replace handler writes U+FFFD for invalid UTF-8 in strings instead of
  // throwing.
  std::string json = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return encode_reply(BridgeReply{result.has_value(), json});
}

}  // namespace shell
