#include "shell/permissions/glob_pattern.h"

#include <gtest/gtest.h>

namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

TEST(GlobPattern, MatchesLabelsLikeAGlob) {
  const GlobCase cases[] = {
      {"main", "main", true},     {"main", "Main", false},
      {"main", "MAIN", false},    {"main", "main2", false},
      {"main", "xmain", false},   {"main", "mai", false},
      {"main", "", false},        {"", "", true},
      {"", "main", false},        {"*", "", true},
      {"*", "any label", true},   {"m*n", "main", true},
      {"m*n", "mn", true},        {"m*n", "mai", false},
      {"m*n", "mainx", false},    {"ma?n", "main", true},
      {"ma?n", "man", false},     {"ma?n", "maiin", false},
      {"side-*", "side-1", true}, {"side-*", "Side-1", false},
      {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false},
      {"*?", "", false},          {"**a", "ba", true},
      {"[mn]ain", "main", true},  {"[mn]ain", "rain", false},
      {"[!m]ain", "main", false}, {"[!m]ain", "rain", true},
      {"[a-c]x", "bx", true},     {"[a-c]x", "dx", false},
      {"[]]", "]", true},
  };
  for (const auto& c : cases) {
    auto pattern = shell::compile_glob_pattern(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << "pattern \"" << c.pattern << "\", label \"" << c.label << '"';
  }
}

TEST(GlobPattern, KeepsItsSourceText) {
  auto pattern = shell::compile_glob_pattern("ma?n*");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->source(), "ma?n*");
}

TEST(GlobPattern, RejectsAnUnclosedClass) {
  for (const char* text : {"[abc", "main[", "[!", "[]"}) {
    auto pattern = shell::compile_glob_pattern(text);
    ASSERT_FALSE(pattern) << text;
    EXPECT_FALSE(pattern.error().text.empty());
  }
}

}  // namespace
