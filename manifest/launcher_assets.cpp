/*
 * Exposes the data that the build generates from launcher/ and icons/. The AssetTable holds the
 * launcher page as Brotli bytes under "/index.html", paired with its script hash for the content
 * security policy. The icon lookups scan the embedded icon list in its build order.
 */
#include "manifest/launcher_assets.h"

#include <string>
#include <vector>

namespace vantoma {

namespace embedded {
// Defined in the source that embed_assets generates from launcher/ and icons/.
std::span<const std::uint8_t> launcher_page_brotli();
std::string_view launcher_page_script_hash();
std::span<const EmbeddedIcon> icons();
}  // namespace embedded

shell::AssetTable launcher_asset_table() {
  constexpr std::string_view key = "/index.html";
  // The table's asset and hash maps must use the same key so that the page is served with its own
  // hash.
  shell::AssetTable::AssetMap assets{{std::string(key), embedded::launcher_page_brotli()}};
  shell::AssetTable::HashMap hashes{
      {std::string(key),
       {shell::CspHash{shell::CspHash::Kind::script,
                       std::string(embedded::launcher_page_script_hash())}}}};
  return shell::AssetTable(std::move(assets), {}, std::move(hashes));
}

std::span<const EmbeddedIcon> embedded_icons() { return embedded::icons(); }

std::optional<std::span<const std::uint8_t>> embedded_icon_png(std::uint32_t size) {
  for (const EmbeddedIcon& icon : embedded::icons()) {
    // The first icon whose width and height both equal size wins; a non-square icon never matches,
    // and an empty list gives nullopt.
    if (icon.width == size && icon.height == size) return icon.png;
  }
  return std::nullopt;
}

}  // namespace vantoma
