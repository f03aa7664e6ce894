#include "src/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "src/commands.h"
#include "src/start.h"

namespace vantoma::testing {
namespace {

using namespace std::chrono_literals;

const std::string player_a = "https://a.example/player/?app=windows&appVersion=0.2.4";
const std::string reload_a = player_a + "&recovered=hang";

// A player-mode start, then the watchdog thread run check by check on a fake clock.
class WatchdogRun : public ::testing::Test {
 protected:
  void SetUp() override {
    start_player("https://a.example");
    ASSERT_EQ(fake.threads.size(), 1u);
    log.clear();
  }

  // As after a new start of the program: clock at the start, no watchdog thread yet, then a
  // player-mode start.
  void start_fresh_process() {
    log.clear();
    fake.clock = t0;
    fake.threads.clear();
    dog->started = false;
    start_player("https://a.example");
    log.clear();
  }

  void start_player(std::string_view server, bool player = true) {
    ASSERT_TRUE(start(app, window, dog, server, player, fake.system()));
  }

  // The heartbeat of a page, sent at this many milliseconds after the start.
  void heartbeat_at(std::chrono::milliseconds since_start) {
    const auto now = fake.clock;
    fake.clock = t0 + since_start;
    player_alive(*dog, fake.system());
    fake.clock = now;
  }

  // Runs the watchdog thread for that many checks; `before_check(n)` runs just before check n,
  // at 10 n seconds after the start.
  void run_checks(int checks, std::function<void(int)> before_check = {}) {
    int n = 0;
    fake.wakes_left = checks;
    fake.on_wake = [&] {
      ++n;
      log.push_back("check " + std::to_string(n));
      if (before_check) before_check(n);
    };
    fake.threads.at(0)();
  }

  // "check N" for each reload, where N is the check that made it.
  std::vector<std::string> reloads(std::string_view url) const {
    std::vector<std::string> found;
    std::string last_check;
    for (const auto& entry : log) {
      if (entry.starts_with("check ")) last_check = entry;
      if (entry == "navigate " + std::string(url)) found.push_back(last_check);
    }
    return found;
  }

  std::size_t navigations() const {
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const auto& e) { return e.starts_with("navigate "); }));
  }

  Log log;
  FakeApp app{log};
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>(log);
  std::shared_ptr<Watchdog> dog = std::make_shared<Watchdog>();
  FakeSystem fake{log};
  const std::chrono::system_clock::time_point t0 = fake.clock;
};

TEST_F(WatchdogRun, ChecksEveryTenSecondsAndStaysIdleWithoutHeartbeats) {
  run_checks(500);
  EXPECT_EQ(navigations(), 0u);
  EXPECT_EQ(fake.sleeps, std::vector<std::chrono::seconds>(500, 10s));
}

struct Beat {
  std::chrono::milliseconds at;
  std::vector<std::string> reloads;
};

TEST_F(WatchdogRun, ReloadsAtTheFirstCheckThatFindsTheStamp46SecondsOld) {
  const std::vector<Beat> cases = {
      {14s, {"check 6"}},      // age 46 at check 6 (60 s)
      {15s, {"check 7"}},      // age 45 at check 6, 55 at check 7
      {14999ms, {"check 6"}},  // the stamp is the whole second 14
      {16s, {"check 7"}},
      {60s, {"check 11"}},  // heartbeat at check 6 itself: age 0 there, 50 at check 11
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.count());
    log.clear();
    dog->last_alive = 0;
    fake.clock = t0;
    // A fresh thread body for each case, as the first player-mode start would spawn.
    fake.threads.clear();
    dog->started = false;
    start_player("https://a.example");
    log.clear();
    run_checks(15, [&](int) {
      if (t0 + c.at <= fake.clock && t0 + c.at > fake.clock - 10s) heartbeat_at(c.at);
    });
    EXPECT_EQ(reloads(reload_a), c.reloads);
    EXPECT_EQ(navigations(), c.reloads.size());
  }
}

TEST_F(WatchdogRun, HeartbeatsEvery45SecondsKeepThePageAndEvery47SecondsDoNot) {
  const auto beat_every = [&](std::chrono::seconds period) {
    return [this, period](int n) {
      for (auto at = 0s; at <= 10s * n; at += period) {
        if (at > 10s * (n - 1)) heartbeat_at(at);
      }
    };
  };
  heartbeat_at(0s);
  run_checks(200, beat_every(45s));
  EXPECT_EQ(navigations(), 0u);

  // Beats at 47 k seconds, checks at 10 n: the stamp is 46 old where 10 n = 47 k + 46, at
  // checks 14, 61, 108 and 155 (after the beats at 94, 564, 1034 and 1504 s), younger at all others.
  start_fresh_process();
  heartbeat_at(0s);
  run_checks(200, beat_every(47s));
  EXPECT_EQ(reloads(reload_a), (std::vector<std::string>{"check 14", "check 61", "check 108", "check 155"}));
  EXPECT_EQ(navigations(), 4u);
}

TEST_F(WatchdogRun, OneReloadPerSilentSpellWithRecoveredAppendedOnce) {
  run_checks(60, [&](int n) {
    if (n == 1 || n == 30) heartbeat_at(10s * n);
  });
  // Each reload is built from the player URL again, so the pair occurs exactly once.
  EXPECT_EQ(reloads(reload_a), (std::vector<std::string>{"check 6", "check 35"}));
  EXPECT_EQ(navigations(), 2u);
  EXPECT_EQ(dog->last_alive, 0u);
}

