// The program's start-up with one step made to fail, with the launcher page's script hash
// replaced, with a test page of the tests' own as the local page, or with the window opening a
// page that is not there, so that tests can watch what the real start-up does then.
#include <brotli/encode.h>
#include <glib.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/application_context.h"
#include "shell/assets/asset_table.h"
#include "src/fatal.h"
#include "src/run.h"

namespace {

// The same page, served with a policy that names another script's hash.
std::expected<shell::AppContext, shell::Error> with_wrong_hash(shell::AssetTable assets) {
  shell::AssetTable::AssetMap stored(assets.begin(), assets.end());
  shell::AssetTable::HashMap hashes;
  hashes["/index.html"] = {{shell::CspHash::Kind::script, "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"}};
  return vantoma::build_application_context(shell::AssetTable(std::move(stored), {}, std::move(hashes)));
}

// The page in `file` as the asset table keeps it: one Brotli stream. Lives as long as the process.
shell::AssetTable::StoredBytes compressed_page(const char* file) {
  gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(file, &text, &size, nullptr)) vantoma::fatal_error("cannot read the test page");
  // Held by a static, so that the leak check at the end sees it held.
  static std::vector<std::uint8_t> stored;
  stored.resize(BrotliEncoderMaxCompressedSize(size));
  std::size_t stored_size = stored.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, size,
                        reinterpret_cast<const std::uint8_t*>(text), &stored_size, stored.data());
  stored.resize(stored_size);
  g_free(text);
  return stored;
}

// The test page served as the local page, without a content security policy.
std::expected<shell::AppContext, shell::Error> with_local_page(shell::AssetTable::StoredBytes page) {
  auto context = vantoma::build_application_context(shell::AssetTable({{"/index.html", page}}, {}, {}));
  if (context) context->config.security.csp.reset();
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  vantoma::name_this_thread("main");
  std::string_view mode = argc > 1 ? argv[1] : "";
  vantoma::StartupSeams seams;
  if (mode == "thread-fails") {
    seams.create_thread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; };
  } else if (mode == "context-fails") {
    seams.build_context = [](shell::AssetTable) -> std::expected<shell::AppContext, shell::Error> {
      return std::unexpected(shell::Error{"the permission table could not be built"});
    };
  } else if (mode == "exhaust-memory") {
    // Far more than any machine has; the allocation fails at once. The function is called by
    // name because a new-expression may be optimised away.
    ::operator delete(::operator new(std::size_t{1} << 62));
  } else if (mode == "wrong-hash") {
    seams.build_context = with_wrong_hash;
  } else if (mode == "local-page" && argc > 2) {
    seams.build_context = [page = compressed_page(argv[2])](shell::AssetTable) { return with_local_page(page); };
  } else if (mode == "missing-page" && argc > 2) {
    seams.build_context = [path = std::string(argv[2])](shell::AssetTable assets) {
      auto context = vantoma::build_application_context(std::move(assets));
      if (context) context->config.windows.front().url = path;
      return context;
    };
  }
  vantoma::run(seams);
}
