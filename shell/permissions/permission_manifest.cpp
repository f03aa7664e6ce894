/*
 * Builds and fills permission manifests. insert_or_replace underlies both insert functions: it
 * emplaces a new key, or swaps out and returns the value an existing key held.
 * make_command_manifest generates an allow- permission and a deny- permission for each command,
 * with identifiers derived through kebab_case. It adds a default set listing the allow-
 * identifiers of the default commands.
 */
#include "shell/permissions/permission_manifest.h"

#include <algorithm>
#include <utility>

namespace shell {
namespace {

template <class Map, class Value>
std::optional<Value> insert_or_replace(Map& map, std::string key, Value value) {
  auto it = map.find(key);
  if (it == map.end()) {
    map.emplace(std::move(key), std::move(value));
    return std::nullopt;
  }
  return std::exchange(it->second, std::move(value));
}

// Only underscores change, and case is kept: "player_alive" becomes "player-alive".
std::string kebab_case(std::string_view command) {
  std::string stem(command);
  std::ranges::replace(stem, '_', '-');
  return stem;
}

Permission single_command_permission(std::string identifier, std::string_view command, bool allow) {
  Permission permission;
  permission.identifier = std::move(identifier);
  (allow ? permission.commands_allow : permission.commands_deny).emplace_back(command);
  return permission;
}

}  // namespace

std::optional<Permission> insert_permission(PermissionMap& permissions, std::string identifier, Permission permission) {
  return insert_or_replace(permissions, std::move(identifier), std::move(permission));
}

std::optional<PermissionManifest> insert_permission_manifest(PermissionTable& table, std::string key,
                                                             PermissionManifest manifest) {
  return insert_or_replace(table, std::move(key), std::move(manifest));
}

std::string default_set_reference(std::string_view manifest_key) {
  return std::string(manifest_key) + ":" + std::string(default_set_name);
}

std::string allow_identifier(std::string_view command) { return "allow-" + kebab_case(command); }

std::string deny_identifier(std::string_view command) { return "deny-" + kebab_case(command); }

PermissionManifest make_command_manifest(std::span<const std::string_view> commands,
                                         std::span<const std::string_view> default_commands) {
  PermissionManifest manifest;
  if (!default_commands.empty()) {
    // The set's members are plain identifiers, so they resolve against this same manifest when the
    // set is expanded.
    PermissionSet set{.identifier = std::string(default_set_name), .description = {}, .permissions = {}};
    for (auto command : default_commands) set.permissions.push_back(allow_identifier(command));
    manifest.default_set = std::move(set);
  }
  for (auto command : commands) {
    auto allow = allow_identifier(command);
    auto deny = deny_identifier(command);
    (void)insert_permission(manifest.permissions, allow, single_command_permission(allow, command, true));
    (void)insert_permission(manifest.permissions, deny, single_command_permission(deny, command, false));
  }
  return manifest;
}

}  // namespace shell
