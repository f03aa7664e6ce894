/*
 * Plain configuration records holding the shell's defaults, filled from the application's
 * configuration and read when building and running.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// The window record; unset keys keep the shell's defaults.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // a path inside the embedded assets
  std::string title;
  // Any window record that sets no size gets 800 by 600.
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  std::optional<int> max_width;
  std::optional<int> max_height;
  bool center = false;
  bool create = true;
  bool resizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  std::optional<std::string> user_agent;
};

struct SecurityConfig {
  std::optional<std::string> csp;
};

struct BuildConfig {
  std::string frontend_dist;
};

struct BundleConfig {
  std::vector<std::string> icons;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  // Empty by default; the WindowConfig defaults apply to each listed entry.
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  // On by default; when set, building must locate the page bridge folder or it fails.
  bool global_page_object = true;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, nlohmann::json> plugins;
};

}  // namespace shell
