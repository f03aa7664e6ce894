#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/app/config.h"
#include "shell/assets/asset_table.h"
#include "shell/base/image.h"
#include "shell/base/package_info.h"
#include "shell/permissions/permission_authority.h"

namespace shell {

// Everything the program hands the shell to build the application from.
struct AppContext {
  AppConfig config;
  PackageInfo package_info;
  std::optional<Image> default_window_icon;
  PermissionAuthority authority;
  AssetTable assets;
  std::vector<std::string> page_scripts;  // run in list order in every page
};

}  // namespace shell
