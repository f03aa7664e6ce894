#pragma once

#include <string_view>
#include <vector>

#include "shell/permissions/permission_manifest.h"

namespace shell {

inline constexpr std::string_view core_manifest_key = "core";

// The core manifest, whose default set gathers the modules' default sets, followed by the
// manifests of the shell's nine core modules ("core:<module>"), in ascending key order.
[[nodiscard]] std::vector<KeyedManifest> core_manifests();

}  // namespace shell
