#pragma once

#include "shell/app/config.h"

namespace vantoma {

inline constexpr char kProductName[] = "Vantoma";
inline constexpr char kVersion[] = "0.2.4";
inline constexpr char kIdentifier[] = "de.vantoma.desktop";

// The compiled-in configuration: identity, the window `main`, the security policy, build and
// bundle settings and the (empty) plugin configuration.
[[nodiscard]] shell::AppConfig build_application_config();

}  // namespace vantoma
