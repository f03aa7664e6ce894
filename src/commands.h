#pragma once

#include "shell/commands/app_handle.h"
#include "shell/commands/command.h"
#include "src/system.h"
#include "src/watchdog.h"

namespace vantoma {

// The application's command handler: runs `start`, `player_alive` and `restart_app` and answers
// the call; false, with no answer, for any other name.
[[nodiscard]] bool dispatch_command(shell::CommandCall& call);

// dispatch_command with the given clock, sleep and threads.
[[nodiscard]] bool dispatch_command_with(shell::CommandCall& call, const System& system);

// The player page's heartbeat: stores the current time in the watchdog.
void player_alive(Watchdog& dog, const System& system);

// Starts the program again with the same arguments and ends this process.
void restart_app(shell::AppHandle& app);

}  // namespace vantoma
