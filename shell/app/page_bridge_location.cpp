/*
 * Finds the folder that holds the web process's page-bridge module. It proves the module usable by
 * loading it once in this process and checking its exported protocol and entry point.
 */
#include "shell/app/page_bridge_location.h"

#include <dlfcn.h>

#include <string_view>

#include "shell/base/executable.h"
#include "shell/bridge/bridge_protocol.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModuleName = "page-bridge.so";

Error cannot_load(const fs::path& module, std::string_view reason) {
  return Error{"the page bridge cannot be loaded from " + module.string() + ": " + std::string(reason)};
}

}  // namespace

std::expected<fs::path, Error> page_bridge_folder() {
  auto executable = running_executable();
  if (!executable) return std::unexpected(executable.error());
  // The two parent_path steps go from the executable to its folder and then to the folder above
  // that.
  fs::path folder = (executable->parent_path().parent_path() / "lib" / "vantoma").lexically_normal();
  fs::path module = folder / kModuleName;

  // Loading it here once shows that the web process can load it too.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    return std::unexpected(cannot_load(module, reason ? reason : "unknown error"));
  }
  using ProtocolFunction = const char* (*)();
  auto protocol = reinterpret_cast<ProtocolFunction>(dlsym(handle, "vantoma_page_bridge_protocol"));
  // protocol() is called while the module is still open, because the string it returns lives in
  // the module; dlclose comes only after the comparison.
  const bool usable = protocol && std::string_view(protocol()) == kBridgeProtocol &&
                      dlsym(handle, "webkit_web_extension_initialize_with_user_data") != nullptr;
  dlclose(handle);
  if (!usable) return std::unexpected(cannot_load(module, std::string("it does not speak ") + kBridgeProtocol));
  return folder;
}

}  // namespace shell
