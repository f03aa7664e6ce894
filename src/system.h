#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace vantoma {

// The clock, sleep and threads the host uses directly; tests put their own in.
struct System {
  std::function<std::chrono::system_clock::time_point()> now;
  // Waits that long; false ends the watchdog loop, which the real sleep never answers.
  std::function<bool(std::chrono::seconds)> sleep;
  // Runs the body on a new detached thread, or answers the system's reason why it cannot.
  std::function<std::expected<void, std::string>(std::function<void()>)> spawn_detached;

  [[nodiscard]] static System real();
};

// Whole seconds since the UNIX epoch, rounded down; 0 when the time is before the epoch.
[[nodiscard]] std::uint64_t epoch_seconds(std::chrono::system_clock::time_point time);

}  // namespace vantoma
