/*
 * Lists the autostart plugin's three commands and passes the same list again as its default set.
 */
#include "plugins/autostart/autostart_manifest.h"

#include <array>

namespace plugins {

shell::PermissionManifest autostart_manifest() {
  constexpr std::array<std::string_view, 3> commands = {"enable", "disable", "is_enabled"};
  return shell::make_command_manifest(commands, commands);
}

}  // namespace plugins
