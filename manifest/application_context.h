#pragma once

#include <expected>
#include <optional>
#include <span>

#include "shell/app/app_context.h"
#include "shell/assets/asset_table.h"
#include "shell/base/error.h"
#include "shell/base/image.h"

namespace vantoma {

inline constexpr char kDescription[] = "Vantoma für Windows – Verwaltung und Player";
inline constexpr char kPackageName[] = "vantoma-desktop";

// The RGBA pixels of a PNG image; nothing when it does not decode.
[[nodiscard]] std::optional<shell::Image> decode_png(std::span<const std::uint8_t> png);

// The default window icon: the embedded 32-pixel image, absent when it cannot be loaded.
[[nodiscard]] std::optional<shell::Image> load_default_window_icon();

// Builds everything the shell needs from the program: configuration, package information,
// icon, permission authority, assets and page scripts.
[[nodiscard]] std::expected<shell::AppContext, shell::Error> build_application_context(shell::AssetTable assets);

}  // namespace vantoma
