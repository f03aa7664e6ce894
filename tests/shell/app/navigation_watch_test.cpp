/*
 * Checks the step next_navigation_step picks for a NavigationWatch whose times are set relative to
 * one fixed now, and the count crash_streak returns. The rows pin the deadlines: a request not
 * taken within 1000 ms counts as hung, a process started less than 5000 ms ago is still in its
 * grace, a try is given up after 60,000 ms, and a failed load waits 10, 20, 40 and then 60 s. Each
 * row builds a fresh watch, so no row sees state left by another.
 */
#include "shell/app/navigation_watch.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using shell::NavigationStep;
using shell::NavigationWatch;
using std::chrono::milliseconds;

// Short names for the four steps keep each row of the table on one line.
constexpr auto wait = NavigationStep::wait;
constexpr auto load = NavigationStep::load_again;
constexpr auto end = NavigationStep::end_process_and_load;
constexpr auto give_up = NavigationStep::give_up_try;

// One row of the table, whose defaults describe a settled page: a live, responsive process started
// a minute ago and nothing pending, so designated rows state only what differs.
struct Case {
  const char* what;
  std::optional<int> requested_ms_ago = std::nullopt;  // empty: no try under way
  bool taken = false;
  bool responsive = true;
  bool alive = true;
  std::optional<int> started_ms_ago = 60'000;  // when the shell last had a fresh web process started
  NavigationStep expected = wait;
  std::optional<int> failed_ms_ago = std::nullopt;  // empty: nothing waits to be tried again
  int failures = 0;
  // A first crash allows a load at once, and each later crash waits like one failure fewer; when
  // both counts are set the longer wait applies, e.g. failures 3 with crashes 1 still waits 40 s.
  int crashes = 0;
};

// The first block lists fields in declaration order; its 999/1000 rows show where a request stops
// counting as taken in time, and its 4999/5000 rows where a fresh process leaves its grace, within
// which its silence or end only waits.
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

    // A server that does not answer: the try is stopped and counts as failed.
    {"taken, no answer yet", 59'999, true, true, true, 60'000, wait},
    {"taken, no answer in a minute", 60'000, true, true, true, 60'000, give_up},
    {"a fresh process that never took it in a minute", 60'000, false, true, true, 60'000, give_up},

    // A failed load is tried again after 10, 20, 40 and then every 60 s.
    {.what = "refused, before the first interval", .failed_ms_ago = 9'999, .failures = 1},
    {.what = "refused, first interval over", .expected = load, .failed_ms_ago = 10'000, .failures = 1},
    {.what = "failed twice, before 20 s", .failed_ms_ago = 19'999, .failures = 2},
    {.what = "failed twice, 20 s", .expected = load, .failed_ms_ago = 20'000, .failures = 2},
    {.what = "failed three times, before 40 s", .failed_ms_ago = 39'999, .failures = 3},
    {.what = "failed three times, 40 s", .expected = load, .failed_ms_ago = 40'000, .failures = 3},
    {.what = "failed four times, before 60 s", .failed_ms_ago = 59'999, .failures = 4},
    {.what = "failed four times, 60 s", .expected = load, .failed_ms_ago = 60'000, .failures = 4},
    {.what = "failed for hours, never more than 60 s", .expected = load, .failed_ms_ago = 60'000,
     .failures = 5000},
    {.what = "waiting, whatever the process does", .taken = true, .responsive = false, .alive = false,
     .started_ms_ago = 0, .failed_ms_ago = 9'000, .failures = 1},

    // A web process that ended by itself: the page again at once, then at the same intervals.
    {.what = "the page's process ended", .alive = false, .expected = load, .failed_ms_ago = 0, .crashes = 1},
    {.what = "ended again soon after, before 10 s", .alive = false, .failed_ms_ago = 9'999, .crashes = 2},
    {.what = "ended again soon after, 10 s", .alive = false, .expected = load, .failed_ms_ago = 10'000,
     .crashes = 2},
    {.what = "ends again and again", .alive = false, .failed_ms_ago = 59'999, .crashes = 40},
    {.what = "ended while a failed load waits: the longer interval", .alive = false, .failed_ms_ago = 39'999,
     .failures = 3, .crashes = 1},
    {.what = "a load that keeps failing after a crash streak", .expected = load, .failed_ms_ago = 60'000,
     .failures = 1, .crashes = 6},
};

TEST(NavigationWatch, DecidesFromTheStateAndTheDeadlines) {
  // An hour past the clock's zero leaves room to subtract the largest offset in the tables, a
  // minute, without going before that zero.
  const auto now = NavigationWatch::Clock::time_point{} + std::chrono::hours(1);
  for (const Case& c : kCases) {
    NavigationWatch watch;
    // A row without a value leaves the field as a newly built watch holds it.
    if (c.requested_ms_ago) watch.requested = now - milliseconds(*c.requested_ms_ago);
    if (c.failed_ms_ago) watch.failed = now - milliseconds(*c.failed_ms_ago);
    watch.failures = c.failures;
    watch.crashes = c.crashes;
    watch.taken = c.taken;
    watch.responsive = c.responsive;
    watch.process_alive = c.alive;
    if (c.started_ms_ago) watch.process_started = now - milliseconds(*c.started_ms_ago);
    // The row's text is printed on failure, since one test runs every row.
    EXPECT_EQ(shell::next_navigation_step(watch, now), c.expected) << c.what;
  }
}

// crash_streak adds one to the earlier count only when the ended process was started less than
// 60,000 ms before now; e.g. 3 crashes and a start 59,999 ms ago give 4, while 60,000 ms or no
// recorded start give 1.
TEST(NavigationWatch, ProcessesThatEndSoonAfterTheirStartMakeAStreak) {
  const auto now = NavigationWatch::Clock::time_point{} + std::chrono::hours(1);
  struct StreakCase {
    const char* what;
    int crashes;
    std::optional<int> started_ms_ago;
    int expected;
  };
  const StreakCase cases[] = {
      {"the first end", 0, 5'000, 1},
      {"a process the shell never started", 3, std::nullopt, 1},
      {"ended again soon after its start", 3, 59'999, 4},
      {"ran a minute: a new streak", 3, 60'000, 1},
  };
  for (const auto& c : cases) {
    // An empty start stands for a process the shell did not start.
    std::optional<NavigationWatch::Clock::time_point> started;
    if (c.started_ms_ago) started = now - milliseconds(*c.started_ms_ago);
    EXPECT_EQ(shell::crash_streak(c.crashes, started, now), c.expected) << c.what;
  }
}

}  // namespace
