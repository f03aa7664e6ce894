#include "manifest/permissions.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/autostart/autostart_manifest.h"
#include "shell/permissions/core_modules.h"

namespace vantoma {
namespace {

// The player host's commands. None is allowed by default: the fixed grant names allow-start,
// and player mode adds the other two at run time.
shell::PermissionManifest app_manifest() {
  constexpr std::array<std::string_view, 3> commands = {"player_alive", "restart_app", "start"};
  return shell::make_command_manifest(commands, {});
}

}  // namespace

shell::PermissionTable build_permission_table() {
  std::vector<shell::KeyedManifest> manifests;
  manifests.push_back({std::string(shell::app_manifest_key), app_manifest()});
  manifests.push_back({std::string(plugins::autostart_manifest_key), plugins::autostart_manifest()});
  for (auto& core : shell::core_manifests()) manifests.push_back(std::move(core));

  shell::PermissionTable table;
  for (auto& [key, manifest] : manifests) {
    (void)shell::insert_permission_manifest(table, std::move(key), std::move(manifest));
  }
  return table;
}

}  // namespace vantoma
