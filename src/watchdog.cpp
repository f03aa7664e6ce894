#include "src/watchdog.h"

#include <chrono>
#include <string>
#include <utility>

#include "src/fatal.h"

namespace vantoma {
namespace {

constexpr std::chrono::seconds check_interval{10};
constexpr std::uint64_t hang_age_seconds = 46;

// One look at the stamp; reloads the player page when it is too old.
void watchdog_check(shell::Window& window, Watchdog& dog, const url::Url& player_url, const System& system) {
  const std::uint64_t last_alive = dog.last_alive.load(std::memory_order_relaxed);
  if (last_alive == 0) return;
  const std::uint64_t now = epoch_seconds(system.now());
  // A clock set back (or before the epoch, read as 0) makes the age 0 until it passes the stamp again.
  const std::uint64_t age = now >= last_alive ? now - last_alive : 0;
  if (age < hang_age_seconds) return;

  dog.last_alive.store(0, std::memory_order_relaxed);
  url::Url target = player_url;
  target.append_query_pairs({{"recovered", "hang"}});
  // Off the loop's thread the shell posts this; a request that cannot be posted is dropped.
  (void)window.navigate(target);
}

}  // namespace

void start_watchdog(std::shared_ptr<shell::Window> window, std::shared_ptr<Watchdog> dog, url::Url player_url,
                    System system) {
  dog->last_alive.store(0, std::memory_order_relaxed);
  if (dog->started.exchange(true)) return;

  auto spawned = system.spawn_detached(
      [window = std::move(window), dog = std::move(dog), player_url = std::move(player_url), system]() mutable {
        watchdog_loop(std::move(window), std::move(dog), std::move(player_url), std::move(system));
      });
  if (!spawned) fatal_error("failed to spawn thread: " + spawned.error());
}

void watchdog_loop(std::shared_ptr<shell::Window> window, std::shared_ptr<Watchdog> dog, url::Url player_url,
                   System system) {
  while (system.sleep(check_interval)) watchdog_check(*window, *dog, player_url, system);
}

}  // namespace vantoma
