#pragma once

#include <expected>
#include <string>
#include <vector>

#include "shell/base/error.h"

namespace shell {

// How this process was started, recorded at start-up for a restart.
struct LaunchRecord {
  std::string executable;          // empty when it could not be found
  std::vector<std::string> argv;   // the full command line, the program path first
};

[[nodiscard]] LaunchRecord record_launch();

// Starts `launch.executable` again with the same arguments, each passed on unchanged,
// without waiting for it. It gets no descriptor beyond standard input, output and error.
[[nodiscard]] std::expected<void, Error> spawn_again(const LaunchRecord& launch);

}  // namespace shell
