#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "shell/commands/window.h"
#include "src/system.h"
#include "url/url.h"

namespace vantoma {

// The liveness record shared by the commands and the watchdog thread.
struct Watchdog {
  // Whole seconds since the UNIX epoch of the latest heartbeat; 0 keeps the watchdog idle.
  std::atomic<std::uint64_t> last_alive{0};
  // Set once the watchdog thread has been started.
  std::atomic<bool> started{false};
};

// Clears the heartbeat stamp and, the first time only, starts the detached watchdog thread.
void start_watchdog(std::shared_ptr<shell::Window> window, std::shared_ptr<Watchdog> dog, url::Url player_url,
                    System system);

// The watchdog thread: every 10 s, reloads the player page with recovered=hang when the latest
// heartbeat is 46 s old or older. Returns only when the system's sleep says so.
void watchdog_loop(std::shared_ptr<shell::Window> window, std::shared_ptr<Watchdog> dog, url::Url player_url,
                   System system);

}  // namespace vantoma
