#include "shell/app/restart.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "shell/base/executable.h"

extern char** environ;

namespace shell {

LaunchRecord record_launch() {
  LaunchRecord launch;
  if (auto exe = running_executable()) launch.executable = exe->string();
  // Close-on-exec ("e"), like everything the program opens itself.
  std::string all;
  if (std::FILE* cmdline = std::fopen("/proc/self/cmdline", "rbe")) {
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, cmdline)) all.append(buffer, got);
    std::fclose(cmdline);
  }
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
  // The libraries keep descriptors of their own that are not close-on-exec (the web engine's
  // /dev/urandom ones among them): the new process gets standard input, output and error only.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t child = 0;
  if (rc == 0) rc = posix_spawn(&child, launch.executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return std::unexpected(Error{"cannot start " + launch.executable + ": " + std::strerror(rc)});
  }
  return {};
}

}  // namespace shell
