#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>
#include <string_view>

#include "url/url.h"

namespace {

struct AddressCase {
  std::string_view input;
  std::string_view player_url;
  std::string_view origin;
};

// The way the player host uses the library: parse, join "/player/", append the pairs, take the origin.
TEST(Url, BuildsThePlayerUrlAndOriginFromServerAddresses) {
  const AddressCase cases[] = {
      {"https://example.com", "https://example.com/player/?app=windows&appVersion=0.2.4", "https://example.com"},
      {"HTTPS://Example.COM", "https://example.com/player/?app=windows&appVersion=0.2.4", "https://example.com"},
      {" https://example.com/admin?x=1#top ", "https://example.com/player/?app=windows&appVersion=0.2.4",
       "https://example.com"},
      {"https://user:pw@example.com:8443", "https://user:pw@example.com:8443/player/?app=windows&appVersion=0.2.4",
       "https://example.com:8443"},
      {"https://example.com:443", "https://example.com/player/?app=windows&appVersion=0.2.4", "https://example.com"},
      {"http://example.com:443", "http://example.com:443/player/?app=windows&appVersion=0.2.4",
       "http://example.com:443"},
      {"http://192.168.0.10:8080", "http://192.168.0.10:8080/player/?app=windows&appVersion=0.2.4",
       "http://192.168.0.10:8080"},
      {"http://[::1]:8080", "http://[::1]:8080/player/?app=windows&appVersion=0.2.4", "http://[::1]:8080"},
      {"https://b\xC3\xBC" "cher.example", "https://xn--bcher-kva.example/player/?app=windows&appVersion=0.2.4",
       "https://xn--bcher-kva.example"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.input);
    const auto server = url::Url::parse(c.input);
    ASSERT_TRUE(server.has_value());
    auto player = server->join("/player/");
    ASSERT_TRUE(player.has_value());
    player->append_query_pairs({{"app", "windows"}, {"appVersion", "0.2.4"}});
    EXPECT_EQ(player->href(), c.player_url);
    EXPECT_EQ(server->origin().ascii_serialization(), c.origin);
    EXPECT_FALSE(server->origin().is_opaque());
  }
}

TEST(Url, AppendsPairsFormUrlencodedAfterAnExistingQuery) {
  auto u = url::Url::parse("https://example.com/player/?app=windows");
  ASSERT_TRUE(u.has_value());
  u->append_query_pairs({{"recovered", "hang"}, {"a b&c=d", "\xC3\xA4~*'!"}});
  EXPECT_EQ(u->href(), "https://example.com/player/?app=windows&recovered=hang&a+b%26c%3Dd=%C3%A4%7E*%27%21");

  auto empty_query = url::Url::parse("https://example.com/?#frag");
  ASSERT_TRUE(empty_query.has_value());
  empty_query->append_query_pairs({{"k", ""}});
  EXPECT_EQ(empty_query->href(), "https://example.com/?k=#frag");
}

TEST(Url, GettersFollowTheUrlApi) {
  const auto u = url::Url::parse("HTTPS://u%20s:p@EXAMPLE.com:8443/a/../b?q=1#f");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->protocol(), "https:");
  EXPECT_EQ(u->scheme(), "https");
  EXPECT_EQ(u->username(), "u%20s");
  EXPECT_EQ(u->password(), "p");
  EXPECT_EQ(u->host(), "example.com:8443");
  EXPECT_EQ(u->hostname(), "example.com");
  EXPECT_EQ(u->port(), "8443");
  EXPECT_EQ(u->pathname(), "/b");
  EXPECT_EQ(u->search(), "?q=1");
  EXPECT_EQ(u->hash(), "#f");
}

TEST(Url, OpaqueOrigins) {
  for (const char* input : {"file:///etc/hosts", "mailto:a@example.com", "vantoma://host/x", "data:text/plain,x"}) {
    SCOPED_TRACE(input);
    const auto u = url::Url::parse(input);
    ASSERT_TRUE(u.has_value());
    EXPECT_TRUE(u->origin().is_opaque());
    EXPECT_EQ(u->origin().ascii_serialization(), "null");
  }
}

TEST(Url, FailuresAreValuesWithText) {
  for (const char* input : {"", "example.com", "https://", "https:", "https://exa mple.com", "https://example.com:99999",
                            "http://[::1", "http://1.2.3.256", "https://\xF0\x9F\x98\x80\xE2\x80\xAE.example"}) {
    SCOPED_TRACE(input);
    const auto u = url::Url::parse(input);
    ASSERT_FALSE(u.has_value());
    EXPECT_FALSE(u.error().text.empty());
  }
}

TEST(Url, JoinResolvesAgainstTheBase) {
  const auto base = url::Url::parse("https://example.com/a/b/c?q#f");
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(base->join("/")->href(), "https://example.com/");
  EXPECT_EQ(base->join("../d")->href(), "https://example.com/a/d");
  EXPECT_EQ(base->join("?x")->href(), "https://example.com/a/b/c?x");
  EXPECT_EQ(base->join("//other.example")->href(), "https://other.example/");
  EXPECT_FALSE(base->join("https://").has_value());
}

// An input of 4 GiB or more is refused before a byte of it is read, so an
// inaccessible mapping stands in for it.
TEST(Url, RefusesInputsOfFourGibibytesOrMore) {
  constexpr std::size_t kFourGiB = std::size_t{1} << 32;
  void* region = mmap(nullptr, kFourGiB, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  const std::string_view huge(static_cast<const char*>(region), kFourGiB);
  const auto parsed = url::Url::parse(huge);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().text, "URLs more than 4 GB are not supported");
  const auto base = url::Url::parse("https://example.com");
  ASSERT_TRUE(base.has_value());
  const auto joined = base->join(huge);
  ASSERT_FALSE(joined.has_value());
  EXPECT_EQ(joined.error().text, "URLs more than 4 GB are not supported");
  munmap(region, kFourGiB);
}

}  // namespace
