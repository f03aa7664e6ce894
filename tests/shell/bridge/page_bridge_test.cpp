/*
 * Tests judge_call, which turns one call from a page into a verdict: dropped, refused with a text,
 * or accepted with its arguments read as JSON or raw bytes. Its rows show the order of checks: a
 * wrong key or a body that disagrees with its claimed size is dropped silently, a subframe is
 * refused, then permission is asked with the calling document's URL, and only after that are the
 * size bound and JSON nesting judged. Further tests cover the surrogate repair and depth count on
 * their own, the test for the program's own asset URLs, and calls, start data and replies carried
 * as GVariant between processes.
 */
#include "shell/bridge/page_bridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/assets/asset_protocol.h"
#include "shell/bridge/json_text.h"
#include "shell/permissions/access_denied.h"

namespace {

using nlohmann::json;

// Twenty characters; the rows change its last one or cut it to nineteen, and only the full key
// passes.
constexpr std::string_view kKey = "abcdefghij0123456789";
constexpr std::string_view kPlayer = "http://127.0.0.1:8000/player/?app=windows&appVersion=0.2.4";
constexpr std::string_view kLauncher = "vantoma://localhost/index.html";

// Allows player_alive for the player page and the launcher page; records what it was asked.
struct FakePermission {
  // Every (command, document) pair the check was called with, in call order.
  std::vector<std::pair<std::string, std::string>> asked;

  // The returned callable holds this, so the FakePermission must outlive every judge_call it is
  // passed to; only player_alive from the two known pages is allowed, anything else gets the
  // access-denied text.
  shell::CallPermission check() {
    return [this](std::string_view command, std::string_view document) -> std::expected<void, std::string> {
      asked.emplace_back(command, document);
      if (command == "player_alive" && (document == kPlayer || document == kLauncher)) return {};
      return std::unexpected(shell::access_denied_text(command));
    };
  }
};

shell::BridgeCall call_with(std::string_view body, std::string_view document = kPlayer) {
  // A consistent call: main frame, the right key, JSON form and a claimed size equal to the body's
  // length.
  return shell::BridgeCall{kKey, true, document, "player_alive", shell::ArgsForm::json, body, body.size()};
}

// depth opening brackets, then as many closing ones; e.g. nested(2) is [[]], two levels deep.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string refusal(const shell::CallVerdict& verdict) {
  const auto* refused = std::get_if<shell::RefusedCall>(&verdict);
  return refused ? refused->text : "<not refused>";
}

const shell::CommandArgs* accepted_args(const shell::CallVerdict& verdict) {
  const auto* accepted = std::get_if<shell::AcceptedCall>(&verdict);
  return accepted ? &accepted->args : nullptr;
}

