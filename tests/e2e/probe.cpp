// The program's start-up with one step made to fail, or with the launcher page's script hash
// replaced, so that tests can watch what the real start-up does then.
#include <cerrno>
#include <string_view>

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
  }
  vantoma::run(seams);
}
