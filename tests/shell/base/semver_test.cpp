/*
 * Checks which texts SemVer::parse accepts and that to_string writes an accepted text back
 * unchanged.
 */
#include "shell/base/semver.h"

#include <gtest/gtest.h>

#include <string_view>
#include <tuple>

namespace {

TEST(SemVer, ParsesAndWritesBack) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // Refused: fewer or more than three numbers, a leading zero in a number or a numeric pre-release
  // part, a non-digit, and an empty part after the - or + sign.
  const Case cases[] = {{"0.2.4", true},    {"1.0.0-rc.1+build.5", true}, {"10.20.30", true},
                        {"0.2", false},     {"0.2.4.1", false},           {"01.2.3", false},
                        {"1.2.3-01", false}, {"1.2.x", false},            {"", false},
                        {"1.2.3-", false},  {"1.2.3+", false}};
  for (const auto& c : cases) {
    auto version = shell::SemVer::parse(c.text);
    EXPECT_EQ(version.has_value(), c.valid) << c.text;
    if (version) {
      EXPECT_EQ(version->to_string(), c.text);
    }
  }
  auto version = shell::SemVer::parse("0.2.4");
  ASSERT_TRUE(version);
  EXPECT_EQ((std::tuple{version->major, version->minor, version->patch}), (std::tuple{0u, 2u, 4u}));
}

}  // namespace
