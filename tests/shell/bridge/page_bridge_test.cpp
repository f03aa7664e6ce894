#include "shell/bridge/page_bridge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

constexpr std::string_view kKey = "abcdefghij0123456789";

TEST(PageBridge, ReadsACheckedMessage) {
  auto message = shell::read_bridge_message(
      R"({"key":"abcdefghij0123456789","cmd":"start","args":{"server":"https://a.example","player":true}})", kKey);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->command, "start");
  const auto& args = std::get<nlohmann::json>(message->args);
  EXPECT_EQ(args.at("server"), "https://a.example");
  EXPECT_EQ(args.at("player"), true);
}

TEST(PageBridge, ReadsARawByteBody) {
  auto message = shell::read_bridge_message(R"({"key":"abcdefghij0123456789","cmd":"start","bytes":[0,7,255]})", kKey);
  ASSERT_TRUE(message);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(message->args), (std::vector<std::uint8_t>{0, 7, 255}));
}

TEST(PageBridge, DropsEveryMessageItCannotTrust) {
  const char* cases[] = {
      R"({"cmd":"start","args":{}})",                                           // no key
      R"({"key":"abcdefghij012345678X","cmd":"start","args":{}})",              // wrong key
      R"({"key":"abcdefghij012345678","cmd":"start","args":{}})",               // key cut short
      R"({"key":7,"cmd":"start","args":{}})",                                   // key not a text
      R"({"key":"abcdefghij0123456789","args":{}})",                            // no command
      R"({"key":"abcdefghij0123456789","cmd":["start"],"args":{}})",            // command not a text
      R"({"key":"abcdefghij0123456789","cmd":"start"})",                        // neither args nor bytes
      R"({"key":"abcdefghij0123456789","cmd":"start","args":{},"bytes":[]})",   // both
      R"({"key":"abcdefghij0123456789","cmd":"start","bytes":[256]})",          // not a byte
      R"({"key":"abcdefghij0123456789","cmd":"start","bytes":[-1]})",
      R"({"key":"abcdefghij0123456789","cmd":"start","bytes":"AAEC"})",
      R"(["abcdefghij0123456789","start"])",                                    // not an object
      R"({"key":"abcdefghij0123456789","cmd":"start","args":{})",               // not JSON
      "",
  };
  for (const char* text : cases) EXPECT_FALSE(shell::read_bridge_message(text, kKey)) << text;
}

TEST(PageBridge, RepliesAsDataTheScriptUnwraps) {
  using nlohmann::json;
  EXPECT_EQ(json::parse(shell::bridge_reply_json(shell::CommandResult(nullptr))), json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(json::parse(shell::bridge_reply_json(std::unexpected(json("Ungültige Server-Adresse")))),
            json({{"ok", false}, {"error", "Ungültige Server-Adresse"}}));
  // A text that would end a script or a string stays data.
  std::string hostile = "\"</script><script>alert(1)</script>\\";
  EXPECT_EQ(json::parse(shell::bridge_reply_json(std::unexpected(json(hostile)))).at("error"), hostile);
}

TEST(PageBridge, ScriptCarriesTheKeyAsAQuotedText) {
  std::string script = shell::page_bridge_script(kKey);
  EXPECT_NE(script.find("var key = \"abcdefghij0123456789\";"), std::string::npos);
  EXPECT_NE(script.find("messageHandlers"), std::string::npos);
  EXPECT_NE(script.find("window.vantoma = { invoke: invoke };"), std::string::npos);
}

}  // namespace
