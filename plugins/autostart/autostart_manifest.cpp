#include "plugins/autostart/autostart_manifest.h"

#include <array>

namespace shell {

PermissionManifest autostart_manifest() {
  constexpr std::array<std::string_view, 3> commands = {"enable", "disable", "is_enabled"};
  return make_command_manifest(commands, commands);
}

}  // namespace shell
