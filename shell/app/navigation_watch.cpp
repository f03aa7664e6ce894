#include "shell/app/navigation_watch.h"

namespace shell {

NavigationStep next_navigation_step(const NavigationWatch& watch, NavigationWatch::Clock::time_point now) {
  if (!watch.requested) return NavigationStep::wait;
  const bool settled = !watch.process_started || now - *watch.process_started >= kFreshProcessGrace;
  if (!watch.process_alive) return settled ? NavigationStep::load_again : NavigationStep::wait;
  if (!settled) return NavigationStep::wait;
  if (!watch.responsive) return NavigationStep::end_process_and_load;
  // Only a process that was running when the load was asked for is held to the short deadline:
  // one started for it may take long to start on a busy machine.
  const bool ran_before = !watch.process_started || *watch.process_started < *watch.requested;
  const bool not_taken = !watch.taken && now - *watch.requested >= kTakeLoadWithin;
  return ran_before && not_taken ? NavigationStep::end_process_and_load : NavigationStep::wait;
}

}  // namespace shell
