/*
 * Checks the launcher's embedded asset table and icons against the files in the source tree. The
 * tests read index.html and the icon PNGs from the source folder and compare them with what
 * launcher_asset_table(), embedded_icons() and embedded_icon_png() give back. get() must hand back
 * the page text, while iterating the table yields the stored, smaller bytes. csp_hashes() lists
 * the common hashes first, then the asset's own. The one script hash the table holds is checked
 * against a hash the test computes itself with GLib. Tables built by hand check that bytes which
 * do not decompress cleanly give nothing.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "manifest/launcher_assets.h"
#include "shell/assets/asset_table.h"
#include "test_files.h"

namespace {

// Copies the bytes one for one into chars; no text encoding is applied.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<std::uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The test's own reading of the page: the text between "<script>" and "</script>",
// hashed with GLib.
std::string expected_script_hash(const std::string& page) {
  // Expects a page with a script element. Skipping to the first '>' after "<script" passes over
  // any attributes, so only the element's content is hashed.
  const std::size_t tag = page.find("<script");
  const std::size_t start = page.find('>', tag) + 1;
  const std::size_t end = page.find("</script>", start);
  // The script text is taken exactly as it stands, with no trimming of leading or trailing line
  // breaks.
  const std::string script = page.substr(start, end - start);
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256),
                                                             &g_checksum_free);
  g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(script.data()),
                    static_cast<gssize>(script.size()));
  // SHA-256 yields 32 bytes. g_checksum_get_digest reads `length` as the buffer size and writes
  // back the digest length.
  std::array<guint8, 32> digest{};
  gsize length = digest.size();
  g_checksum_get_digest(sum.get(), digest.data(), &length);
  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest.data(), length), &g_free);
  // 32 bytes encode to 44 base64 characters, one of them '=' padding. With "'sha256-" (8) and the
  // closing quote (1) that makes the 53 checked in IndexHtmlHasExactlyItsScriptHash.
  return "'sha256-" + std::string(base64.get()) + "'";
}

// Reads through assets_test::read_file, so a missing page throws instead of comparing against
// empty text.
std::string read_launcher_page() {
  return assets_test::read_file(assets_test::source_dir() / "launcher/index.html");
}

TEST(LauncherAssetTable, IndexHtmlDecompressesToTheLauncherPage) {
  const shell::AssetTable table = vantoma::launcher_asset_table();
  const auto page = table.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(as_text(*page), read_launcher_page());
}

TEST(LauncherAssetTable, OtherKeysGiveNothing) {
  const shell::AssetTable table = vantoma::launcher_asset_table();
  // Each key differs from "/index.html" only by a leading slash, case, trailing or doubled slash,
  // or a query string. All must miss, so lookup is byte-exact with no path normalization.
  for (const char* key : {"index.html", "/", "", "/index.htm", "/INDEX.HTML", "/index.html/",
                          "//index.html", "/index.html?x=1"}) {
    EXPECT_FALSE(table.get(key).has_value()) << key;
  }
}

TEST(LauncherAssetTable, HoldsOnlyTheLauncherPage) {
  const shell::AssetTable table = vantoma::launcher_asset_table();
  std::vector<std::string> keys;
  for (const auto& [key, stored] : table) {
    keys.push_back(key);
    // The stored entry must be smaller than the page, which shows iteration yields the compressed
    // bytes rather than the text get() returns.
    EXPECT_LT(stored.size(), read_launcher_page().size()) << "stored compressed";
  }
  EXPECT_EQ(keys, std::vector<std::string>{"/index.html"});
}

TEST(LauncherAssetTable, IndexHtmlHasExactlyItsScriptHash) {
  const shell::AssetTable table = vantoma::launcher_asset_table();
  const std::vector<shell::CspHash> hashes = table.csp_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].kind, shell::CspHash::Kind::script);
  EXPECT_EQ(hashes[0].source.size(), 53u);
  EXPECT_EQ(hashes[0].source, expected_script_hash(read_launcher_page()));

  // These keys must give nothing because the launcher table has no common hashes, only the page's
  // own.
  for (const char* key : {"index.html", "/", "/other.html"}) {
    EXPECT_TRUE(table.csp_hashes(key).empty()) << key;
  }
}

TEST(AssetTable, BytesThatDoNotDecompressGiveNothing) {
  const shell::AssetTable launcher = vantoma::launcher_asset_table();
  // The launcher's stored page serves as a known-good compressed stream to derive the bad variants
  // from.
  const auto stored = launcher.begin()->second;
  const std::vector<std::uint8_t> valid(stored.begin(), stored.end());
  // One byte cut off, or one zero byte added: get() must reject both, so a stream that ends early
  // or carries extra bytes counts as corrupt.
  const std::vector<std::uint8_t> truncated(valid.begin(), valid.end() - 1);
  std::vector<std::uint8_t> trailing = valid;
  trailing.push_back(0);
  const std::vector<std::uint8_t> garbage = as_bytes("<html>not brotli</html>");
  const std::vector<std::uint8_t> empty;

  // Constructor arguments in order: stored entries, hashes common to every key, and per-key
  // hashes.
  const shell::AssetTable table({{"/valid", valid},
                                 {"/truncated", truncated},
                                 {"/trailing", trailing},
                                 {"/garbage", garbage},
                                 {"/empty", empty}},
                                {}, {});
  EXPECT_TRUE(table.get("/valid").has_value());
  for (const char* key : {"/truncated", "/trailing", "/garbage", "/empty"}) {
    EXPECT_FALSE(table.get(key).has_value()) << key;
  }
}

TEST(AssetTable, CommonHashesComeBeforeTheAssetsOwn) {
  using Kind = shell::CspHash::Kind;
  // The common style hash applies even to "/b.html", which has neither stored bytes nor hashes of
  // its own.
  const shell::AssetTable table({}, {{Kind::style, "'sha256-common'"}},
                                {{"/a.html", {{Kind::script, "'sha256-a1'"}, {Kind::script, "'sha256-a2'"}}}});
  const auto sources = [](const std::vector<shell::CspHash>& hashes) {
    std::vector<std::string> out;
    for (const auto& hash : hashes) out.push_back(hash.source);
    return out;
  };
  EXPECT_EQ(sources(table.csp_hashes("/a.html")),
            (std::vector<std::string>{"'sha256-common'", "'sha256-a1'", "'sha256-a2'"}));
  EXPECT_EQ(sources(table.csp_hashes("/b.html")), std::vector<std::string>{"'sha256-common'"});
}

// The window icon and the package need all four; each is embedded as it is in icons/.
TEST(EmbeddedIcons, AreTheFourIconFilesOfTheSourceTree) {
  struct Expected {
    std::string_view name;
    std::uint32_t size;
  };
  const std::vector<Expected> expected{{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256},
                                       {"icon.png", 512}};
  const auto icons = vantoma::embedded_icons();
  ASSERT_EQ(icons.size(), expected.size());
  for (const Expected& want : expected) {
    SCOPED_TRACE(want.name);
    const auto path = assets_test::source_dir() / "icons" / want.name;
    // Checking that the source file exists first makes a renamed icon fail here, with its name in
    // the trace.
    ASSERT_TRUE(std::filesystem::exists(path));
    const auto icon = std::find_if(icons.begin(), icons.end(),
                                   [&](const vantoma::EmbeddedIcon& i) { return i.file_name == want.name; });
    ASSERT_NE(icon, icons.end());
    EXPECT_EQ(std::make_pair(icon->width, icon->height), std::make_pair(want.size, want.size));
    // The embedded PNG must match the source file byte for byte.
    EXPECT_EQ(std::string(icon->png.begin(), icon->png.end()), assets_test::read_file(path));
  }

  // embedded_icon_png is looked up by pixel size. 32 must give the same bytes as icons/32x32.png.
  const auto png_32 = vantoma::embedded_icon_png(32);
  ASSERT_TRUE(png_32.has_value());
  EXPECT_EQ(std::string(png_32->begin(), png_32->end()),
            assets_test::read_file(assets_test::source_dir() / "icons/32x32.png"));
}

}  // namespace
