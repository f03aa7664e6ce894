#include "src/start.h"

#include <string>
#include <utility>

#include "shell/permissions/capability.h"
#include "url/url.h"

namespace vantoma {
namespace {

std::string_view without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// URL Pattern, "escape a pattern string": for each code point c of input, if c is one of
// U+002B (+), U+002A (*), U+003F (?), U+003A (:), U+007B ({), U+007D (}), U+0028 ((), U+0029 ()),
// or U+005C (\), append U+005C (\) to result; then append c to result.
std::string escape_pattern_string(std::string_view input) {
  std::string result;
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

// The server's origin as a pattern of itself. A host may hold characters that patterns read as
// wildcards or groups ("a*.example", IPv6 colons); escaped, they match only themselves.
std::string origin_pattern(const url::Url& server) {
  const url::Origin origin = server.origin();
  std::string text = origin.ascii_serialization();
  const std::size_t host_at = origin.scheme().size() + 3;  // after "://"
  return text.replace(host_at, origin.host().size(), escape_pattern_string(origin.host()));
}

// Lets the server's player pages in window `main` call `player_alive` and `restart_app`.
shell::Capability player_capability(const url::Url& server) {
  return shell::Capability{
      .identifier = "player",
      .description = "",
      .remote_urls = std::vector<std::string>{origin_pattern(server) + "/player/*"},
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
