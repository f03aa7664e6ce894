/*
 * Pins the shape of build_permission_table: twelve manifests in byte order, each manifest's
 * permission and default-set sizes, and the application's own six permissions. It also checks a
 * naming rule every permission keeps: "allow-" or "deny-" plus a kebab-case stem naming one
 * snake_case command, with each command allowed once and denied once. Further tests check which
 * commands the default sets leave out and resolve two player permissions through
 * resolve_capability. The last two show that insert_permission and insert_permission_manifest
 * replace an entry and hand back the earlier value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "manifest/permissions.h"
#include "shell/permissions/permission_authority.h"
#include "shell/permissions/permission_manifest.h"

namespace {

using shell::Permission;
using shell::PermissionManifest;
using shell::PermissionTable;

// Collects keys in the map's iteration order, which the tests rely on as byte order.
std::vector<std::string> keys_of(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Accepts only lower-case letters, digits and single inner hyphens: "is-enabled" passes, while
// "-x", "x-", "a--b" and "Set" fail.
bool is_kebab_stem(const std::string& stem) {
  if (stem.empty() || stem.front() == '-' || stem.back() == '-' || stem.find("--") != std::string::npos) return false;
  return std::ranges::all_of(stem, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// "is-enabled" becomes "is_enabled", the command name the rule expects.
std::string snake_case(std::string stem) {
  std::ranges::replace(stem, '-', '_');
  return stem;
}

// The commands a manifest offers: one per allow- permission.
std::vector<std::string> commands_of(const PermissionManifest& manifest) {
  std::vector<std::string> commands;
  for (const auto& [id, permission] : manifest.permissions) {
    if (id.starts_with("allow-")) commands.push_back(permission.commands_allow.at(0));
  }
  return commands;
}

// Keeps the default set's own order, unsorted, and gives nothing without a default set. at()
// throws for a member the manifest does not hold; core's members name other manifests' sets, which
// is why core is never passed here.
std::vector<std::string> default_commands(const PermissionManifest& manifest) {
  std::vector<std::string> commands;
  if (!manifest.default_set) return commands;
  for (const auto& member : manifest.default_set->permissions) {
    commands.push_back(manifest.permissions.at(member).commands_allow.at(0));
  }
  return commands;
}

class PermissionTableTest : public ::testing::Test {
 protected:
  PermissionTable table = vantoma::build_permission_table();
};

TEST_F(PermissionTableTest, HoldsTwelveManifestsInByteOrder) {
  // "__app__" sorts first because '_' (0x5F) is below 'a' (0x61), and "core" precedes "core:app"
  // because a prefix sorts first.
  EXPECT_EQ(keys_of(table), (std::vector<std::string>{"__app__", "autostart", "core", "core:app", "core:event",
                                                      "core:image", "core:menu", "core:path", "core:resources",
                                                      "core:tray", "core:webview", "core:window"}));
}

TEST_F(PermissionTableTest, SizesOfManifestsAndDefaultSets) {
  struct Size {
    std::size_t permissions;
    std::optional<std::size_t> default_set;
  };
  // The permission counts add to 342: 6+6+0+32+8+10+44+16+2+24+36+158. Core has no permissions of
  // its own but a default set of nine, and "__app__" has no default set.
  const std::map<std::string, Size> expected = {
      {"__app__", {6, std::nullopt}}, {"autostart", {6, 3}},   {"core", {0, 9}},          {"core:app", {32, 8}},
      {"core:event", {8, 4}},         {"core:image", {10, 5}}, {"core:menu", {44, 22}},   {"core:path", {16, 8}},
      {"core:resources", {2, 1}},     {"core:tray", {24, 12}}, {"core:webview", {36, 4}}, {"core:window", {158, 28}},
  };
  std::size_t total = 0;
  for (const auto& [key, manifest] : table) {
    SCOPED_TRACE(key);
    const auto& size = expected.at(key);
    EXPECT_EQ(manifest.permissions.size(), size.permissions);
    total += manifest.permissions.size();
    ASSERT_EQ(manifest.default_set.has_value(), size.default_set.has_value());
    if (manifest.default_set) {
      EXPECT_EQ(manifest.default_set->permissions.size(), *size.default_set);
      EXPECT_EQ(manifest.default_set->identifier, "default");
      EXPECT_EQ(manifest.default_set->description, "");
    }
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema);
  }
  EXPECT_EQ(total, 342u);
}

TEST_F(PermissionTableTest, ApplicationManifest) {
  const auto& app = table.at("__app__");
  // Listed in identifier order, which puts all allow- permissions before the deny- ones.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"allow-player-alive", "player_alive"}, {"allow-restart-app", "restart_app"}, {"allow-start", "start"},
      {"deny-player-alive", "player_alive"},  {"deny-restart-app", "restart_app"},  {"deny-start", "start"},
  };
  ASSERT_EQ(app.permissions.size(), expected.size());
  auto it = app.permissions.begin();
  for (const auto& [id, command] : expected) {
    EXPECT_EQ(it->first, id);
    // Deny permissions are checked against commands_deny, allow permissions against
    // commands_allow.
    const auto& listed = id.starts_with("allow-") ? it->second.commands_allow : it->second.commands_deny;
    EXPECT_EQ(listed, std::vector<std::string>{command});
    ++it;
  }
}

TEST_F(PermissionTableTest, DefaultSetsOfCoreAndStartAtLogin) {
  // Core's default set names the nine module default sets in this exact order, not sorted.
  EXPECT_EQ(table.at("core").default_set->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(table.at("autostart").default_set->permissions,
            (std::vector<std::string>{"allow-enable", "allow-disable", "allow-is-enabled"}));
  EXPECT_EQ(commands_of(table.at("autostart")), (std::vector<std::string>{"disable", "enable", "is_enabled"}));
}

TEST_F(PermissionTableTest, EveryPermissionFollowsTheNamingRule) {
  std::size_t checked = 0;
  for (const auto& [key, manifest] : table) {
    std::map<std::string, int> allows;
    std::map<std::string, int> denies;
    for (const auto& [id, permission] : manifest.permissions) {
      SCOPED_TRACE(key + " " + id);
      ++checked;
      EXPECT_EQ(permission.identifier, id);
      EXPECT_FALSE(permission.description);
      EXPECT_FALSE(permission.scope.allow);
      EXPECT_FALSE(permission.scope.deny);
      EXPECT_FALSE(permission.platforms);
      EXPECT_FALSE(permission.version);
      bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-"));
      // Removes "allow-" (6 characters) or "deny-" (5) to leave the stem.
      auto stem = id.substr(allow ? 6 : 5);
      EXPECT_TRUE(is_kebab_stem(stem));
      const auto& granted = allow ? permission.commands_allow : permission.commands_deny;
      const auto& other = allow ? permission.commands_deny : permission.commands_allow;
      EXPECT_EQ(granted, std::vector<std::string>{snake_case(stem)});
      EXPECT_TRUE(other.empty());
      // Counts per manifest, so the same command name in two manifests is not a duplicate.
      for (const auto& command : granted) ++(allow ? allows : denies)[command];
    }
    // Each command once allowed and once denied, by no other permission.
    EXPECT_EQ(allows.size(), denies.size()) << key;
    for (const auto& [command, count] : allows) {
      EXPECT_EQ(count, 1) << key << " " << command;
      EXPECT_EQ(denies[command], 1) << key << " " << command;
    }
    // Core is skipped because its members are qualified names of other manifests' sets, not its
    // own allow- permissions.
    if (manifest.default_set && key != "core") {
      for (const auto& member : manifest.default_set->permissions) {
        EXPECT_TRUE(member.starts_with("allow-") && manifest.permissions.contains(member)) << key << " " << member;
      }
    }
  }
  EXPECT_EQ(checked, 342u);
}

TEST_F(PermissionTableTest, CoreModuleCommandCounts) {
  const std::map<std::string, std::size_t> expected = {
      {"core:app", 16},      {"core:event", 4}, {"core:image", 5},    {"core:menu", 22},   {"core:path", 8},
      {"core:resources", 1}, {"core:tray", 12}, {"core:webview", 18}, {"core:window", 79},
  };
  // Each manifest has two permissions per command: core:window's 158 permissions give 79 commands,
  // core:webview's 36 give 18.
  for (const auto& [key, count] : expected) EXPECT_EQ(commands_of(table.at(key)).size(), count) << key;
  for (const char* whole : {"core:menu", "core:path", "core:resources", "core:tray", "core:event", "core:image"}) {
    auto all = commands_of(table.at(whole));
    auto defaults = default_commands(table.at(whole));
    std::ranges::sort(defaults);
    // Sorted defaults are compared with commands_of, which follows identifier order, so these six
    // modules allow every command they offer by default.
    EXPECT_EQ(defaults, all) << whole << " allows every command by default";
  }
}

TEST_F(PermissionTableTest, DefaultSetsLeaveWindowChangesOut) {
  // Commands the window and web-view modules offer but no default set may allow.
  const std::vector<std::pair<std::string, std::vector<std::string>>> withheld = {
      {"core:window",
       {"set_fullscreen", "set_simple_fullscreen", "set_always_on_top", "set_always_on_bottom", "set_cursor_visible",
        "set_cursor_icon", "set_cursor_grab", "set_cursor_position", "close", "destroy", "hide", "create"}},
      {"core:webview", {"create", "close", "hide", "navigate"}},
      {"core:app", {"exit", "restart", "hide"}},
  };
  for (const auto& [key, commands] : withheld) {
    auto offered = commands_of(table.at(key));
    auto allowed = default_commands(table.at(key));
    for (const auto& command : commands) {
      // Checking that the command is offered keeps a misspelt name from passing the "not allowed"
      // check without testing anything.
      EXPECT_NE(std::ranges::find(offered, command), offered.end()) << key << " offers " << command;
      EXPECT_EQ(std::ranges::find(allowed, command), allowed.end()) << key << " must not allow " << command;
    }
  }
  // The window set: queries and the maximize toggle of the title bar only.
  for (const auto& command : default_commands(table.at("core:window"))) {
    if (command == "internal_toggle_maximize") continue;
    EXPECT_FALSE(command.starts_with("set_") || command.starts_with("start_")) << command;
    EXPECT_FALSE(command.find("maximize") != std::string::npos && !command.starts_with("is_")) << command;
  }
}

TEST_F(PermissionTableTest, PlayerPermissionsResolveToTheirCommandsWithoutScope) {
  shell::Capability capability;
  capability.identifier = "probe";
  capability.windows = {"main"};
  // Only the two player permissions are given; their keys come out as bare command names without a
  // "plugin:" prefix.
  capability.permissions = {"allow-player-alive", "allow-restart-app"};
  auto grant = shell::resolve_capability(table, capability);
  ASSERT_TRUE(grant) << grant.error().text;
  EXPECT_EQ(keys_of(grant->allowed), (std::vector<std::string>{"player_alive", "restart_app"}));
  for (const auto& [key, entries] : grant->allowed) {
    for (const auto& entry : entries) EXPECT_FALSE(entry.scope) << key;
  }
  EXPECT_TRUE(grant->denied.empty());
  EXPECT_TRUE(grant->command_scopes.empty());
  EXPECT_TRUE(grant->global_scopes.empty());
}

// Builds a permission with just an identifier and one allowed command; all other fields stay at
// their defaults.
Permission allowing(std::string identifier, std::string command) {
  Permission permission;
  permission.identifier = std::move(identifier);
  permission.commands_allow = {std::move(command)};
  return permission;
}

TEST(InsertPermission, ReplacesAndHandsBackTheEarlierValue) {
  shell::PermissionMap map;
  // Inserting a new key gives an empty optional; replacing one gives back the earlier value, and
  // the map keeps its keys in order.
  EXPECT_FALSE(shell::insert_permission(map, "allow-start", allowing("allow-start", "start")));
  EXPECT_FALSE(shell::insert_permission(map, "allow-a", allowing("allow-a", "a")));
  auto earlier = shell::insert_permission(map, "allow-start", allowing("allow-start", "x"));
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->commands_allow, std::vector<std::string>{"start"});
  EXPECT_EQ(keys_of(map), (std::vector<std::string>{"allow-a", "allow-start"}));
  EXPECT_EQ(map.at("allow-start").commands_allow, std::vector<std::string>{"x"});
}

TEST(InsertPermissionManifest, ReplacesAndHandsBackTheEarlierValue) {
  PermissionTable table;
  PermissionManifest first;
  first.default_set = shell::PermissionSet{.identifier = "default", .description = "", .permissions = {"allow-a"}};
  EXPECT_FALSE(shell::insert_permission_manifest(table, "core:window", std::move(first)));
  EXPECT_FALSE(shell::insert_permission_manifest(table, "core", PermissionManifest{}));
  auto earlier = shell::insert_permission_manifest(table, "core:window", PermissionManifest{});
  ASSERT_TRUE(earlier);
  ASSERT_TRUE(earlier->default_set);
  EXPECT_EQ(earlier->default_set->permissions, std::vector<std::string>{"allow-a"});
  // A key that is a prefix of another sorts first.
  EXPECT_EQ(keys_of(table), (std::vector<std::string>{"core", "core:window"}));
  EXPECT_FALSE(table.at("core:window").default_set);
}

}  // namespace
