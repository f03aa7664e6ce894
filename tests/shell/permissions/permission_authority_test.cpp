#include "shell/permissions/permission_authority.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "manifest/grant.h"
#include "manifest/permissions.h"

namespace {

using shell::LocalOrigin;
using shell::PageOrigin;
using shell::RemoteOrigin;

const std::string server = "https://signage.example.com:8443";
const std::string player_page = server + "/player/?app=windows&appVersion=0.2.4";

shell::Capability capability(std::string identifier, std::vector<std::string> windows,
                             std::vector<std::string> permissions) {
  shell::Capability result;
  result.identifier = std::move(identifier);
  result.windows = std::move(windows);
  result.permissions = std::move(permissions);
  return result;
}

// What player mode adds for a server of that origin.
shell::Capability player_capability(const std::string& origin) {
  auto player = capability("player", {"main"}, {"allow-restart-app", "allow-player-alive"});
  player.remote_urls = std::vector<std::string>{origin + "/player/*"};
  return player;
}

shell::PermissionAuthority launcher_authority() {
  auto grant = vantoma::build_fixed_grant();
  EXPECT_TRUE(grant);
  return shell::build_permission_authority(vantoma::build_permission_table(), std::move(*grant));
}

std::string rejection(const std::string& key) { return "Command " + key + " not allowed by ACL"; }

class AuthorityTest : public ::testing::Test {
 protected:
  bool allowed(const std::string& key, const PageOrigin& origin, const std::string& window = "main") {
    auto result = authority.authorize(key, window, window, origin);
    if (!result) {
      EXPECT_EQ(result.error(), rejection(key));
    }
    return result.has_value();
  }

  shell::SharedAuthority authority{launcher_authority()};
};

TEST_F(AuthorityTest, BeforePlayerModeOnlyTheLauncherMayCall) {
  for (const char* key : {"start", "plugin:autostart|enable", "plugin:autostart|disable", "plugin:autostart|is_enabled",
                          "plugin:window|is_fullscreen"}) {
    EXPECT_TRUE(allowed(key, LocalOrigin{})) << key;
    EXPECT_FALSE(allowed(key, LocalOrigin{}, "other")) << key;
    EXPECT_FALSE(allowed(key, RemoteOrigin{player_page})) << key;
  }
  for (const char* key : {"player_alive", "restart_app"}) {
    EXPECT_FALSE(allowed(key, LocalOrigin{})) << key;
    EXPECT_FALSE(allowed(key, RemoteOrigin{player_page})) << key;
    EXPECT_FALSE(allowed(key, RemoteOrigin{server + "/"})) << key;
  }
  EXPECT_FALSE(allowed("plugin:window|set_fullscreen", LocalOrigin{}));
}

TEST_F(AuthorityTest, PlayerCapabilityAccessMatrix) {
  ASSERT_TRUE(authority.add_capability(player_capability(server)));
  struct Case {
    std::string page;  // empty: the launcher page
    std::string window;
    bool allowed;
  };
  const Case cases[] = {
      {player_page, "main", true},
      {player_page + "&recovered=hang", "main", true},
      {server + "/player/#top", "main", true},
      {"", "main", true},
      {server + "/", "main", false},
      {server, "main", false},
      {server + "/playerx", "main", false},
      {server + "/Player/", "main", false},
      {"http://signage.example.com:8443/player/", "main", false},
      {"https://signage.example.com:9443/player/", "main", false},
      {"https://signage.example.com/player/", "main", false},
      {"https://other.example.org/player/", "main", false},
      {"https://signage.example.com.evil.test:8443/player/", "main", false},
      {"https://evil-signage.example.com:8443/player/", "main", false},
      {"https://xsignage.example.com:8443/player/", "main", false},
      {"https://signage.example.com:8443@evil.test/player/", "main", false},
      {"https://signage.example.com@evil.test:8443/player/", "main", false},
      {player_page, "other", false},
      {player_page, "Main", false},
      {"", "other", false},
      {"", "main2", false},
  };
  for (const auto& c : cases) {
    PageOrigin origin = c.page.empty() ? PageOrigin{LocalOrigin{}} : PageOrigin{RemoteOrigin{c.page}};
    for (const char* key : {"player_alive", "restart_app"}) {
      EXPECT_EQ(allowed(key, origin, c.window), c.allowed)
          << key << " from " << (c.page.empty() ? "the launcher page" : c.page) << " in window " << c.window;
    }
  }
  // The capability grants nothing else to the server's pages.
  EXPECT_FALSE(allowed("start", RemoteOrigin{player_page}));
  EXPECT_FALSE(allowed("plugin:autostart|enable", RemoteOrigin{player_page}));
}

TEST_F(AuthorityTest, AllowedCallCarriesItsMatchingEntries) {
  ASSERT_TRUE(authority.add_capability(player_capability(server)));
  auto remote = authority.authorize("player_alive", "main", "main", RemoteOrigin{player_page});
  ASSERT_TRUE(remote);
  ASSERT_EQ(remote->size(), 1u);
  const auto* context = std::get_if<shell::RemoteContext>(&remote->front().context);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->source, server + "/player/*");
  auto local = authority.authorize("restart_app", "main", "main", LocalOrigin{});
  ASSERT_TRUE(local);
  ASSERT_EQ(local->size(), 1u);
  EXPECT_TRUE(std::holds_alternative<shell::LocalContext>(local->front().context));
}

