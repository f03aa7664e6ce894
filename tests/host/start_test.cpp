#include "src/start.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "url/url_pattern.h"

namespace vantoma::testing {
namespace {

constexpr std::string_view query = "?app=windows&appVersion=0.2.4";

class Start : public ::testing::Test {
 protected:
  std::expected<void, shell::Error> run(std::string_view server, bool player) {
    return start(app, window, dog, server, player, fake.system());
  }

  std::string answer(std::string_view server, bool player) {
    auto outcome = run(server, player);
    return outcome ? "null" : outcome.error().text;
  }

  Log log;
  FakeApp app{log};
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>(log);
  std::shared_ptr<Watchdog> dog = std::make_shared<Watchdog>();
  FakeSystem fake{log};
};

void expect_player_capability(const shell::Capability& capability, const std::string& pattern) {
  EXPECT_EQ(capability.identifier, "player");
  EXPECT_EQ(capability.description, "");
  EXPECT_EQ(capability.remote_urls, std::vector<std::string>{pattern});
  EXPECT_TRUE(capability.local);
  EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(capability.webviews.empty());
  EXPECT_EQ(capability.permissions, (std::vector<std::string>{"allow-restart-app", "allow-player-alive"}));
  EXPECT_FALSE(capability.platforms.has_value());
}

struct Address {
  std::string server;
  std::string target;  // the player URL, or empty when refused
  std::string origin;  // the origin as the remote pattern writes it, or the refusal text
};

TEST_F(Start, PlayerModeBuildsThePlayerUrlAndGrantsTheServersOrigin) {
  const std::string refused = "Ungültige Server-Adresse";
  const std::string not_web = "Die Adresse muss mit https:// beginnen";
  const std::vector<Address> cases = {
      {"https://a.example", "https://a.example/player/", "https://a.example"},
      {"https://a.example/", "https://a.example/player/", "https://a.example"},
      {"https://a.example///", "https://a.example/player/", "https://a.example"},
      {"HTTPS://A.Example", "https://a.example/player/", "https://a.example"},
      {"http://a.example", "http://a.example/player/", "http://a.example"},
      {"  https://a.example  ", "https://a.example/player/", "https://a.example"},
      {"https://a.example/screens/lobby?id=3#top", "https://a.example/player/", "https://a.example"},
      {"https://a.example/player/?app=old#x", "https://a.example/player/", "https://a.example"},
      {"https://user:secret@a.example", "https://user:secret@a.example/player/", "https://a.example"},
      {"https://a.example:443", "https://a.example/player/", "https://a.example"},
      {"http://a.example:80/", "http://a.example/player/", "http://a.example"},
      {"https://a.example:8443", "https://a.example:8443/player/", "https://a.example:8443"},
      {"http://a.example:443", "http://a.example:443/player/", "http://a.example:443"},
      {"https://192.168.0.10:8080", "https://192.168.0.10:8080/player/", "https://192.168.0.10:8080"},
      {"https://[::1]", "https://[::1]/player/", "https://[\\:\\:1]"},
      {"https://[0:0::1]:8443", "https://[::1]:8443/player/", "https://[\\:\\:1]:8443"},
      {"https://a*.example", "https://a*.example/player/", "https://a\\*.example"},
      {"https://Bücher.example", "https://xn--bcher-kva.example/player/", "https://xn--bcher-kva.example"},
      {"https://", "", refused},
      {"https:///", "", refused},
      {"http://", "", refused},
      {"a.example", "", refused},
      {"a.example/player", "", refused},
      {"/player/", "", refused},
      {"", "", refused},
      {"https://exa mple.com", "", refused},
      {"ftp://a.example", "", not_web},
      {"file:///srv/player", "", not_web},
      {"ws://a.example", "", not_web},
      {"wss://a.example", "", not_web},
      {"httpss://a.example", "", not_web},
      {"javascript:alert(1)", "", not_web},
      {"localhost:8080", "", not_web},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    log.clear();
    app.capabilities.clear();
    dog->last_alive = 7;
    const bool refusal = c.target.empty();
    const bool thread_running = dog->started;

    EXPECT_EQ(answer(c.server, true), refusal ? c.origin : "null");
    if (refusal) {
      EXPECT_TRUE(log.empty());
      EXPECT_TRUE(app.capabilities.empty());
      EXPECT_EQ(dog->last_alive, 7u);
      continue;
    }
    Log expected = {"fullscreen on", "always on top on", "cursor hidden", "add capability player"};
    if (!thread_running) expected.push_back("spawn thread");
    expected.push_back("navigate " + c.target + std::string(query));
    EXPECT_EQ(log, expected);
    ASSERT_EQ(app.capabilities.size(), 1u);
    expect_player_capability(app.capabilities[0], c.origin + "/player/*");
    EXPECT_EQ(dog->last_alive, 0u) << "the stamp is cleared";
  }
  EXPECT_EQ(fake.threads.size(), 1u);
  EXPECT_TRUE(dog->started);
}

TEST_F(Start, TheGrantedPatternMatchesOnlyTheServersOwnPlayerPages) {
  struct Grant {
    std::string server;
    std::vector<std::string> allowed;
    std::vector<std::string> refused;
  };
  const std::vector<Grant> cases = {
      {"https://a.example/x?y",
       {"https://a.example/player/?app=windows&appVersion=0.2.4", "https://a.example/player/x?recovered=hang#f"},
       {"https://a.example/", "https://a.example/playerx/", "https://a.example:444/player/", "http://a.example/player/",
        "https://b.example/player/", "https://a.example.evil/player/"}},
      {"https://a*.example", {"https://a*.example/player/"}, {"https://attacker.example/player/", "https://a.example/player/"}},
      {"https://[::1]:8443", {"https://[::1]:8443/player/x"}, {"https://[::2]:8443/player/", "https://[::1]/player/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    app.capabilities.clear();
    ASSERT_EQ(answer(c.server, true), "null");
    ASSERT_EQ(app.capabilities.size(), 1u);
    auto pattern = url::compile_remote_pattern(app.capabilities[0].remote_urls->at(0));
    ASSERT_TRUE(pattern) << pattern.error().text;
    for (const auto& page : c.allowed) EXPECT_TRUE(pattern->test(page)) << page;
    for (const auto& page : c.refused) EXPECT_FALSE(pattern->test(page)) << page;
  }
}

TEST_F(Start, AdministrationModeOnlyNavigatesToTheRoot) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://a.example", "https://a.example/"},
      {"https://a.example///", "https://a.example/"},
      {"HTTP://A.EXAMPLE:80/admin?x=1#y", "http://a.example/"},
      {"https://user:secret@a.example:8443/x", "https://user:secret@a.example:8443/"},
  };
  for (const auto& [server, target] : cases) {
    log.clear();
    dog->last_alive = 7;
    EXPECT_EQ(answer(server, false), "null");
    EXPECT_EQ(log, Log{"navigate " + target});
    EXPECT_EQ(dog->last_alive, 7u) << "the watchdog is neither started nor cleared";
  }
  EXPECT_EQ(answer("ftp://a.example", false), "Die Adresse muss mit https:// beginnen");
  EXPECT_EQ(answer("a.example", false), "Ungültige Server-Adresse");
  EXPECT_TRUE(app.capabilities.empty());
  EXPECT_FALSE(dog->started);
  EXPECT_TRUE(fake.threads.empty());
}

TEST_F(Start, FailedFullScreenStopsEverything) {
  window->fullscreen_error = "kein Vollbild";
  dog->last_alive = 7;
  EXPECT_EQ(answer("https://a.example", true), "kein Vollbild");
  EXPECT_EQ(log, Log{"fullscreen on"});
  EXPECT_TRUE(app.capabilities.empty());
  EXPECT_EQ(dog->last_alive, 7u);
  EXPECT_FALSE(dog->started);
}

TEST_F(Start, FailedAlwaysOnTopAndCursorAreIgnored) {
  window->always_on_top_error = "no";
  window->cursor_error = "no";
  EXPECT_EQ(answer("https://a.example", true), "null");
  EXPECT_EQ(log, (Log{"fullscreen on", "always on top on", "cursor hidden", "add capability player", "spawn thread",
                      "navigate https://a.example/player/" + std::string(query)}));
}

TEST_F(Start, FailedCapabilityKeepsTheWindowSettingsAndStopsThere) {
  app.capability_error = "invalid URL pattern";
  dog->last_alive = 7;
  EXPECT_EQ(answer("https://a.example", true), "invalid URL pattern");
  EXPECT_EQ(log, (Log{"fullscreen on", "always on top on", "cursor hidden", "add capability player"}));
  EXPECT_EQ(dog->last_alive, 7u);
  EXPECT_FALSE(dog->started);
}

TEST_F(Start, FailedNavigationIsAnsweredAfterEverythingElse) {
  window->navigate_error = "navigation refused";
  EXPECT_EQ(answer("https://a.example", true), "navigation refused");
  EXPECT_EQ(log, (Log{"fullscreen on", "always on top on", "cursor hidden", "add capability player", "spawn thread",
                      "navigate https://a.example/player/" + std::string(query)}));
  EXPECT_TRUE(dog->started);
}

TEST_F(Start, SecondPlayerStartAddsTheCapabilityAgainAndStartsNoSecondThread) {
  EXPECT_EQ(answer("https://a.example", true), "null");
  dog->last_alive = 1'700'000'000;
  EXPECT_EQ(answer("https://b.example:8443", true), "null");
  EXPECT_EQ(dog->last_alive, 0u);
  EXPECT_EQ(fake.threads.size(), 1u);
  ASSERT_EQ(app.capabilities.size(), 2u);
  expect_player_capability(app.capabilities[0], "https://a.example/player/*");
  expect_player_capability(app.capabilities[1], "https://b.example:8443/player/*");
  EXPECT_EQ(log.back(), "navigate https://b.example:8443/player/" + std::string(query));
}

}  // namespace
}  // namespace vantoma::testing
