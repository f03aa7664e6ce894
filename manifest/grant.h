#pragma once

#include <expected>

#include "shell/base/error.h"
#include "shell/permissions/permission_authority.h"

namespace vantoma {

// The grant in force from start-up: the local pages of window "main" may call start, the
// start-at-login commands and the core modules' default commands; nothing else, nothing denied.
[[nodiscard]] std::expected<shell::ResolvedGrant, shell::Error> build_fixed_grant();

}  // namespace vantoma
