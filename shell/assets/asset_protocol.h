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
// Whether `url` names the scheme at all, whatever its host.
[[nodiscard]] bool uses_asset_scheme(std::string_view url);

// The URL of an asset path such as "index.html".
[[nodiscard]] std::string asset_url(std::string_view path);

// One response of the asset protocol.
struct ServedAsset {
  std::string body;
  std::string_view type;                                // the MIME type
  std::optional<std::string> content_security_policy;  // the header, for HTML pages under a policy
};

// What the asset protocol answers for `path`; nothing for an unknown path or a page whose
// serving fails. HTML pages get `policy` completed with hashes and fresh nonces when it is set.
[[nodiscard]] std::optional<ServedAsset> serve_asset(const AssetTable& assets, const std::optional<std::string>& policy,
                                                     std::string_view path);

// Serves `assets` to every web view of `context`, as `serve_asset` says.
void register_asset_protocol(WebKitWebContext* context, const AssetTable& assets,
                             std::optional<std::string> policy);

}  // namespace shell
