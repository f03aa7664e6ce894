/*
 * Checks build_fixed_grant, the launcher's grant written out as data. The first test pins its 96
 * allowed keys, their order grouped by module, and that each key has one entry: local, for window
 * "main", with no web views and no scope. Nothing is denied or scoped. The second test resolves a
 * "launcher" capability (core:default, autostart:default, allow-start) through resolve_capability
 * over build_permission_table. It requires the same keys in the same order, so the written data
 * and the permission table cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "manifest/grant.h"
#include "manifest/permissions.h"

namespace {

// Runs of the module part of consecutive keys ("start" stands for itself).
std::vector<std::pair<std::string, std::size_t>> module_runs(const shell::ResolvedCommands& commands) {
  // Counts consecutive keys per module in map order. "plugin:autostart|enable" gives "autostart"
  // (from after "plugin:" up to '|'), and "start" counts as its own module. A module that
  // reappeared after another would give a second run.
  std::vector<std::pair<std::string, std::size_t>> runs;
  for (const auto& [key, entries] : commands) {
    std::string module = key;
    if (key.starts_with("plugin:")) module = key.substr(7, key.find('|') - 7);
    if (runs.empty() || runs.back().first != module) runs.emplace_back(module, 0);
    ++runs.back().second;
  }
  return runs;
}

// Each allowed key must carry exactly one entry: local context, window "main" as its only window,
// no web views and no scope.
void expect_launcher_entry(const std::string& key, const std::vector<shell::GrantEntry>& entries) {
  SCOPED_TRACE(key);
  ASSERT_EQ(entries.size(), 1u);
  const auto& entry = entries.front();
  EXPECT_TRUE(std::holds_alternative<shell::LocalContext>(entry.context));
  ASSERT_EQ(entry.windows.size(), 1u);
  EXPECT_EQ(entry.windows.front().source(), "main");
  EXPECT_TRUE(entry.webviews.empty());
  EXPECT_FALSE(entry.scope);
}

TEST(FixedGrant, NinetySixLocalKeysForWindowMain) {
  auto grant = vantoma::build_fixed_grant();
  ASSERT_TRUE(grant) << grant.error().text;
  EXPECT_EQ(grant->allowed.size(), 96u);
  // The runs add up to 96: 8+3+4+5+22+8+1+12+4+28+1. Map order is byte order, so "plugin:app|…"
  // precedes "plugin:autostart|…" ('p' < 'u'), and "start" sorts after every "plugin:" key ('s' >
  // 'p').
  EXPECT_EQ(module_runs(grant->allowed), (std::vector<std::pair<std::string, std::size_t>>{{"app", 8},
                                                                                           {"autostart", 3},
                                                                                           {"event", 4},
                                                                                           {"image", 5},
                                                                                           {"menu", 22},
                                                                                           {"path", 8},
                                                                                           {"resources", 1},
                                                                                           {"tray", 12},
                                                                                           {"webview", 4},
                                                                                           {"window", 28},
                                                                                           {"start", 1}}));
  auto autostart = grant->allowed.find("plugin:autostart|disable");
  ASSERT_NE(autostart, grant->allowed.end());
  // The eight app keys come first, so the autostart run starts at index 8 and holds disable,
  // enable and is_enabled in that order.
  EXPECT_EQ(std::distance(grant->allowed.begin(), autostart), 8);
  EXPECT_EQ(std::next(autostart)->first, "plugin:autostart|enable");
  EXPECT_EQ(std::next(autostart, 2)->first, "plugin:autostart|is_enabled");
  EXPECT_EQ(grant->allowed.rbegin()->first, "start");
  for (const auto& [key, entries] : grant->allowed) expect_launcher_entry(key, entries);
  // The application manifest also offers player_alive and restart_app, but only allow-start is
  // granted, so neither may appear.
  EXPECT_FALSE(grant->allowed.contains("player_alive"));
  EXPECT_FALSE(grant->allowed.contains("restart_app"));
  EXPECT_TRUE(grant->denied.empty());
  EXPECT_TRUE(grant->command_scopes.empty());
  EXPECT_TRUE(grant->global_scopes.empty());
  EXPECT_TRUE(grant->app_permissions_present);
}

// The grant is written out as data; it must equal what the launcher's capability resolves to.
TEST(FixedGrant, EqualsTheResolvedLauncherCapability) {
  auto grant = vantoma::build_fixed_grant();
  ASSERT_TRUE(grant);
  shell::Capability launcher;
  launcher.identifier = "launcher";
  launcher.windows = {"main"};
  launcher.permissions = {"core:default", "autostart:default", "allow-start"};
  auto resolved = shell::resolve_capability(vantoma::build_permission_table(), launcher);
  ASSERT_TRUE(resolved) << resolved.error().text;
  EXPECT_EQ(resolved->allowed.size(), 96u);
  EXPECT_TRUE(resolved->denied.empty());
  EXPECT_TRUE(resolved->app_permissions_present);
  // Only key lists are compared here. Each resolved entry is checked with expect_launcher_entry,
  // and the written entries were checked in the first test.
  std::vector<std::string> written;
  std::vector<std::string> derived;
  for (const auto& [key, entries] : grant->allowed) written.push_back(key);
  for (const auto& [key, entries] : resolved->allowed) {
    derived.push_back(key);
    expect_launcher_entry(key, entries);
  }
  EXPECT_EQ(written, derived);
}

}  // namespace
