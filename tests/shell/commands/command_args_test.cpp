#include "shell/commands/command_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct NoApp : shell::AppHandle {
  const shell::PackageInfo& package_info() const override { return info; }
  const shell::StateRegistry& states() const override { return registry; }
  std::expected<void, shell::Error> add_capability(const shell::Capability&) override { return {}; }
  void restart() override {}
  shell::PackageInfo info;
  shell::StateRegistry registry;
};

struct Described {
  json value;
  std::string text;
};

TEST(DescribeJsonValue, NamesEachKindOfValue) {
  const std::vector<Described> cases = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {json::parse("5"), "integer `5`"},
      {json::parse("-7"), "integer `-7`"},
      {json::parse("18446744073709551615"), "integer `18446744073709551615`"},
      {json::parse("-9223372036854775808"), "integer `-9223372036854775808`"},
      {json::parse("1.5"), "floating point `1.5`"},
      {json::parse("2.0"), "floating point `2.0`"},
      {json::parse("-0.0"), "floating point `-0.0`"},
      {json::parse("1e20"), "floating point `100000000000000000000.0`"},
      {json::parse("1e-7"), "floating point `0.0000001`"},
      {json::parse("0.1"), "floating point `0.1`"},
      {"true", "string \"true\""},
      {"", "string \"\""},
      {"a\"b\\c", "string \"a\\\"b\\\\c\""},
      {"tab\there\r\nend", "string \"tab\\there\\r\\nend\""},
      {std::string("nul\0x", 5), "string \"nul\\0x\""},
      {"\x01\x1f\x7f", "string \"\\u{1}\\u{1f}\\u{7f}\""},
      {"\xc2\x85", "string \"\\u{85}\""},
      {"It's ü ✓", "string \"It's ü ✓\""},
      {json::array({1, 2}), "sequence"},
      {json::array(), "sequence"},
      {json::object(), "map"},
      {json{{"a", 1}}, "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::describe_json_value(c.value), c.text) << c.value.dump();
}

struct Taken {
  shell::CommandArgs args;
  std::string string_result;  // the string, or the rejection text
  std::string bool_result;    // "true"/"false", or the rejection text
};

TEST(TakeArgument, AnswersTheValueOrTheRejectionText) {
  const std::vector<Taken> cases = {
      {json{{"k", "v"}}, "v", "invalid args `k` for command `demo`: invalid type: string \"v\", expected a boolean"},
      {json{{"k", false}, {"other", 1}}, "invalid args `k` for command `demo`: invalid type: boolean `false`, expected a string",
       "false"},
      {json{{"K", true}}, "invalid args `k` for command `demo`: command demo missing required key k",
       "invalid args `k` for command `demo`: command demo missing required key k"},
      {json::array({"k"}), "invalid args `k` for command `demo`: command demo missing required key k",
       "invalid args `k` for command `demo`: command demo missing required key k"},
      {json("k"), "invalid args `k` for command `demo`: command demo missing required key k",
       "invalid args `k` for command `demo`: command demo missing required key k"},
      {std::vector<std::uint8_t>{'{', '}'},
       "invalid args `k` for command `demo`: command demo expected a value for key k but the IPC call used a bytes payload",
       "invalid args `k` for command `demo`: command demo expected a value for key k but the IPC call used a bytes payload"},
  };
  NoApp app;
  for (const auto& c : cases) {
    shell::Responder responder([](shell::CommandResult) {});
    shell::CommandCall call{"demo", c.args, app, nullptr, responder};
    auto text = shell::take_string(call, "k");
    EXPECT_EQ(text ? *text : text.error().text, c.string_result);
    auto flag = shell::take_bool(call, "k");
    EXPECT_EQ(flag ? (*flag ? "true" : "false") : flag.error().text, c.bool_result);
  }
}

TEST(TakeState, FindsRegisteredStateByTypeAndNamesTheFieldOtherwise) {
  struct Counter {
    int value = 0;
  };
  NoApp app;
  const shell::CommandArgs args = json::object();
  shell::Responder responder([](shell::CommandResult) {});
  shell::CommandCall call{"count", args, app, nullptr, responder};

  auto missing = shell::take_state<Counter>(call, "counter");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text,
            "state not managed for field `counter` on command `count`. Register the state before using this command");

  auto counter = std::make_shared<Counter>();
  ASSERT_TRUE(app.registry.manage(counter));
  auto found = shell::take_state<Counter>(call, "counter");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->get(), counter.get());
}

}  // namespace
