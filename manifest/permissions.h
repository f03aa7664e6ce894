#pragma once

#include "shell/permissions/permission_manifest.h"

namespace vantoma {

// The twelve permission manifests: the application's own, the start-at-login plugin's,
// the core manifest and the nine core modules'.
[[nodiscard]] shell::PermissionTable build_permission_table();

}  // namespace vantoma
