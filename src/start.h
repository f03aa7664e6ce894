#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "shell/base/error.h"
#include "shell/commands/app_handle.h"
#include "shell/commands/window.h"
#include "src/system.h"
#include "src/watchdog.h"

namespace vantoma {

// Opens the server in the calling window: its administration page, or in player mode its player
// page, with the window made an unattended screen, the player pages allowed their two commands
// and the watchdog started. The error is the text for the page.
[[nodiscard]] std::expected<void, shell::Error> start(shell::AppHandle& app, const std::shared_ptr<shell::Window>& window,
                                                      const std::shared_ptr<Watchdog>& dog, std::string_view server,
                                                      bool player, const System& system);

}  // namespace vantoma
