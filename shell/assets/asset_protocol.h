#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/assets/asset_table.h"

namespace shell {

// The scheme the embedded assets are served under: "vantoma://localhost/index.html".
inline constexpr std::string_view kAssetScheme = "vantoma";
inline constexpr std::string_view kAssetOrigin = "vantoma://localhost";

// Pages served from it are the application's own, local pages.
[[nodiscard]] bool is_asset_url(std::string_view url);

// The URL of an asset path such as "index.html".
[[nodiscard]] std::string asset_url(std::string_view path);

// Serves `assets` to every web view of `context`; HTML pages get their policy completed
// with hashes and fresh nonces when `policy` is set.
void register_asset_protocol(WebKitWebContext* context, const AssetTable& assets,
                             std::optional<std::string> policy);

}  // namespace shell
