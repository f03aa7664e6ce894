#include "src/start.h"

#include <string>
#include <utility>

#include "shell/capability.h"
#include "url/url.h"

namespace vantoma {
namespace {

std::string_view without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// Lets the server's player pages in window `main` call `player_alive` and `restart_app`.
shell::Capability player_capability(const url::Url& server) {
  return shell::Capability{
      .identifier = "player",
      .description = "",
      .remote_urls = std::vector<std::string>{server.origin().ascii_serialization() + "/player/*"},
      .local = true,
      .windows = {"main"},
      .webviews = {},
      .permissions = {"allow-restart-app", "allow-player-alive"},
      .platforms = std::nullopt,
  };
}

// Full screen, always on top, no cursor; only a failed switch to full screen counts.
std::expected<void, shell::Error> make_screen(shell::Window& window) {
  if (auto done = window.set_fullscreen(true); !done) return done;
  (void)window.set_always_on_top(true);
  (void)window.set_cursor_visible(false);
  return {};
}

}  // namespace

std::expected<void, shell::Error> start(shell::AppHandle& app, const std::shared_ptr<shell::Window>& window,
                                        const std::shared_ptr<Watchdog>& dog, std::string_view server, bool player,
                                        const System& system) {
  auto parsed = url::Url::parse(without_trailing_slashes(server));
  if (!parsed) return std::unexpected(shell::Error{"Ungültige Server-Adresse"});
  if (parsed->scheme() != "https" && parsed->scheme() != "http") {
    return std::unexpected(shell::Error{"Die Adresse muss mit https:// beginnen"});
  }

  auto target = parsed->join(player ? "/player/" : "/");
  if (!target) return std::unexpected(shell::Error{target.error().text});

  if (player) {
    const std::string version = app.package_info().version.to_string();
    target->append_query_pairs({{"app", "windows"}, {"appVersion", version}});

    if (auto screen = make_screen(*window); !screen) return screen;
    if (auto added = app.add_capability(player_capability(*parsed)); !added) return added;
    start_watchdog(window, dog, *target, system);
  }

  return window->navigate(*target);
}

}  // namespace vantoma
