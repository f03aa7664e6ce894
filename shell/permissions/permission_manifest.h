#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Allowed and denied scope values of a permission.
struct PermissionScope {
  std::optional<std::vector<nlohmann::json>> allow;
  std::optional<std::vector<nlohmann::json>> deny;
};

// Allows or denies commands; in our manifests exactly one command each.
struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::string> description;
  PermissionScope scope;
  std::optional<std::vector<std::string>> platforms;  // absent: every platform
  std::optional<std::uint64_t> version;               // never zero when present
};

// A named list of permissions; a member names a permission of the same manifest or,
// as "<manifest key>:default", another manifest's default set.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

// std::string compares byte by byte, so a prefix sorts before its extensions.
using PermissionMap = std::map<std::string, Permission, std::less<>>;
using PermissionSetMap = std::map<std::string, PermissionSet, std::less<>>;

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::optional<nlohmann::json> global_scope_schema;
  PermissionMap permissions;
  PermissionSetMap permission_sets;
};

// Manifest key -> manifest.
using PermissionTable = std::map<std::string, PermissionManifest, std::less<>>;

// A manifest with the key it is inserted under.
struct KeyedManifest {
  std::string key;
  PermissionManifest manifest;
};

// The key the shell reserves for the application's own commands.
inline constexpr std::string_view app_manifest_key = "__app__";
inline constexpr std::string_view default_set_name = "default";

// Store under the identifier; hand back what the identifier held before, if anything.
[[nodiscard]] std::optional<Permission> insert_permission(PermissionMap& permissions, std::string identifier,
                                                          Permission permission);
[[nodiscard]] std::optional<PermissionManifest> insert_permission_manifest(PermissionTable& table, std::string key,
                                                                           PermissionManifest manifest);

// "<manifest key>:default", the name by which a capability or another set refers to a default set.
[[nodiscard]] std::string default_set_reference(std::string_view manifest_key);

// "player_alive" -> "allow-player-alive" / "deny-player-alive".
[[nodiscard]] std::string allow_identifier(std::string_view command);
[[nodiscard]] std::string deny_identifier(std::string_view command);

// A manifest holding an allow- and a deny- permission for each command, and a default set
// of the allow- permissions of `default_commands`, in that order (none when empty).
[[nodiscard]] PermissionManifest make_command_manifest(std::span<const std::string_view> commands,
                                                       std::span<const std::string_view> default_commands);

}  // namespace shell