TEST(PageBridge, JudgesKeyFrameAndDocumentBeforeReadingTheArguments) {
  const std::string acl = "Command player_alive not allowed by ACL";
  // Two quotes around kMaxCallBytes - 2 letters give a JSON text of exactly kMaxCallBytes bytes;
  // beyond_text adds one space to pass it.
  const std::string big_text = "\"" + std::string(shell::kMaxCallBytes - 2, 'x') + "\"";
  const std::string big_bytes(shell::kMaxCallBytes, '\xff');
  const std::string beyond_text = big_text + " ";
  const std::string deep = nested(128);
  const std::string too_deep = nested(129);
  struct Case {
    std::string what;
    shell::BridgeCall call;
    std::string outcome;  // "dropped", "accepted", or the rejection text
    bool asks_permission;
  };
  // Copies a call and applies one change to it, so each row names only what it alters.
  auto with = [](shell::BridgeCall call, auto change) {
    change(call);
    return call;
  };
  // With the 1,048,576-byte bound, a claim over it is refused after permission, while a body whose
  // length differs from its claim, or one present though its claim passes the bound, is dropped
  // before permission; text that is not JSON is dropped after it.
  const Case cases[] = {
      {"the player page", call_with("{}"), "accepted", true},
      {"the launcher page", call_with("{}", kLauncher), "accepted", true},
      {"wrong key", with(call_with("{}"), [](auto& c) { c.key = "abcdefghij012345678X"; }), "dropped", false},
      {"key cut short", with(call_with("{}"), [](auto& c) { c.key = kKey.substr(0, 19); }), "dropped", false},
      {"no key", with(call_with("{}"), [](auto& c) { c.key = ""; }), "dropped", false},
      {"a subframe, whatever it carries", with(call_with("{}"), [](auto& c) { c.main_frame = false; }), acl, false},
      {"a page of another origin", call_with("{}", "http://127.0.0.2:8000/player/"), acl, true},
      // Refused by its URL before its arguments are looked at: neither their size nor their
      // form matters.
      {"refused, with arguments beyond the bound",
       with(call_with("", "http://127.0.0.2:8000/"), [](auto& c) { c.body_size = 10'000'000; }), acl, true},
      {"refused, with arguments that are no JSON", call_with("{{{", "http://127.0.0.2:8000/"), acl, true},
      {"arguments of exactly the bound", call_with(big_text), "accepted", true},
      {"bytes of exactly the bound",
       with(call_with(big_bytes), [](auto& c) { c.form = shell::ArgsForm::bytes; }), "accepted", true},
      {"arguments one byte beyond the bound",
       with(call_with(""), [](auto& c) { c.body_size = shell::kMaxCallBytes + 1; }),
       "invalid args for command `player_alive`: the arguments take 1048577 bytes, more than the 1048576 allowed",
       true},
      {"bytes one beyond the bound",
       with(call_with(""), [](auto& c) {
         c.form = shell::ArgsForm::bytes;
         c.body_size = shell::kMaxCallBytes + 1;
       }),
       "invalid args for command `player_alive`: the arguments take 1048577 bytes, more than the 1048576 allowed",
       true},
      // The sender leaves out a body beyond the bound, so that the window never takes it in.
      {"a body beyond the bound, sent all the same", call_with(beyond_text), "dropped", false},
      {"a body that is not the size it claims", with(call_with("{}"), [](auto& c) { c.body_size = 5; }), "dropped",
       false},
      {"a body that claims to be beyond the bound", with(call_with("{}"), [](auto& c) { c.body_size = 10'000'000; }),
       "dropped", false},
      {"nested 128 deep", call_with(deep), "accepted", true},
      {"nested 129 deep", call_with(too_deep),
       "invalid args for command `player_alive`: the arguments nest deeper than 128 levels", true},
      {"arguments that are no JSON", call_with("{\"a\":"), "dropped", true},
  };
  for (const auto& c : cases) {
    FakePermission permission;
    auto verdict = shell::judge_call(c.call, kKey, permission.check());
    // Maps the verdict to one word, or to the refusal text for a refused call.
    std::string outcome = std::holds_alternative<shell::DroppedCall>(verdict)    ? "dropped"
                          : std::holds_alternative<shell::AcceptedCall>(verdict) ? "accepted"
                                                                                 : refusal(verdict);
    EXPECT_EQ(outcome, c.outcome) << c.what;
    // Whether the check ran at all shows which steps come before permission.
    EXPECT_EQ(!permission.asked.empty(), c.asks_permission) << c.what;
  }
}

// Permission is asked with the calling document's own URL, once per call and in call order.
TEST(PageBridge, AsksWithTheUrlOfTheDocumentThatCalled) {
  FakePermission permission;
  (void)shell::judge_call(call_with("{}", kLauncher), kKey, permission.check());
  (void)shell::judge_call(call_with("{}"), kKey, permission.check());
  const std::vector<std::pair<std::string, std::string>> expected{{"player_alive", std::string(kLauncher)},
                                                                  {"player_alive", std::string(kPlayer)}};
  EXPECT_EQ(permission.asked, expected);
}

