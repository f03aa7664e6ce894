#pragma once

#include <chrono>
#include <optional>

namespace shell {

// What the shell does next about a load it asked its web view for.
enum class NavigationStep {
  wait,
  load_again,              // the web process is gone, or a failed load's interval is over
  end_process_and_load,    // the web process does not carry the load out: replace it
  give_up_try,             // no answer in time: stop this try; it counts as failed
};

// The shell's load and the web process behind it, as they are now.
struct NavigationWatch {
  using Clock = std::chrono::steady_clock;

  // When the current try of the load was asked of the web view; empty when no try is under way:
  // none was asked for, the load brought a page of the server, or it waits to be tried again.
  std::optional<Clock::time_point> requested;
  // When the last try failed, or the web process ended under the load or the page it showed:
  // the load is tried again once its interval has passed. Empty while nothing waits.
  std::optional<Clock::time_point> failed;
  // Tries of this load in a row that did not bring a page of the server.
  int failures = 0;
  // Web processes in a row that ended by themselves soon after they were started.
  int crashes = 0;
  // The web process has begun working on it: asked for its policy or started it.
  bool taken = false;
  // The web view's is-web-process-responsive.
  bool responsive = true;
  // Whether the view has a web process: none before the first load, and none from a process's
  // end until a load starts a fresh one.
  bool process_alive = false;
  // When the shell last had a fresh web process started; empty when it never did.
  std::optional<Clock::time_point> process_started;
};

// A web process that was running when a load was asked for takes it within a moment; one that
// has not after a second is hung in a script or stopped, whatever its responsive flag says yet.
// A process that the view reports as not responding is ended too. A fresh process gets time to
// start before it is judged, and is not replaced more often than that either.
inline constexpr std::chrono::milliseconds kTakeLoadWithin{1000};
inline constexpr std::chrono::seconds kFreshProcessGrace{5};
// A server that has not answered by then is not going to.
inline constexpr std::chrono::seconds kAnswerWithin{60};
// The intervals before a failed load is tried again start here, double and stop at the longest,
// so that a server that comes back has its page shown within about a minute.
inline constexpr std::chrono::seconds kFirstRetryAfter{10};
inline constexpr std::chrono::seconds kLongestRetryAfter{60};
// A web process that ran this long before it ended starts a new streak of crashes.
inline constexpr std::chrono::seconds kSteadyProcess{60};

[[nodiscard]] NavigationStep next_navigation_step(const NavigationWatch& watch, NavigationWatch::Clock::time_point now);

// How long a load waits before it is tried again: the first failure 10 s, growing to 60 s; the
// first end of a web process not at all, further ones in a row as long as failures would.
[[nodiscard]] NavigationWatch::Clock::duration retry_interval(int failures, int crashes);

// The streak of crashes once a web process, started when `process_started` says, ends by itself.
[[nodiscard]] int crash_streak(int crashes, std::optional<NavigationWatch::Clock::time_point> process_started,
                               NavigationWatch::Clock::time_point now);

}  // namespace shell
