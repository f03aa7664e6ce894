/*
 * Runs the built embed-assets tool, whose path comes from EMBED_ASSETS_TOOL, as a child process.
 * Each test writes a page into a fresh temporary folder and checks either the generated source or
 * the failure status and standard error. The fixture page has a script whose hash was computed
 * once outside the program. The tests check that the tool hashes the exact script text, reads CRLF
 * line ends as LF, and reacts to a single added space. They also check that pages without exactly
 * one plain inline script are refused. Further tests cover PNG icons embedded with their size,
 * other files being refused, and that no output file is left after any failure.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Made once with:
//   printf '\n  const endLike = "</scripts>";\n  document.querySelector("p").textContent = endLike;\n' |
//     openssl dgst -sha256 -binary | base64
constexpr std::string_view fixture_hash = "'sha256-NpZcqEnV7OfrLxFGLGfJD4vi+D7ueMmkOK+cifg+18A='";

// exit_status is -1 when the tool could not be spawned or did not exit normally; error_output is
// its standard error.
struct ToolRun {
  int exit_status;
  std::string error_output;
};

class EmbedAssetsTool : public ::testing::Test {
 protected:
  // g_dir_make_tmp replaces XXXXXX with a unique name and creates the folder. If it fails, the
  // ASSERT ends SetUp with work_ still empty, so TearDown removes nothing.
  void SetUp() override {
    GError* error = nullptr;
    gchar* dir = g_dir_make_tmp("embed_assets_XXXXXX", &error);
    ASSERT_NE(dir, nullptr) << error->message;
    work_ = dir;
    g_free(dir);
  }
  void TearDown() override {
    if (!work_.empty()) fs::remove_all(work_);
  }

  ToolRun run(const std::vector<std::string>& args) {
    // g_spawn_sync takes a null-terminated argv whose first element is the program path; no search
    // path is used, so EMBED_ASSETS_TOOL must be a full path.
    std::vector<gchar*> argv{const_cast<gchar*>(EMBED_ASSETS_TOOL)};
    for (const std::string& arg : args) argv.push_back(const_cast<gchar*>(arg.c_str()));
    argv.push_back(nullptr);
    gchar* standard_error = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    // Standard output goes to /dev/null and only standard error is captured. The wait status is
    // decoded below with WIFEXITED and WEXITSTATUS.
    const gboolean spawned =
        g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                     nullptr, nullptr, &standard_error, &wait_status, &error);
    if (!spawned) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return {-1, ""};
    }
    // A tool killed by a signal reports -1, which no test accepts as success.
    ToolRun result{WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1, standard_error};
    g_free(standard_error);
    return result;
  }

  // Runs the tool on a page; the generated source, or the failure.
  ToolRun embed(const std::string& page, const std::vector<std::string>& extra = {}) {
    // Every call overwrites the same index.html and writes to the same output path, so consecutive
    // runs in one test reuse both files.
    assets_test::write_file(work_ / "index.html", page);
    std::vector<std::string> args{"--page", (work_ / "index.html").string(), "--output",
                                  output().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }

  // The output path is fixed, so a test can check that a failed run left no generated file behind.
  fs::path output() const { return work_ / "generated.cpp"; }
  fs::path work_;
};

TEST_F(EmbedAssetsTool, HashesTheExactScriptTextWithItsLineBreaks) {
  const std::string page = assets_test::read_file(fs::path(VANTOMA_ASSETS_FIXTURES) / "hash_fixture.html");
  const ToolRun result = embed(page);
  ASSERT_EQ(result.exit_status, 0) << result.error_output;
  const std::string generated = assets_test::read_file(output());
  // The generated source must contain the hash as a quoted return value. On failure the message
  // shows the generated code from the hash function's name onward.
  EXPECT_NE(generated.find("return \"" + std::string(fixture_hash) + "\";"), std::string::npos)
      << generated.substr(generated.find("launcher_page_script_hash"));
}

TEST_F(EmbedAssetsTool, HashesCrLfLineEndsAsTheBrowserReadsThem) {
  std::string page = assets_test::read_file(fs::path(VANTOMA_ASSETS_FIXTURES) / "hash_fixture.html");
  // Inserting '\r' at a '\n' shifts the '\n' one place right, so stepping by 2 moves past the
  // pair. For "a\nb": at 1 the text becomes "a\r\nb", and the search resumes at 3. The expected
  // hash is unchanged, so the tool must hash LF line ends.
  for (std::size_t at = 0; (at = page.find('\n', at)) != std::string::npos; at += 2) {
    page.insert(at, 1, '\r');
  }
  const ToolRun result = embed(page);
  ASSERT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_NE(assets_test::read_file(output()).find(std::string(fixture_hash)), std::string::npos);
}

TEST_F(EmbedAssetsTool, ChangingTheScriptsWhiteSpaceChangesTheHash) {
  std::string page = assets_test::read_file(fs::path(VANTOMA_ASSETS_FIXTURES) / "hash_fixture.html");
  // A space before the end tag belongs to the script text. The known hash must vanish, while some
  // sha256 hash must still be generated.
  page.insert(page.find("</SCRIPT"), " ");
  const ToolRun result = embed(page);
  ASSERT_EQ(result.exit_status, 0) << result.error_output;
  const std::string generated = assets_test::read_file(output());
  EXPECT_EQ(generated.find(std::string(fixture_hash)), std::string::npos);
  EXPECT_NE(generated.find("'sha256-"), std::string::npos);
}

TEST_F(EmbedAssetsTool, RejectsPagesWithoutExactlyOneInlineScript) {
  struct Case {
    const char* page;
    const char* message;
  };
  // Each case pairs a page with the message the tool must print. A script inside a comment does
  // not count, one inside svg does, an unquoted upper-case SRC still counts, and a missing end tag
  // and an unclosed start tag are told apart.
  const Case cases[] = {
      {"<html><body><p>no script</p></body></html>", "no inline script"},
      {"<!-- <script>x()</script> --><p>only a comment</p>", "no inline script"},
      {"<script>a()</script><script>b()</script>", "has 2 script elements"},
      {"<svg><script>a()</script></svg><script>b()</script>", "has 2 script elements"},
      {"<script src=\"app.js\"></script>", "src attribute"},
      {"<script type=module SRC=app.js></script>", "src attribute"},
      {"<script nonce=\"{{VANTOMA_STYLE_NONCE}}\">a()</script>", "nonce attribute"},
      {"<script>a()", "no end tag"},
      {"<p>text<script", "not closed"},
  };
  for (const Case& c : cases) {
    const ToolRun result = embed(c.page);
    EXPECT_NE(result.exit_status, 0) << c.page;
    EXPECT_NE(result.error_output.find(c.message), std::string::npos)
        << c.page << " -> " << result.error_output;
    // Every refused page must leave no output file, not even a partial one.
    EXPECT_FALSE(fs::exists(output())) << c.page;
  }
}

TEST_F(EmbedAssetsTool, EmbedsPngIconsWithTheirSizeAndRefusesOtherFiles) {
  // The signature and the start of the IHDR chunk: 48 by 40 pixels.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x30\0\0\0\x28\x08\x06\0\0\0", 29);
  assets_test::write_file(work_ / "32x32.png", png);
  assets_test::write_file(work_ / "icon.ico", std::string("\0\0\1\0\1\0", 6));
  const std::string page = "<script>a()</script>";

  // The generated icon entry holds the file name, width and height, and the variable the bytes
  // were placed in (icon_0 for the first icon).
  const ToolRun good = embed(page, {"--icon", (work_ / "32x32.png").string()});
  ASSERT_EQ(good.exit_status, 0) << good.error_output;
  EXPECT_NE(assets_test::read_file(output()).find("{\"32x32.png\", 48, 40, icon_0}"),
            std::string::npos);

  // Removed so that the absence check after the refused icon proves the failing run wrote nothing.
  fs::remove(output());
  const ToolRun bad = embed(page, {"--icon", (work_ / "icon.ico").string()});
  EXPECT_NE(bad.exit_status, 0);
  EXPECT_NE(bad.error_output.find("is not a PNG image"), std::string::npos) << bad.error_output;
  EXPECT_FALSE(fs::exists(output()));
}

}  // namespace
