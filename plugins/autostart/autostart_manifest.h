#pragma once

#include <string_view>

#include "shell/permissions/permission_manifest.h"

namespace plugins {

inline constexpr std::string_view autostart_manifest_key = "autostart";

// The start-at-login plugin's commands enable, disable and is_enabled; all three by default.
[[nodiscard]] shell::PermissionManifest autostart_manifest();

}  // namespace plugins
