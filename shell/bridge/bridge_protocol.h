#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The messages of the page bridge between the web process, where a page calls, and the
// window's thread, where the call is judged and run. Both sides are built from this file.

// Changes whenever the messages below change; the window refuses a web-process part that
// speaks another version.
inline constexpr char kBridgeProtocol[] = "vantoma-page-bridge/2";

// The names of a call message and of its reply.
inline constexpr char kBridgeCallMessage[] = "vantoma.call";
inline constexpr char kBridgeReplyMessage[] = "vantoma.reply";

// The most bytes a call's command name, and its arguments, may take.
inline constexpr std::size_t kMaxCallBytes = std::size_t{1} << 20;

enum class ArgsForm : std::uint8_t { json = 0, bytes = 1 };

// One call as the web process sends it. The views point into the sender's strings or into
// the received message. `body` holds the arguments as JSON text or raw bytes; it is left empty
// when they take more than kMaxCallBytes, and `body_size` always tells their size.
struct BridgeCall {
  std::string_view key;
  bool main_frame = false;
  std::string_view document;  // the URL of the document that called
  std::string_view command;
  ArgsForm form = ArgsForm::json;
  std::string_view body;
  std::uint64_t body_size = 0;
};

// The answer to a call: fulfilled (`ok`) or rejected with the JSON value `json`.
struct BridgeReply {
  bool ok = false;
  std::string_view json;
};

// Each encoder returns a floating GVariant; each decoder returns views into `parameters`,
// valid while it lives, or nothing when they have another form.
[[nodiscard]] GVariant* encode_call(const BridgeCall& call);
[[nodiscard]] std::optional<BridgeCall> decode_call(GVariant* parameters);

[[nodiscard]] GVariant* encode_reply(const BridgeReply& reply);
[[nodiscard]] std::optional<BridgeReply> decode_reply(GVariant* parameters);

// What every web process is given at its start: the bridge key, and the length of the longest
// command key any grant could allow, beyond which the web process refuses a name itself.
struct BridgeStart {
  std::string key;
  std::uint64_t longest_command = kMaxCallBytes;
};
[[nodiscard]] GVariant* encode_start_data(const BridgeStart& start);
[[nodiscard]] std::optional<BridgeStart> decode_start_data(GVariant* data);

}  // namespace shell
