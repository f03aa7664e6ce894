/*
 * Decides the next step for a watched load from a snapshot of it and the time now, using growing
 * retry intervals and crash streaks. A retry that is waiting is checked before any running try.
 * The caller keeps the snapshot current and stores crash_streak's result in crashes when a process
 * ends.
 */
#include "shell/app/navigation_watch.h"

#include <algorithm>

namespace shell {
namespace {

// Zero for no failures. Otherwise 10 s, doubled once per further failure and capped at the
// longest: 1 gives 10 s, 2 gives 20 s, 3 gives 40 s, and 4 or more give 60 s.
NavigationWatch::Clock::duration interval_after(int failures) {
  if (failures <= 0) return NavigationWatch::Clock::duration::zero();
  NavigationWatch::Clock::duration interval = kFirstRetryAfter;
  for (int i = 1; i < failures && interval < kLongestRetryAfter; ++i) interval *= 2;
  return std::min<NavigationWatch::Clock::duration>(interval, kLongestRetryAfter);
}

}  // namespace

NavigationWatch::Clock::duration retry_interval(int failures, int crashes) {
  // Subtracting one from crashes lets the first crash be retried at once; two crashes in a row
  // wait 10 s, as one failure would.
  return std::max(interval_after(failures), interval_after(crashes - 1));
}

int crash_streak(int crashes, std::optional<NavigationWatch::Clock::time_point> process_started,
                 NavigationWatch::Clock::time_point now) {
  const bool short_lived = process_started && now - *process_started < kSteadyProcess;
  return short_lived ? crashes + 1 : 1;
}

NavigationStep next_navigation_step(const NavigationWatch& watch, NavigationWatch::Clock::time_point now) {
  if (watch.failed) {
    return now - *watch.failed >= retry_interval(watch.failures, watch.crashes) ? NavigationStep::load_again
                                                                                 : NavigationStep::wait;
  }
  if (!watch.requested) return NavigationStep::wait;
  const bool settled = !watch.process_started || now - *watch.process_started >= kFreshProcessGrace;
  if (!watch.process_alive) return settled ? NavigationStep::load_again : NavigationStep::wait;
  if (!settled) return NavigationStep::wait;
  if (!watch.responsive) return NavigationStep::end_process_and_load;
  // Only a process that was running when the load was asked for is held to the short deadline:
  // one started for it may take long to start on a busy machine.
  const bool ran_before = !watch.process_started || *watch.process_started < *watch.requested;
  const bool not_taken = !watch.taken && now - *watch.requested >= kTakeLoadWithin;
  if (ran_before && not_taken) return NavigationStep::end_process_and_load;
  return now - *watch.requested >= kAnswerWithin ? NavigationStep::give_up_try : NavigationStep::wait;
}

}  // namespace shell
