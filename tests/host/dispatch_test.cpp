/*
 * Drives the command dispatcher with a fake app, window and system that write, together with the
 * responder, into one Log, so a test checks both what happened and in which order. The fixture
 * registers its Watchdog on the fake app and takes the time from fake.clock; the free tests at the
 * end use dispatch_command with the real clock and check epoch_seconds directly.
 */
#include "src/commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"

namespace vantoma::testing {
namespace {

using nlohmann::json;

// One call through the dispatcher, with everything it touched in one log.
class Dispatch : public ::testing::Test {
 protected:
  Dispatch() { EXPECT_TRUE(app.registry().manage(dog)); }

  bool call(std::string_view name, const shell::CommandArgs& args) {
    // Errors are dumped as JSON, so an expected text appears quoted and escaped, as the tests
    // build it with json(text).dump().
    shell::Responder responder([this](shell::CommandResult result) {
      log.push_back(result ? "answer " + result->dump() : "reject " + result.error().dump());
      answers.push_back(std::move(result));
    });
    shell::CommandCall command{name, args, app, window, responder};
    // fake.system() makes the commands read fake.clock instead of the real time.
    return dispatch_command_with(command, fake.system());
  }

  // Declared before app, window and fake, which hold it by reference; members are built in
  // declaration order.
  Log log;
  FakeApp app{log};
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>(log);
  std::shared_ptr<Watchdog> dog = std::make_shared<Watchdog>();
  FakeSystem fake{log};
  std::vector<shell::CommandResult> answers;
};

struct Rejection {
  shell::CommandArgs args;
  std::string text;
};

TEST_F(Dispatch, StartRejectsArgumentsItCannotTakeWithTheShellsText) {
  const std::string server_missing = "invalid args `server` for command `start`: command start missing required key server";
  const std::string server_type = "invalid args `server` for command `start`: invalid type: ";
  const std::string player_type = "invalid args `player` for command `start`: invalid type: ";
  // A missing server is reported before player, even when player is present, the arguments are not
  // an object, or the key differs only in case; player is checked only once server is a string.
  const std::vector<Rejection> cases = {
      {json{{"player", true}}, server_missing},
      {json::object(), server_missing},
      {json::array({"https://a.example", true}), server_missing},
      {json(nullptr), server_missing},
      {json{{"Server", "https://a.example"}, {"player", true}}, server_missing},
      {json{{"server", "https://a.example"}},
       "invalid args `player` for command `start`: command start missing required key player"},
      {std::vector<std::uint8_t>{'x'},
       "invalid args `server` for command `start`: command start expected a value for key server but the IPC call "
       "used a bytes payload"},
      {json{{"server", 5}, {"player", true}}, server_type + "integer `5`, expected a string"},
      {json{{"server", 5}, {"player", "yes"}}, server_type + "integer `5`, expected a string"},
      {json{{"server", 1.5}, {"player", true}}, server_type + "floating point `1.5`, expected a string"},
      {json{{"server", nullptr}, {"player", true}}, server_type + "null, expected a string"},
      {json{{"server", true}, {"player", true}}, server_type + "boolean `true`, expected a string"},
      {json{{"server", json::array({"x"})}, {"player", true}}, server_type + "sequence, expected a string"},
      {json{{"server", json{{"url", "x"}}}, {"player", true}}, server_type + "map, expected a string"},
      {json{{"server", "https://a.example"}, {"player", nullptr}}, player_type + "null, expected a boolean"},
      {json{{"server", "https://a.example"}, {"player", "true"}}, player_type + "string \"true\", expected a boolean"},
      {json{{"server", "x"}, {"player", "say \"hi\"\n"}},
       player_type + "string \"say \\\"hi\\\"\\n\", expected a boolean"},
      {json{{"server", "x"}, {"player", 1}}, player_type + "integer `1`, expected a boolean"},
      {json{{"server", "x"}, {"player", -1}}, player_type + "integer `-1`, expected a boolean"},
  };
  for (const auto& c : cases) {
    log.clear();
    // A non-zero stamp proves start never reached start_watchdog, which would store 0.
    dog->last_alive = 7;
    EXPECT_TRUE(call("start", c.args));
    EXPECT_EQ(log, Log{"reject " + json(c.text).dump()}) << "nothing of start may run";
    EXPECT_EQ(dog->last_alive, 7u);
  }
  // No rejected call added the player capability.
  EXPECT_TRUE(app.capabilities.empty());
}

TEST_F(Dispatch, StartTakesTheWindowAndTheWatchdogBeforeThePagesArguments) {
  const shell::CommandArgs no_server = json::object();

  shell::Responder responder([this](shell::CommandResult result) { answers.push_back(std::move(result)); });
  // A null window is rejected ahead of the arguments: no_server lacks server, yet the answer names
  // `window`.
  shell::CommandCall windowless{"start", no_server, app, nullptr, responder};
  EXPECT_TRUE(dispatch_command(windowless));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error(),
            "invalid args `window` for command `start`: the calling web view is not the web view of a window created "
            "with it");

  Log other_log;
  FakeApp stateless{other_log};
  shell::Responder second([this](shell::CommandResult result) { answers.push_back(std::move(result)); });
  // stateless has no Watchdog managed, so the state check fires, still ahead of the missing
  // server.
  shell::CommandCall without_dog{"start", no_server, stateless, window, second};
  EXPECT_TRUE(dispatch_command(without_dog));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].error(),
            "state not managed for field `dog` on command `start`. Register the state before using this command");
}

