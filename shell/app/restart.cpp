#include "shell/app/restart.h"

#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "shell/base/executable.h"

extern char** environ;

namespace shell {

LaunchRecord record_launch() {
  LaunchRecord launch;
  if (auto exe = running_executable()) launch.executable = exe->string();
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    launch.argv.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return launch;
}

std::expected<void, Error> spawn_again(const LaunchRecord& launch) {
  if (launch.executable.empty()) return std::unexpected(Error{"the program's path is not known"});
  std::vector<std::string> args = launch.argv;
  if (args.empty()) args.push_back(launch.executable);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int rc = posix_spawn(&child, launch.executable.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    return std::unexpected(Error{"cannot start " + launch.executable + ": " + std::strerror(rc)});
  }
  return {};
}

}  // namespace shell
