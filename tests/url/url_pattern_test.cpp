#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "url/url.h"
#include "url/url_pattern.h"

namespace {

struct MatchCase {
  std::string_view page;
  bool matches;
};

// The pattern the player capability is built from: the server's origin text and "/player/*".
std::string player_pattern_text(std::string_view server) {
  const auto parsed = url::Url::parse(server);
  EXPECT_TRUE(parsed.has_value());
  return parsed->origin().ascii_serialization() + "/player/*";
}

TEST(PlayerPattern, MatchesOnlyThePlayerPagesOfTheServer) {
  const std::string text = player_pattern_text("https://user:pw@Example.com:8443/admin?x#y");
  EXPECT_EQ(text, "https://example.com:8443/player/*");
  const auto pattern = url::compile_remote_pattern(text);
  ASSERT_TRUE(pattern.has_value()) << pattern.error().text;
  const MatchCase cases[] = {
      {"https://example.com:8443/player/?app=windows&appVersion=0.2.4", true},
      {"https://example.com:8443/player/?app=windows&appVersion=0.2.4&recovered=hang", true},
      {"https://example.com:8443/player/sub/page.html#frag", true},
      {"https://example.com:8443/", false},
      {"https://example.com:8443/playerx/", false},
      {"https://example.com:8443/player", false},
      {"https://example.com/player/", false},
      {"https://example.com:9443/player/", false},
      {"http://example.com:8443/player/", false},
      {"https://other.example:8443/player/", false},
      {"https://example.com.evil.example:8443/player/", false},
      {"https://notexample.com:8443/player/", false},
      {"https://example.com:8443@evil.example/player/", false},
      {"https://example.com@evil.example:8443/player/", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(pattern->test(c.page), c.matches) << c.page;
  }
}

TEST(PlayerPattern, DefaultPortOfTheServerIsNotPartOfThePattern) {
  const std::string text = player_pattern_text("https://example.com:443");
  EXPECT_EQ(text, "https://example.com/player/*");
  const auto pattern = url::compile_remote_pattern(text);
  ASSERT_TRUE(pattern.has_value());
  EXPECT_TRUE(pattern->test("https://example.com/player/?app=windows"));
  EXPECT_TRUE(pattern->test("https://example.com:443/player/"));
  EXPECT_FALSE(pattern->test("https://example.com:8443/player/"));
}

struct DefaultsCase {
  std::string_view text;
  std::string_view pathname;
  std::string_view search;
  std::string_view hash;
};

TEST(RemotePattern, AbsentOrEmptyComponentsBecomeWildcards) {
  const DefaultsCase cases[] = {
      {"https://example.com", "*", "*", "*"},
      {"https://example.com/", "*", "*", "*"},
      {"https://example.com/player/*", "/player/*", "*", "*"},
      {"https://example.com/player/x?", "/player/x", "*", "*"},
      {"https://example.com/player/*#", "/player/*", "*", "*"},
      {"https://example.com/p?a=1#top", "/p", "a=1", "top"},
  };
  for (const DefaultsCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto pattern = url::compile_remote_pattern(c.text);
    ASSERT_TRUE(pattern.has_value()) << pattern.error().text;
    EXPECT_EQ(pattern->pathname(), c.pathname);
    EXPECT_EQ(pattern->search(), c.search);
    EXPECT_EQ(pattern->hash(), c.hash);
  }
  // The standard constructor keeps the root path as it is.
  const auto standard = url::UrlPattern::create("https://example.com/");
  ASSERT_TRUE(standard.has_value());
  EXPECT_EQ(standard->pathname(), "/");
  EXPECT_TRUE(url::compile_remote_pattern("https://example.com")->test("https://example.com/any/page?q#h"));
}

TEST(RemotePattern, TextsThatDoNotReadAsPatternsGiveErrorsWithText) {
  for (const char* text : {"https://exa(mple.com/player/*", "https://example.com/(unclosed", "https://example.com/:a/:a",
                           "/player/*", "https://example.com/((?R))", "http://[::1]:8080/player/*"}) {
    SCOPED_TRACE(text);
    const auto pattern = url::compile_remote_pattern(text);
    ASSERT_FALSE(pattern.has_value());
    EXPECT_FALSE(pattern.error().text.empty());
  }
}

TEST(UrlPattern, ExecReportsGroups) {
  const auto pattern = url::UrlPattern::create("https://:sub.example.com/player/:id(\\d+)/*");
  ASSERT_TRUE(pattern.has_value()) << pattern.error().text;
  const auto result = pattern->exec("https://tv.example.com/player/42/extra?x");
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->hostname.groups.size(), 1u);
  EXPECT_EQ(result->hostname.groups[0].first, "sub");
  EXPECT_EQ(result->hostname.groups[0].second, "tv");
  ASSERT_EQ(result->pathname.groups.size(), 2u);
  EXPECT_EQ(result->pathname.groups[0].second, "42");
  EXPECT_EQ(result->pathname.groups[1].first, "0");
  EXPECT_EQ(result->pathname.groups[1].second, "extra");
  EXPECT_TRUE(pattern->has_regexp_groups());
  EXPECT_FALSE(pattern->test("https://tv.example.com/player/abc/extra"));
}

TEST(UrlPattern, RelativePatternResolvesAgainstItsBase) {
  const auto pattern = url::UrlPattern::create("/player/*", "https://example.com:8443/admin/");
  ASSERT_TRUE(pattern.has_value()) << pattern.error().text;
  EXPECT_TRUE(pattern->test("https://example.com:8443/player/x"));
  EXPECT_FALSE(pattern->test("https://example.com/player/x"));
}

TEST(UrlPattern, CopiesShareOneCompiledPatternAcrossThreads) {
  const auto pattern = url::compile_remote_pattern("https://example.com/player/*");
  ASSERT_TRUE(pattern.has_value());
  std::vector<std::thread> threads;
  std::vector<int> matches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([copy = *pattern, &count = matches[static_cast<std::size_t>(t)]] {
      for (int i = 0; i < 200; ++i) {
        count += copy.test("https://example.com/player/?i=" + std::to_string(i)) ? 1 : 0;
        count += copy.test("https://example.com/admin/") ? 1 : 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const int count : matches) EXPECT_EQ(count, 200);
}

}  // namespace
