/*
 * Builds the ResolvedGrant that is in force from start-up. It starts from a fixed list of command
 * keys and allows each one for local pages of the window named main. A consteval check stops the
 * build when a key is empty, repeated or out of order, so every key reaches
 * insert_resolved_command exactly once and in the map's order. The result also sets
 * app_permissions_present. The only error returned is a window pattern that fails to compile.
 */
#include "manifest/grant.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vantoma {
namespace {

// What the launcher page may call: the core modules' default sets, the start-at-login
// plugin's default set and start, in ascending key order.
constexpr std::string_view granted_keys[] = {
    "plugin:app|bundle_kind",
    "plugin:app|data_store_ids",
    "plugin:app|default_window_icon",
    "plugin:app|identifier",
    "plugin:app|locale",
    "plugin:app|name",
    "plugin:app|shell_version",
    "plugin:app|version",

    "plugin:autostart|disable",
    "plugin:autostart|enable",
    "plugin:autostart|is_enabled",

    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",

    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|from_rgba",
    "plugin:image|rgba",
    "plugin:image|size",

    "plugin:menu|append",
    "plugin:menu|create",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_submenu",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_submenu",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",

    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",

    "plugin:resources|close",

    "plugin:tray|create",
    "plugin:tray|find",
    "plugin:tray|rect",
    "plugin:tray|remove",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_menu_on_left_click",
    "plugin:tray|set_temp_dir",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",

    "plugin:webview|is_visible",
    "plugin:webview|list",
    "plugin:webview|position",
    "plugin:webview|size",

    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_on_all_workspaces",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|list",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|size_constraints",
    "plugin:window|theme",
    "plugin:window|title",

    "start",
};

// Used as a glob pattern and kept equal to the label of the single window in the application
// config; a different label would leave that window with no allowed command.
constexpr std::string_view granted_window = "main";

// Strictly ascending byte by byte: no key is empty or repeated, and the order is the map's.
consteval bool keys_are_distinct_and_ordered() {
  // Each key is compared only with its predecessor; strict ascent over the whole array then rules
  // out duplicates anywhere.
  for (std::size_t i = 0; i < std::size(granted_keys); ++i) {
    if (granted_keys[i].empty()) return false;
    // string_view's operator< compares byte by byte: "plugin:app|version" precedes
    // "plugin:autostart|disable" because at the ninth byte 'p' is below 'u', and "start" comes
    // last because 's' follows 'p'.
    if (i > 0 && !(granted_keys[i - 1] < granted_keys[i])) return false;
  }
  return true;
}
// Evaluated at compile time, so an edit that breaks the order fails the build instead of producing
// a grant.
static_assert(keys_are_distinct_and_ordered(), "a granted key is empty, repeated or out of order");

}  // namespace

std::expected<shell::ResolvedGrant, shell::Error> build_fixed_grant() {
  shell::ResolvedGrant grant;
  for (auto key : granted_keys) {
    // The pattern is compiled anew for each key because the entry below takes it by move.
    auto window = shell::compile_glob_pattern(granted_window);
    if (!window) return std::unexpected(window.error());
    std::vector<shell::GrantEntry> entries;
    // Only a LocalContext is listed, so pages not served from the embedded assets get no
    // permission from this grant.
    entries.push_back({shell::LocalContext{}, {std::move(*window)}, {}, std::nullopt});
    (void)shell::insert_resolved_command(grant.allowed, std::string(key), std::move(entries));
  }
  grant.app_permissions_present = true;
  return grant;
}

}  // namespace vantoma