TEST_F(AuthorityTest, SecondServerIsAddedBesideTheFirst) {
  const std::string second = "http://screens.example.net";
  ASSERT_TRUE(authority.add_capability(player_capability(server)));
  ASSERT_TRUE(authority.add_capability(player_capability(second)));
  for (const char* key : {"player_alive", "restart_app"}) {
    EXPECT_TRUE(allowed(key, RemoteOrigin{player_page})) << key;
    EXPECT_TRUE(allowed(key, RemoteOrigin{second + "/player/?app=windows&appVersion=0.2.4"})) << key;
    EXPECT_FALSE(allowed(key, RemoteOrigin{second + "/"})) << key;
    // Each addition appended its local entry: both travel with a launcher call.
    auto local = authority.authorize(key, "main", "main", LocalOrigin{});
    ASSERT_TRUE(local);
    EXPECT_EQ(local->size(), 2u);
  }
}

TEST(PermissionAuthority, CapabilitiesAppendTwoEntriesPerKey) {
  auto authority = launcher_authority();
  ASSERT_TRUE(shell::add_runtime_capability(authority, player_capability(server)));
  ASSERT_TRUE(shell::add_runtime_capability(authority, player_capability("https://b.example")));
  for (const char* key : {"player_alive", "restart_app"}) {
    const auto& entries = authority.allowed.at(key);
    ASSERT_EQ(entries.size(), 4u) << key;
    const std::vector<std::string> sources = {"", server + "/player/*", "", "https://b.example/player/*"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto* remote = std::get_if<shell::RemoteContext>(&entries[i].context);
      EXPECT_EQ(remote ? remote->source : "", sources[i]) << key << " entry " << i;
      ASSERT_EQ(entries[i].windows.size(), 1u);
      EXPECT_EQ(entries[i].windows.front().source(), "main");
      EXPECT_TRUE(entries[i].webviews.empty());
    }
  }
  EXPECT_EQ(authority.allowed.size(), 98u);
  EXPECT_EQ(authority.allowed.at("start").size(), 1u);
}

TEST_F(AuthorityTest, UnknownNamesAreRejectedWithTheKeyAsSent) {
  for (const std::string key : {"Start", "START", "start ", "reboot_machine", "plugin:window|set_fullscreen",
                                "plugin:autostart|Enable", "", "plugin:shell|execute"}) {
    auto result = authority.authorize(key, "main", "main", LocalOrigin{});
    ASSERT_FALSE(result) << key;
    EXPECT_EQ(result.error(), "Command " + key + " not allowed by ACL");
  }
}

TEST(PermissionAuthority, UnresolvableCapabilityLeavesTheAuthorityUnchanged) {
  auto authority = launcher_authority();
  auto bad_pattern = player_capability(server);
  bad_pattern.remote_urls->push_back("https://signage(.example/player/*");
  auto unknown_permission = player_capability(server);
  unknown_permission.permissions.push_back("allow-reboot");
  auto bad_window = player_capability(server);
  bad_window.windows.push_back("main[");
  for (const auto* capability : {&bad_pattern, &unknown_permission, &bad_window}) {
    auto added = shell::add_runtime_capability(authority, *capability);
    ASSERT_FALSE(added);
    EXPECT_FALSE(added.error().text.empty());
    EXPECT_EQ(authority.allowed.size(), 96u);
    EXPECT_FALSE(authority.allowed.contains("player_alive"));
    EXPECT_TRUE(authority.denied.empty());
  }
  EXPECT_NE(shell::add_runtime_capability(authority, unknown_permission).error().text.find("allow-reboot"),
            std::string::npos);
}

TEST_F(AuthorityTest, FailedAdditionGrantsNothing) {
  auto capability = player_capability("https://signage(.example");
  auto added = authority.add_capability(capability);
  ASSERT_FALSE(added);
  EXPECT_FALSE(allowed("player_alive", LocalOrigin{}));
  EXPECT_EQ(authority.generation(), 0u);
}

// A caller that keeps an answer learns from the generation that it may have changed.
TEST_F(AuthorityTest, EachAdditionIsANewGeneration) {
  ASSERT_TRUE(authority.add_capability(player_capability(server)));
  EXPECT_EQ(authority.generation(), 1u);
  ASSERT_TRUE(authority.add_capability(player_capability(server)));
  EXPECT_EQ(authority.generation(), 2u);
}