TEST_F(WatchdogRun, ClearsTheStampBeforeRequestingTheReload) {
  std::uint64_t stamp_seen_by_navigation = 1;
  window->on_navigate = [&] { stamp_seen_by_navigation = dog->last_alive; };
  run_checks(6, [&](int n) {
    if (n == 1) heartbeat_at(10s);
  });
  EXPECT_EQ(stamp_seen_by_navigation, 0u);
  EXPECT_EQ(reloads(reload_a), std::vector<std::string>{"check 6"});
}

TEST_F(WatchdogRun, AFailedReloadRequestIsDroppedAndNotRetried) {
  window->navigate_error = "the loop is gone";
  run_checks(200, [&](int n) {
    if (n == 1) heartbeat_at(10s);
  });
  EXPECT_EQ(reloads(reload_a), std::vector<std::string>{"check 6"});
  EXPECT_EQ(navigations(), 1u);
}

TEST_F(WatchdogRun, SecondPlayerStartClearsTheStampAndAHangStillReloadsTheFirstServer) {
  run_checks(20, [&](int n) {
    if (n == 1) heartbeat_at(10s);
    if (n == 3) {
      start_player("https://b.example:8443");
      EXPECT_EQ(dog->last_alive, 0u);
    }
    if (n == 4) heartbeat_at(40s);  // the new server's page
  });
  EXPECT_EQ(fake.threads.size(), 1u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "spawn thread"), 0);
  EXPECT_EQ(reloads("https://b.example:8443/player/?app=windows&appVersion=0.2.4"), std::vector<std::string>{"check 3"});
  EXPECT_EQ(reloads(reload_a), std::vector<std::string>{"check 9"});
  EXPECT_EQ(navigations(), 2u);
}

TEST_F(WatchdogRun, AdministrationStartLeavesTheWatchdogWatching) {
  run_checks(10, [&](int n) {
    if (n == 1) heartbeat_at(10s);
    if (n == 2) start_player("https://a.example", false);
  });
  EXPECT_EQ(reloads("https://a.example/"), std::vector<std::string>{"check 2"});
  EXPECT_EQ(reloads(reload_a), std::vector<std::string>{"check 6"});
}

TEST_F(WatchdogRun, AdministrationStartWithoutAHeartbeatStays) {
  run_checks(50, [&](int n) {
    if (n == 2) start_player("https://a.example", false);
  });
  EXPECT_EQ(navigations(), 1u);
}

TEST_F(WatchdogRun, TheWallClockMovesTheAge) {
  struct Jump {
    const char* what;
    int at_check;
    std::chrono::seconds by;
    std::vector<std::string> reloads;
  };
  const std::vector<Jump> cases = {
      // Stamp 10; set back an hour at check 2, the clock passes 10 + 46 at check 366.
      {"back an hour", 2, -3600s, {"check 366"}},
      // Before the epoch the checks find the age 0; back to the true time at check 30.
      {"before the epoch", 2, -1'700'000'100s, {"check 30"}},
      {"forward 46 s", 2, 46s, {"check 2"}},
      {"forward 30 s", 2, 30s, {"check 3"}},  // without the jump: check 6
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_fresh_process();
    run_checks(400, [&](int n) {
      if (n == 1) heartbeat_at(10s);
      if (n == c.at_check) fake.clock += c.by;
      if (c.by < -3600s && n == 30) fake.clock = t0 + 300s;
    });
    EXPECT_EQ(reloads(reload_a), c.reloads);
    EXPECT_EQ(navigations(), c.reloads.size());
  }
}

TEST(StartWatchdog, ClearsTheStampAndStartsOneThreadOnly) {
  Log log;
  FakeSystem fake{log};
  auto window = std::make_shared<FakeWindow>(log);
  auto dog = std::make_shared<Watchdog>();
  auto url = url::Url::parse(player_a);
  ASSERT_TRUE(url);

  dog->last_alive = 1'700'000'000;
  start_watchdog(window, dog, *url, fake.system());
  EXPECT_EQ(dog->last_alive, 0u);
  EXPECT_TRUE(dog->started);

  dog->last_alive = 1'700'000'000;
  start_watchdog(window, dog, *url, fake.system());
  EXPECT_EQ(dog->last_alive, 0u);
  EXPECT_EQ(log, Log{"spawn thread"});
  EXPECT_EQ(dog.use_count(), 2) << "the second call releases its share; the thread keeps the first";
}

TEST(StartWatchdogDeathTest, AThreadThatCannotBeStartedIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Log log;
  FakeSystem fake{log};
  fake.spawn_error = "Resource temporarily unavailable";
  auto url = url::Url::parse(player_a);
  ASSERT_TRUE(url);
  EXPECT_EXIT(start_watchdog(std::make_shared<FakeWindow>(log), std::make_shared<Watchdog>(), *url, fake.system()),
              ::testing::ExitedWithCode(101), "failed to spawn thread: Resource temporarily unavailable");
}

TEST(StartWatchdog, RunsTheLoopOnARealDetachedThread) {
  Log log;
  auto window = std::make_shared<FakeWindow>(log);
  auto dog = std::make_shared<Watchdog>();
  auto url = url::Url::parse(player_a);
  ASSERT_TRUE(url);

  auto first_sleep = std::make_shared<std::promise<std::chrono::seconds>>();
  auto slept = first_sleep->get_future();
  System system = System::real();
  system.sleep = [first_sleep](std::chrono::seconds duration) {
    first_sleep->set_value(duration);
    return false;
  };
  start_watchdog(window, dog, *url, system);
  ASSERT_EQ(slept.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(slept.get(), 10s);
}

}  // namespace
}  // namespace vantoma::testing
