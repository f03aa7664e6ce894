/*
 * Supplies the real clock, a sleep that always answers true, so the watchdog loop never ends, and
 * detached threads whose failed creation becomes the system_error's text; epoch_seconds floors to
 * whole seconds.
 */
#include "src/system.h"

#include <system_error>
#include <thread>

namespace vantoma {

System System::real() {
  return System{
      .now = [] { return std::chrono::system_clock::now(); },
      .sleep =
          [](std::chrono::seconds duration) {
            std::this_thread::sleep_for(duration);
            return true;
          },
      .spawn_detached = [](std::function<void()> body) -> std::expected<void, std::string> {
        try {
          std::thread(std::move(body)).detach();
          return {};
        } catch (const std::system_error& error) {
          return std::unexpected(std::string(error.what()));
        }
      },
  };
}

std::uint64_t epoch_seconds(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  // Checked first: floor would turn -1 ns into -1 s, which the unsigned cast would wrap.
  if (since < std::chrono::system_clock::duration::zero()) return 0;
  return static_cast<std::uint64_t>(std::chrono::floor<std::chrono::seconds>(since).count());
}

}  // namespace vantoma
