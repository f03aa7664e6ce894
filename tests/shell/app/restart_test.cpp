#include "shell/app/restart.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(Restart, RecordsThisProcess) {
  shell::LaunchRecord launch = shell::record_launch();
  EXPECT_EQ(launch.executable, std::filesystem::read_symlink("/proc/self/exe").string());
  ASSERT_FALSE(launch.argv.empty());
}

TEST(Restart, PassesEveryArgumentOnUnchanged) {
  auto out = std::filesystem::temp_directory_path() / ("restart-args-" + std::to_string(getpid()));
  // The started shell writes each argument it got on a line of its own.
  shell::LaunchRecord launch{"/bin/sh",
                             {"/bin/sh", "-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"",
                              out.string(), "two words", "", "quote\"d", "*"}};
  ASSERT_TRUE(shell::spawn_again(launch));
  // Not our business to wait for it; the test waits for the file instead.
  std::string text;
  for (int i = 0; i < 500 && !text.ends_with("*\n"); ++i) {
    usleep(10000);
    std::ifstream in(out);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  std::filesystem::remove(out);
  EXPECT_EQ(text, "two words\n\nquote\"d\n*\n");
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

TEST(Restart, AFailedStartIsAnError) {
  EXPECT_FALSE(shell::spawn_again({"/nonexistent/vantoma", {"/nonexistent/vantoma"}}));
  EXPECT_FALSE(shell::spawn_again({"", {"vantoma"}}));
}

}  // namespace