TEST(PageBridge, CountsOnlyTheProgramsOwnAddressesAsLocal) {
  // Only the program's own scheme with host exactly localhost in lower case counts; the scheme's
  // case and a fragment do not matter, while an empty host, an opaque form or another scheme are
  // not local.
  const std::pair<std::string_view, bool> cases[] = {
      {"vantoma://localhost/index.html", true}, {"VANTOMA://localhost/index.html#x", true},
      {"vantoma://LOCALHOST/index.html", false},
      {"vantoma://evil/index.html", false},     {"vantoma:<img src=x>", false},
      {"vantoma:///index.html", false},         {"http://localhost/index.html", false},
      {"about:blank", false},
  };
  for (const auto& [address, local] : cases) EXPECT_EQ(shell::is_asset_url(address), local) << address;
}

// Both texts go far past 128 levels and the second is never closed, yet each gets the depth
// refusal rather than the drop given to other text that is not JSON.
TEST(PageBridge, ReadsDeepNestingWithoutExhaustingTheStack) {
  FakePermission permission;
  for (std::string text : {nested(100'000), std::string(100'000, '[') + "{\"a\":" + std::string(50'000, '{')}) {
    auto verdict = shell::judge_call(call_with(text), kKey, permission.check());
    EXPECT_EQ(refusal(verdict), "invalid args for command `player_alive`: the arguments nest deeper than 128 levels");
  }
}

TEST(PageBridge, TakesTextsWithLoneSurrogates) {
  struct Case {
    std::string_view body;
    json args;
  };
  // Each lone surrogate escape becomes U+FFFD, EF BF BD in UTF-8, in values and keys alike.
  const Case cases[] = {
      // A text cut in the middle of an emoji, as JSON.stringify writes it.
      {R"({"status":"Läuft \ud83d"})", {{"status", "Läuft \xEF\xBF\xBD"}}},
      {R"({"status":"\udc00x\uD800"})", {{"status", "\xEF\xBF\xBDx\xEF\xBF\xBD"}}},
      {R"({"\ud800":1})", {{"\xEF\xBF\xBD", 1}}},
      // A whole pair stays, and so does an escaped backslash before "ud800".
      {R"({"status":"\ud83d\ude00","path":"C:\\ud800"})", {{"status", "\xF0\x9F\x98\x80"}, {"path", "C:\\ud800"}}},
  };
  for (const auto& c : cases) {
    FakePermission permission;
    auto verdict = shell::judge_call(call_with(c.body), kKey, permission.check());
    const auto* args = accepted_args(verdict);
    ASSERT_NE(args, nullptr) << c.body << ": " << refusal(verdict);
    EXPECT_EQ(std::get<json>(*args), c.args) << c.body;
  }
}

TEST(PageBridge, ReplacesOnlyLoneSurrogateEscapes) {
  // A high escape followed by another high one is lone, an escaped backslash makes the next u
  // plain text, a short escape is left alone, upper-case hex is matched, and the replacement is
  // written in lower case.
  const std::pair<std::string, std::string> cases[] = {
      {R"("\ud800")", R"("\ufffd")"},
      {R"("\ud800\ud800\udc00")", R"("\ufffd\ud800\udc00")"},
      {R"("\udc00\ud800")", R"("\ufffd\ufffd")"},
      {R"("\\ud800")", R"("\\ud800")"},
      {R"("\"\ud800")", R"("\"\ufffd")"},
      {R"("\ud8")", R"("\ud8")"},
      {R"(["\u0041", "\uDBFF"])", R"(["\u0041", "\ufffd"])"},
  };
  for (const auto& [text, repaired] : cases) {
    std::string json = text;
    shell::replace_lone_surrogate_escapes(json);
    EXPECT_EQ(json, repaired) << text;
  }
  // Brackets inside strings are not counted, so this text nests only two levels: the object and
  // its array.
  EXPECT_EQ(shell::json_nesting_depth(R"({"[[[":["]]]{"]})", 10), 2u);
}

// In bytes form the body becomes raw bytes, with no JSON reading.
TEST(PageBridge, ReadsARawByteBody) {
  FakePermission permission;
  const std::string bytes("\x00\x07\xff", 3);
  shell::BridgeCall call{kKey, true, kPlayer, "player_alive", shell::ArgsForm::bytes, bytes, bytes.size()};
  auto verdict = shell::judge_call(call, kKey, permission.check());
  const auto* args = accepted_args(verdict);
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*args), (std::vector<std::uint8_t>{0, 7, 255}));
}

// A name longer than the bound is refused with the ACL text before permission is asked.
TEST(PageBridge, RefusesAnOverlongCommandNameWithoutAskingForIt) {
  FakePermission permission;
  const std::string name(shell::kMaxCallBytes + 1, 'p');
  shell::BridgeCall call{kKey, true, kPlayer, name, shell::ArgsForm::json, "{}", 2};
  EXPECT_EQ(refusal(shell::judge_call(call, kKey, permission.check())), "Command " + name + " not allowed by ACL");
  EXPECT_TRUE(permission.asked.empty());
}

// A call as the other process receives it: serialised and read back from plain bytes.
GVariant* across_processes(GVariant* sent) {
  g_variant_ref_sink(sent);
  GBytes* bytes = g_variant_get_data_as_bytes(sent);
  GVariant* received = g_variant_new_from_bytes(g_variant_get_type(sent), bytes, FALSE);
  g_bytes_unref(bytes);
  g_variant_unref(sent);
  // g_variant_new_from_bytes returns a floating reference; sinking it hands the caller a full one.
  return g_variant_ref_sink(received);
}

TEST(PageBridge, CallsAndRepliesKeepTheirFieldsAcrossProcesses) {
  // NUL bytes in the command and body, and a claimed size of 99 that differs from the body's
  // length, must all come back unchanged.
  const std::string command("start\0x", 7);
  const std::string body("\x01\x00\x02", 3);
  shell::BridgeCall sent{kKey, true, kLauncher, command, shell::ArgsForm::bytes, body, 99};
  GVariant* message = across_processes(shell::encode_call(sent));
  auto received = shell::decode_call(message);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->key, kKey);
  EXPECT_TRUE(received->main_frame);
  EXPECT_EQ(received->document, kLauncher);
  EXPECT_EQ(received->command, command);
  EXPECT_EQ(received->form, shell::ArgsForm::bytes);
  EXPECT_EQ(received->body, body);
  EXPECT_EQ(received->body_size, 99u);
  g_variant_unref(message);

  GVariant* start = across_processes(shell::encode_start_data({"abc", 39}));
  auto started = shell::decode_start_data(start);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->key, "abc");
  EXPECT_EQ(started->longest_command, 39u);
  g_variant_unref(start);

  // A message of another type is rejected by all three decoders rather than misread.
  GVariant* other = g_variant_ref_sink(g_variant_new("(s)", "abc"));
  EXPECT_FALSE(shell::decode_call(other));
  EXPECT_FALSE(shell::decode_reply(other));
  EXPECT_FALSE(shell::decode_start_data(other));
  g_variant_unref(other);
}

TEST(PageBridge, RepliesWithTheAnswerAsJson) {
  // Quotes, a closing script tag and a trailing backslash must come back exactly after the JSON
  // round trip.
  const std::string hostile = "\"</script><script>alert(1)</script>\\";
  struct Case {
    shell::CommandResult result;
    bool ok;
    json value;
  };
  // A null result is a success carrying JSON null; an error carries its JSON value with ok false.
  const Case cases[] = {
      {shell::CommandResult(nullptr), true, nullptr},
      {std::unexpected(json("Ungültige Server-Adresse")), false, "Ungültige Server-Adresse"},
      {std::unexpected(json(hostile)), false, hostile},
      // A text that is not UTF-8 is mended rather than lost.
      {std::unexpected(json("a\xff")), false, "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    GVariant* message = across_processes(shell::bridge_reply(c.result));
    auto reply = shell::decode_reply(message);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ok, c.ok);
    // The reply's text is JSON that parses back to the value given.
    EXPECT_EQ(json::parse(reply->json), c.value);
    g_variant_unref(message);
  }
}

}  // namespace
