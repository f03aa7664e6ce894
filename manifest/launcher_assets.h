#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "shell/assets/asset_table.h"

namespace vantoma {

// The program's embedded assets: the launcher page "/index.html" with its script hash.
[[nodiscard]] shell::AssetTable launcher_asset_table();

// One PNG image from icons/, as found at build time.
struct EmbeddedIcon {
  std::string_view file_name;
  std::uint32_t width;
  std::uint32_t height;
  std::span<const std::uint8_t> png;
};

// The icons present at build time, in the bundle's order; empty when there were none.
[[nodiscard]] std::span<const EmbeddedIcon> embedded_icons();

// The PNG bytes of the square icon of that size, if one was embedded.
[[nodiscard]] std::optional<std::span<const std::uint8_t>> embedded_icon_png(std::uint32_t size);

}  // namespace vantoma
