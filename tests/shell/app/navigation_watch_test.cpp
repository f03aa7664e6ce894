#include "shell/app/navigation_watch.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using shell::NavigationStep;
using shell::NavigationWatch;
using std::chrono::milliseconds;

constexpr auto wait = NavigationStep::wait;
constexpr auto load = NavigationStep::load_again;
constexpr auto end = NavigationStep::end_process_and_load;

struct Case {
  const char* what;
  std::optional<int> requested_ms_ago;  // empty: no load pending
  bool taken;
  bool responsive;
  bool alive;
  std::optional<int> started_ms_ago;  // when the shell last had a fresh web process started
  NavigationStep expected;
};

const Case kCases[] = {
    {"nothing pending, whatever the process", std::nullopt, false, false, false, 60'000, wait},
    {"just asked", 0, false, true, true, 60'000, wait},
    {"a moment to take it", 999, false, true, true, 60'000, wait},
    {"not taken, flag not turned yet: hung or stopped", 1000, false, true, true, 60'000, end},
    {"not taken, flag turned during the request", 3000, false, false, true, 60'000, end},
    {"flag false before the request: input over a hung page", 0, false, false, true, 60'000, end},
    {"taken, slow server, responsive", 30'000, true, true, true, 60'000, wait},
    {"taken, then stopped answering", 30'000, true, false, true, 60'000, end},
    {"first load, no process yet", 0, false, true, false, std::nullopt, load},
    {"killed, long after the last fresh process", 0, false, true, false, 60'000, load},
    {"killed while pending", 2000, true, true, false, 60'000, load},
    {"a fresh process ended at once", 4999, false, true, false, 4999, wait},
    {"a fresh process ended, time for the next", 5000, false, true, false, 5000, load},
    {"a process started for the load, still starting", 20'000, false, true, true, 20'000, wait},
    {"a process started by a recovery, still starting", 20'000, false, true, true, 10'000, wait},
    {"a fresh process not answering, in its grace", 4999, false, false, true, 4999, wait},
    {"a fresh process not answering after its grace", 5000, false, false, true, 5000, end},
    {"asked again while the last fresh process starts", 1000, false, true, true, 3000, wait},
    {"asked again, process fresh no more", 1000, false, true, true, 5000, end},
    {"a process from an earlier recovery hangs", 1000, false, true, true, 60'000, end},
    {"first load taken in a fresh process", 100, true, true, true, 100, wait},
};

TEST(NavigationWatch, DecidesFromTheStateAndTheDeadlines) {
  const auto now = NavigationWatch::Clock::time_point{} + std::chrono::hours(1);
  for (const Case& c : kCases) {
    NavigationWatch watch;
    if (c.requested_ms_ago) watch.requested = now - milliseconds(*c.requested_ms_ago);
    watch.taken = c.taken;
    watch.responsive = c.responsive;
    watch.process_alive = c.alive;
    if (c.started_ms_ago) watch.process_started = now - milliseconds(*c.started_ms_ago);
    EXPECT_EQ(shell::next_navigation_step(watch, now), c.expected) << c.what;
  }
}

}  // namespace
