#pragma once

#include <chrono>
#include <optional>

namespace shell {

// What the shell does next about a load it asked its web view for.
enum class NavigationStep {
  wait,
  load_again,              // the web process is gone: loading starts a fresh one
  end_process_and_load,    // the web process does not carry the load out: replace it
};

// The shell's load and the web process behind it, as they are now.
struct NavigationWatch {
  using Clock = std::chrono::steady_clock;

  // When the load was asked for; empty once it committed or ended, or when none was asked for.
  std::optional<Clock::time_point> requested;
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

[[nodiscard]] NavigationStep next_navigation_step(const NavigationWatch& watch, NavigationWatch::Clock::time_point now);

}  // namespace shell
