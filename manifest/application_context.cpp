/*
 * Gathers the AppContext the shell is built from, using compiled-in pieces and the caller's
 * assets. Package information comes from the version constant, parsed as a SemVer. The default
 * window icon is the embedded 32-pixel PNG, decoded through GdkPixbuf into tightly packed RGBA
 * rows. The permission authority joins the manifest table with the fixed grant, and the autostart
 * page script is the only page script. A bad version or a failed grant ends the build with an
 * error; a missing or undecodable icon only leaves the icon absent.
 */
#include "manifest/application_context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "manifest/application_config.h"
#include "manifest/grant.h"
#include "manifest/launcher_assets.h"
#include "manifest/permissions.h"
#include "plugins/autostart/autostart.h"
#include "shell/base/semver.h"

namespace vantoma {

std::optional<shell::Image> decode_png(std::span<const std::uint8_t> png) {
  // With no destroy function the stream borrows the span's bytes; it is released right after
  // decoding, so the bytes need only outlive this call.
  GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
  GdkPixbuf* decoded = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  if (!decoded) return std::nullopt;
  // Pixbufs without alpha gain a fourth channel so that every row below copies width*4 bytes; the
  // extra reference on the alpha branch balances the unref of decoded.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(decoded) ? g_object_ref(decoded) : gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  g_object_unref(decoded);
  if (!rgba) return std::nullopt;
  shell::Image image;
  image.width = gdk_pixbuf_get_width(rgba);
  image.height = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  image.rgba.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  // Copying row by row drops any padding the rowstride adds: a 3-pixel row contributes 12 bytes
  // even where the stride is larger.
  for (int row = 0; row < image.height; ++row) {
    const guint8* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    image.rgba.insert(image.rgba.end(), line, line + static_cast<std::ptrdiff_t>(image.width) * 4);
  }
  g_object_unref(rgba);
  return image;
}

std::optional<shell::Image> load_default_window_icon() {
  // Linux reports no large-icon size; 32 pixels stands for it.
  auto png = embedded_icon_png(32);
  if (!png) return std::nullopt;
  return decode_png(*png);
}

std::expected<shell::AppContext, shell::Error> build_application_context(shell::AssetTable assets) {
  shell::AppConfig config = build_application_config();
  std::optional<shell::Image> icon = load_default_window_icon();

  // A version constant that does not parse fails the whole context, with the constant named in the
  // message.
  auto version = shell::SemVer::parse(kVersion);
  if (!version) return std::unexpected(shell::Error{"version " + std::string(kVersion) + ": " + version.error().text});
  shell::PackageInfo package{kProductName, *version, "", kDescription, kPackageName};

  shell::PermissionTable manifests = build_permission_table();
  // The grant is built before the authority, and its error is returned unchanged.
  auto grant = build_fixed_grant();
  if (!grant) return std::unexpected(grant.error());
  shell::PermissionAuthority authority = shell::build_permission_authority(std::move(manifests), std::move(*grant));

  return shell::AppContext{
      .config = std::move(config),
      .package_info = std::move(package),
      .default_window_icon = std::move(icon),
      .authority = std::move(authority),
      .assets = std::move(assets),
      .page_scripts = {std::string(plugins::AutostartPlugin::page_script())},
  };
}

}  // namespace vantoma
