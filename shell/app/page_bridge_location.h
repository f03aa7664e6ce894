#pragma once

#include <expected>
#include <filesystem>

#include "shell/base/error.h"

namespace shell {

// The web process's part of the page bridge lives in "lib/vantoma/page-bridge.so" under the
// folder above the executable's own: build/src/vantoma finds build/lib/vantoma, and
// /usr/bin/vantoma finds /usr/lib/vantoma. Gives that folder once the module is found to load
// and to speak this window's protocol; without it no page could call, so it is an error.
[[nodiscard]] std::expected<std::filesystem::path, Error> page_bridge_folder();

}  // namespace shell