TEST_F(Dispatch, StartIgnoresOtherMembersAndNavigatesBeforeAnswering) {
  EXPECT_TRUE(call("start", json{{"server", "https://a.example/"}, {"player", false}, {"mode", "player"}, {"x", 1}}));
  // With player false there is no screen setup, capability or watchdog; the navigation is logged
  // before the answer, so start answers only after navigating.
  EXPECT_EQ(log, (Log{"navigate https://a.example/", "answer null"}));
}

TEST_F(Dispatch, StartAnswersItsOwnFailureText) {
  // The ftp scheme passes the shell's argument checks and fails in start itself.
  EXPECT_TRUE(call("start", json{{"server", "ftp://a.example"}, {"player", true}}));
  EXPECT_EQ(log, Log{"reject " + json("Die Adresse muss mit https:// beginnen").dump()});
}

TEST_F(Dispatch, PlayerAliveStoresWholeSecondsAndIgnoresItsArguments) {
  const std::vector<shell::CommandArgs> args = {json::object(), json{{"server", 5}, {"player", nullptr}}, json(nullptr),
                                                std::vector<std::uint8_t>{1, 2}};
  std::int64_t seconds = 1'700'000'000;
  for (const auto& a : args) {
    log.clear();
    ++seconds;
    // The extra 999 ms is floored away, e.g. 1'700'000'001 s + 999 ms stores 1'700'000'001.
    fake.clock = std::chrono::system_clock::time_point(std::chrono::seconds(seconds) + std::chrono::milliseconds(999));
    EXPECT_TRUE(call("player_alive", a));
    EXPECT_EQ(log, Log{"answer null"});
    EXPECT_EQ(dog->last_alive, static_cast<std::uint64_t>(seconds));
  }
}

TEST_F(Dispatch, PlayerAliveStoresEvenAnOlderTimeAndZeroBeforeTheEpoch) {
  // A stamp newer than the clock is still overwritten; player_alive keeps no maximum.
  dog->last_alive = 1'800'000'000;
  fake.set_seconds(1'700'000'000);
  EXPECT_TRUE(call("player_alive", json::object()));
  EXPECT_EQ(dog->last_alive, 1'700'000'000u);

  // Half a second before the epoch gives 0, the value that keeps the watchdog idle.
  fake.clock = std::chrono::system_clock::time_point(-std::chrono::milliseconds(500));
  EXPECT_TRUE(call("player_alive", json::object()));
  EXPECT_EQ(dog->last_alive, 0u);
  EXPECT_EQ(log, (Log{"answer null", "answer null"}));
}

TEST_F(Dispatch, RestartAppRestartsWithoutAnAnswer) {
  // Arguments are ignored and nothing is answered; the log holds only the fake app's restart.
  EXPECT_TRUE(call("restart_app", json{{"anything", true}}));
  EXPECT_EQ(log, Log{"restart"});
  EXPECT_TRUE(answers.empty());
}

TEST_F(Dispatch, OtherNamesAreNotRoutedAndNotAnswered) {
  const auto valid = json{{"server", "https://a.example"}, {"player", true}};
  // Near misses in case, spacing, prefix, suffix, hyphens, camel case, the empty name and a
  // plugin-qualified name all return false.
  for (std::string_view name : {"Start", "START", "start ", " start", "star", "startx", "Player_alive", "player-alive",
                                "playerAlive", "restart-app", "Restart_app", "", "plugin:autostart|start"}) {
    EXPECT_FALSE(call(name, valid)) << name;
  }
  EXPECT_TRUE(log.empty());
  // No command ran, so the stamp the fixture started with stays 0.
  EXPECT_EQ(dog->last_alive, 0u);
}

TEST(DispatchCommand, RealClockHeartbeatIsTheCurrentSecond) {
  Log log;
  FakeApp app{log};
  auto dog = std::make_shared<Watchdog>();
  ASSERT_TRUE(app.registry().manage(dog));
  const shell::CommandArgs args = json::object();
  shell::Responder responder([&](shell::CommandResult result) { log.push_back(result->dump()); });
  // A null window is enough for player_alive, which needs only the managed dog.
  shell::CommandCall call{"player_alive", args, app, nullptr, responder};

  // The stamp is whole seconds, so it is bracketed by the floored times read before and after.
  const auto before = epoch_seconds(std::chrono::system_clock::now());
  EXPECT_TRUE(dispatch_command(call));
  const auto after = epoch_seconds(std::chrono::system_clock::now());
  EXPECT_GE(dog->last_alive, before);
  EXPECT_LE(dog->last_alive, after);
  EXPECT_EQ(log, Log{"null"});
}

TEST(EpochSeconds, RoundsDownAndGivesZeroBeforeTheEpoch) {
  using std::chrono::system_clock;
  using namespace std::chrono_literals;
  EXPECT_EQ(epoch_seconds(system_clock::time_point(0s)), 0u);
  EXPECT_EQ(epoch_seconds(system_clock::time_point(1999ms)), 1u);
  // One nanosecond before the epoch gives 0, not a wrapped -1.
  EXPECT_EQ(epoch_seconds(system_clock::time_point(-1ns)), 0u);
  EXPECT_EQ(epoch_seconds(system_clock::time_point(-3600s)), 0u);
  EXPECT_EQ(epoch_seconds(system_clock::time_point(1'700'000'000s + 999ms)), 1'700'000'000u);
}

}  // namespace
}  // namespace vantoma::testing
