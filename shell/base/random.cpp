/*
 * Fills a buffer from getrandom, looping because one call may return fewer bytes than asked.
 */
#include "shell/base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace shell {

std::expected<void, Error> fill_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      // A signal interrupted the call, so it is retried rather than reported as a failure.
      if (errno == EINTR) continue;
      return std::unexpected(Error{std::string("getrandom failed: ") + std::strerror(errno)});
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace shell