TEST_F(AuthorityTest, DeniedEntriesWinWhateverTheWindow) {
  ASSERT_TRUE(authority.add_capability(player_capability(server)));
  auto deny = capability("deny-remote", {"some-other-window"}, {"deny-player-alive"});
  deny.remote_urls = std::vector<std::string>{server + "/player/*"};
  deny.local = false;
  ASSERT_TRUE(authority.add_capability(deny));
  EXPECT_FALSE(allowed("player_alive", RemoteOrigin{player_page}));
  EXPECT_TRUE(allowed("player_alive", LocalOrigin{}));
  EXPECT_TRUE(allowed("restart_app", RemoteOrigin{player_page}));
}

TEST_F(AuthorityTest, WebViewPatternsAlsoAdmitACall) {
  auto side = capability("side", {}, {"allow-player-alive"});
  side.webviews = {"side-*"};
  ASSERT_TRUE(authority.add_capability(side));
  EXPECT_TRUE(authority.authorize("player_alive", "any", "side-1", LocalOrigin{}));
  EXPECT_FALSE(authority.authorize("player_alive", "main", "main", LocalOrigin{}));
}

TEST(SharedAuthority, RefusedLocalAppCommandPassesOnlyWithoutTheAppManifest) {
  auto table = vantoma::build_permission_table();
  table.erase(std::string(shell::app_manifest_key));
  shell::SharedAuthority authority{shell::build_permission_authority(std::move(table), shell::ResolvedGrant{})};
  auto local = authority.authorize("start", "main", "main", LocalOrigin{});
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->empty());
  EXPECT_FALSE(authority.authorize("start", "main", "main", RemoteOrigin{player_page}));
  EXPECT_FALSE(authority.authorize("plugin:window|title", "main", "main", LocalOrigin{}));
}

// Names longer than this are refused before they are read; a command that only a capability
// added later grants counts too.
TEST(SharedAuthority, LongestAllowableKeyCoversCommandsNotYetGranted) {
  auto table = vantoma::build_permission_table();
  shell::PermissionManifest& app = table.at(std::string(shell::app_manifest_key));
  const std::string long_command(200, 'c');
  shell::Permission allow;
  allow.identifier = shell::allow_identifier(long_command);
  allow.commands_allow = {long_command};
  (void)shell::insert_permission(app.permissions, allow.identifier, allow);
  auto grant = vantoma::build_fixed_grant();
  ASSERT_TRUE(grant);
  shell::SharedAuthority authority{shell::build_permission_authority(std::move(table), std::move(*grant))};
  EXPECT_EQ(authority.longest_allowable_key(), long_command.size());
  ASSERT_TRUE(authority.add_capability(capability("late", {"main"}, {allow.identifier})));
  EXPECT_TRUE(authority.authorize(long_command, "main", "main", LocalOrigin{}));

  auto unchecked = vantoma::build_permission_table();
  unchecked.erase(std::string(shell::app_manifest_key));
  shell::SharedAuthority without{shell::build_permission_authority(std::move(unchecked), shell::ResolvedGrant{})};
  EXPECT_EQ(without.longest_allowable_key(), std::nullopt);
}

// A small table: "mod" with one command, a default set naming itself, and a macOS-only permission.
shell::PermissionTable fixture_table() {
  shell::PermissionManifest mod;
  for (const char* command : {"ping", "tint"}) {
    shell::Permission allow;
    allow.identifier = shell::allow_identifier(command);
    allow.commands_allow = {command};
    (void)shell::insert_permission(mod.permissions, allow.identifier, allow);
  }
  mod.permissions.at("allow-tint").platforms = std::vector<std::string>{"macos"};
  mod.default_set = shell::PermissionSet{"default", "", {"allow-ping", "mod:default"}};
  shell::PermissionTable table;
  (void)shell::insert_permission_manifest(table, "mod", std::move(mod));
  return table;
}

TEST(ResolveCapability, SetThatNamesItselfFailsInsteadOfLooping) {
  auto grant = shell::resolve_capability(fixture_table(), capability("loop", {"main"}, {"mod:default"}));
  ASSERT_FALSE(grant);
  EXPECT_FALSE(grant.error().text.empty());
}

TEST(ResolveCapability, PlatformListsLimitWhatIsGranted) {
  auto table = fixture_table();
  auto both = capability("both", {"main"}, {"mod:allow-ping", "mod:allow-tint"});
  auto grant = shell::resolve_capability(table, both);
  ASSERT_TRUE(grant) << grant.error().text;
  EXPECT_TRUE(grant->allowed.contains("plugin:mod|ping"));
  EXPECT_FALSE(grant->allowed.contains("plugin:mod|tint"));

  both.platforms = std::vector<std::string>{"windows", "macos"};
  grant = shell::resolve_capability(table, both);
  ASSERT_TRUE(grant);
  EXPECT_TRUE(grant->allowed.empty());
}

TEST(CommandKey, FormsOfTheKey) {
  EXPECT_EQ(shell::command_key("__app__", "start"), "start");
  EXPECT_EQ(shell::command_key("autostart", "is_enabled"), "plugin:autostart|is_enabled");
  EXPECT_EQ(shell::command_key("core:window", "is_fullscreen"), "plugin:window|is_fullscreen");
}

}  // namespace
