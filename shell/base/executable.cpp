/*
 * Finds the running program's path by reading the /proc/self/exe link, and turns a failed read
 * into an Error carrying the system's message.
 */
#include "shell/base/executable.h"

#include <system_error>

namespace shell {

std::expected<std::filesystem::path, Error> running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(Error{error.message()});
  return path;
}

}  // namespace shell
