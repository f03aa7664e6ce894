/*
 * Routes shell command calls by name to the application's handlers. dispatch_command uses the real
 * System, while dispatch_command_with takes any System, for example one with another clock.
 * "start" and "player_alive" answer through the call's responder. All three known names return
 * true, and an unknown name returns false without answering.
 */
#include "src/commands.h"

#include <string_view>

#include "shell/commands/command_args.h"
#include "src/start.h"

namespace vantoma {
namespace {

// Takes the arguments in order; the first that cannot be taken is the answer.
std::expected<void, shell::Error> run_start(shell::CommandCall& call, const System& system) {
  // Each argument is taken only after the one before it succeeded, so a missing window reports
  // that error and leaves the remaining arguments untaken.
  auto window = shell::take_window(call, "window");
  if (!window) return std::unexpected(window.error());
  auto dog = shell::take_state<Watchdog>(call, "dog");
  if (!dog) return std::unexpected(dog.error());
  auto server = shell::take_string(call, "server");
  if (!server) return std::unexpected(server.error());
  auto player = shell::take_bool(call, "player");
  if (!player) return std::unexpected(player.error());
  return start(call.app, *window, *dog, *server, *player, system);
}

std::expected<void, shell::Error> run_player_alive(shell::CommandCall& call, const System& system) {
  auto dog = shell::take_state<Watchdog>(call, "dog");
  if (!dog) return std::unexpected(dog.error());
  player_alive(**dog, system);
  return {};
}

}  // namespace

bool dispatch_command(shell::CommandCall& call) { return dispatch_command_with(call, System::real()); }

bool dispatch_command_with(shell::CommandCall& call, const System& system) {
  const std::string_view name = call.name;
  if (name == "start") {
    shell::respond(call.responder, run_start(call, system));
    return true;
  }
  if (name == "player_alive") {
    shell::respond(call.responder, run_player_alive(call, system));
    return true;
  }
  if (name == "restart_app") {
    // No response is sent for this command; the handler returns true right after asking the
    // application to restart.
    restart_app(call.app);
    return true;
  }
  return false;
}

void player_alive(Watchdog& dog, const System& system) {
  // A relaxed store orders nothing else around it; readers see only the latest whole number of
  // seconds.
  dog.last_alive.store(epoch_seconds(system.now()), std::memory_order_relaxed);
}

void restart_app(shell::AppHandle& app) { app.restart(); }

}  // namespace vantoma
