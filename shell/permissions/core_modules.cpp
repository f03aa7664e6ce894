/*
 * Builds the permission manifests of the built-in modules from fixed command lists.
 * `core_manifests` returns first the manifest under `core_manifest_key`, whose default set only
 * references each module's default set in `core_default_order`, then one manifest per entry of
 * `modules`, keyed by the core key, a colon and the module's name. Each module's manifest comes
 * from `make_command_manifest` with the module's whole command list, defaults first, and its
 * defaults passed separately. Changing which commands a module allows by default means moving a
 * name between its two arrays and adjusting both sizes.
 */
#include "shell/permissions/core_modules.h"

#include <array>
#include <string>

namespace shell {
namespace {

// Each module lists its default commands first, then the rest.
struct CoreModule {
  // The module's name, joined to the core key to form its manifest key.
  std::string_view name;
  // Commands named in the module's default set.
  std::span<const std::string_view> defaults;
  // Commands the module has beyond its defaults; empty for most modules.
  std::span<const std::string_view> others;
};

// Each size is written by hand: fewer names than the size leave empty names at the end of the
// array, more fail to compile.
constexpr std::array<std::string_view, 8> app_defaults = {
    "version", "name", "identifier", "shell_version", "bundle_kind", "default_window_icon", "data_store_ids",
    "locale",
};
constexpr std::array<std::string_view, 8> app_others = {
    "show", "hide", "exit", "restart", "set_theme", "set_dock_visible", "remove_data_store",
    "set_activation_policy",
};

// Modules like this one have no other commands and pass `{}` as their second span.
constexpr std::array<std::string_view, 4> event_defaults = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::array<std::string_view, 5> image_defaults = {"from_bytes", "from_path", "from_rgba", "rgba", "size"};

constexpr std::array<std::string_view, 22> menu_defaults = {
    "create_default", "create", "append", "prepend", "insert", "remove", "remove_at", "get", "items", "popup",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "is_checked", "set_checked", "set_icon", "set_as_windows_submenu", "set_as_help_submenu",
};

constexpr std::array<std::string_view, 8> path_defaults = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};

constexpr std::array<std::string_view, 1> resources_defaults = {"close"};

constexpr std::array<std::string_view, 12> tray_defaults = {
    "create", "find", "remove", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible", "set_temp_dir",
    "set_icon_as_template", "set_menu_on_left_click", "rect",
};

constexpr std::array<std::string_view, 4> webview_defaults = {"list", "position", "size", "is_visible"};
constexpr std::array<std::string_view, 14> webview_others = {
    "create", "close", "navigate", "reload", "set_position", "set_size", "set_focus", "set_zoom",
    "set_background_color", "hide", "show", "reparent", "clear_browsing_data", "print",
};

// Read-only queries and the maximize toggle of the title bar; nothing that changes the window.
constexpr std::array<std::string_view, 28> window_defaults = {
    "list", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size", "is_fullscreen",
    "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable", "is_maximizable",
    "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor",
    "monitor_from_point", "available_monitors", "cursor_position", "theme", "is_always_on_top",
    "is_on_all_workspaces", "size_constraints", "internal_toggle_maximize",
};
// The commands that change a window, none of which are in its default set.
constexpr std::array<std::string_view, 51> window_others = {
    "create", "close", "destroy", "hide", "show", "center", "request_user_attention", "set_resizable",
    "set_maximizable", "set_minimizable", "set_closable", "set_title", "maximize", "unmaximize", "toggle_maximize",
    "minimize", "unminimize", "set_decorations", "set_shadow", "set_effects", "set_always_on_top",
    "set_always_on_bottom", "set_visible_on_all_workspaces", "set_content_protected", "set_size", "set_min_size",
    "set_max_size", "set_size_constraints", "set_position", "set_fullscreen", "set_simple_fullscreen", "set_focus",
    "set_focusable", "set_enabled", "set_skip_taskbar", "set_cursor_grab", "set_cursor_visible", "set_cursor_icon",
    "set_cursor_position", "set_ignore_cursor_events", "start_dragging", "start_resize_dragging",
    "set_progress_bar", "set_badge_count", "set_badge_label", "set_overlay_icon", "set_icon", "set_title_bar_style",
    "set_theme", "set_background_color", "set_parent",
};

// Ascending by manifest key.
constexpr std::array<CoreModule, 9> modules = {{
    {"app", app_defaults, app_others},
    {"event", event_defaults, {}},
    {"image", image_defaults, {}},
    {"menu", menu_defaults, {}},
    {"path", path_defaults, {}},
    {"resources", resources_defaults, {}},
    {"tray", tray_defaults, {}},
    {"webview", webview_defaults, webview_others},
    {"window", window_defaults, window_others},
}};

// The order in which the core default set names the modules' sets.
constexpr std::array<std::string_view, 9> core_default_order = {
    "path", "event", "window", "webview", "app", "image", "resources", "menu", "tray",
};

// For module "window" this is `core_manifest_key` followed by ":window".
std::string module_key(std::string_view module) { return std::string(core_manifest_key) + ":" + std::string(module); }

PermissionManifest core_manifest() {
  // The set named `default_set_name` carries no permissions of its own, only references to the
  // modules' default sets.
  PermissionSet set{.identifier = std::string(default_set_name), .description = {}, .permissions = {}};
  // Nine references, in `core_default_order` rather than the alphabetical order of `modules`.
  for (auto module : core_default_order) set.permissions.push_back(default_set_reference(module_key(module)));
  return PermissionManifest{
      .default_set = std::move(set), .global_scope_schema = {}, .permissions = {}, .permission_sets = {}};
}

PermissionManifest module_manifest(const CoreModule& module) {
  // Defaults come first in the command list, then the others appended after them.
  std::vector<std::string_view> commands(module.defaults.begin(), module.defaults.end());
  commands.insert(commands.end(), module.others.begin(), module.others.end());
  return make_command_manifest(commands, module.defaults);
}

}  // namespace

// Ten manifests in all: the core one, then the nine modules in the order of `modules`.
std::vector<KeyedManifest> core_manifests() {
  std::vector<KeyedManifest> manifests;
  manifests.push_back({std::string(core_manifest_key), core_manifest()});
  for (const auto& module : modules) manifests.push_back({module_key(module.name), module_manifest(module)});
  return manifests;
}

}  // namespace shell
