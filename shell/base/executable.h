#pragma once

#include <expected>
#include <filesystem>

#include "shell/base/error.h"

namespace shell {

// The path of the program this process runs.
[[nodiscard]] std::expected<std::filesystem::path, Error> running_executable();

}  // namespace shell
