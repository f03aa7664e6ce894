#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell {

// A named set of permissions for some windows and pages, resolved against the manifests.
struct Capability {
  std::string identifier;
  std::string description;
  std::optional<std::vector<std::string>> remote_urls;  // URL pattern texts; absent means none
  bool local = true;                                     // applies to the application's own pages
  std::vector<std::string> windows;                      // window label patterns
  std::vector<std::string> webviews;                     // web-view label patterns
  std::vector<std::string> permissions;                  // permission or set identifiers
  std::optional<std::vector<std::string>> platforms;     // absent means every platform
};

}  // namespace shell
