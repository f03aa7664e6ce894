/*
 * Turns the collected key, plugins, states and handler into an application state, then readies the
 * process in order: the display, the page bridge folder when asked for, the launch record, and
 * each plugin's setup in list order. The first failure returns an error and drops the state.
 */
#include "shell/app/builder.h"

#include <gtk/gtk.h>

#include <array>
#include <algorithm>

#include "shell/app/application_state.h"
#include "shell/app/page_bridge_location.h"
#include "shell/base/random.h"
#include "shell/base/z85.h"

namespace shell {

std::expected<Builder, Error> Builder::create_default() {
  std::array<std::uint8_t, 16> key{};
  // A failing random source fails creation, so no builder gets an unfilled key.
  if (auto filled = fill_random(key); !filled) return std::unexpected(filled.error());
  return Builder(z85_encode(key));
}

void Builder::add_plugin(std::unique_ptr<Plugin> plugin) {
  // Erasing first means a re-added name ends up last and is set up after the others.
  std::erase_if(plugins_, [&](const auto& listed) { return listed->name() == plugin->name(); });
  plugins_.push_back(std::move(plugin));
}

std::expected<Application, Error> Builder::build(AppContext context) && {
  // Everything is moved out before any check, so the builder is spent even when building fails.
  auto state = std::make_unique<ApplicationState>(std::move(context), std::move(bridge_key_), std::move(plugins_),
                                                  std::move(states_), std::move(handler_));
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(Error{"the event loop cannot be created: no display could be opened"});
  }
  if (state->context.config.global_page_object) {
    auto folder = page_bridge_folder();
    if (!folder) return std::unexpected(folder.error());
    state->bridge_folder = std::move(*folder);
  }
  state->launch = record_launch();
  for (auto& plugin : state->plugins) {
    if (auto ready = plugin->setup(state->context.package_info); !ready) {
      return std::unexpected(Error{"plugin " + std::string(plugin->name()) + ": " + ready.error().text});
    }
  }
  return Application(std::move(state));
}

}  // namespace shell
