#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/base/error.h"
#include "shell/permissions/access_denied.h"
#include "shell/permissions/capability.h"
#include "shell/permissions/glob_pattern.h"
#include "shell/permissions/permission_manifest.h"
#include "url/url_pattern.h"

namespace shell {

// A grant for the application's own pages.
struct LocalContext {};

// A grant for remote pages whose URL the pattern matches.
struct RemoteContext {
  std::string source;
  url::UrlPattern pattern;
};

using ExecutionContext = std::variant<LocalContext, RemoteContext>;

// Who may call one command: the pages of a context, in windows or web views whose labels match.
struct GrantEntry {
  ExecutionContext context;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scope;  // into the command scopes
};

// Command key -> entries, in the order they were added.
using ResolvedCommands = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

struct ResolvedScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

using CommandScopes = std::map<std::uint64_t, ResolvedScope>;
using GlobalScopes = std::map<std::string, ResolvedScope, std::less<>>;

// What one or more capabilities grant, resolved against the manifests.
struct ResolvedGrant {
  ResolvedCommands allowed;
  ResolvedCommands denied;
  CommandScopes command_scopes;
  GlobalScopes global_scopes;
  // While set, the application's own commands pass the check like every plugin command.
  bool app_permissions_present = false;
};

struct PermissionAuthority {
  PermissionTable manifests;  // kept to resolve capabilities added later
  ResolvedCommands allowed;
  ResolvedCommands denied;
  CommandScopes command_scopes;
  GlobalScopes global_scopes;
  bool app_permissions_present = false;
};

// Where the calling page came from. The caller decides: local exactly when our asset protocol
// served the page; every other page is remote with its full URL.
struct LocalOrigin {};
struct RemoteOrigin {
  std::string url;
};
using PageOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// How the keys of core module and plugin commands begin.
inline constexpr std::string_view plugin_key_prefix = "plugin:";

// The key a command is granted under: the plain name for the application's own commands,
// "plugin:<module>|<command>" for core modules ("core:<module>") and plugins.
[[nodiscard]] std::string command_key(std::string_view manifest_key, std::string_view command);

// Store the entries under the key; hand back what the key held before, if anything.
[[nodiscard]] std::optional<std::vector<GrantEntry>> insert_resolved_command(ResolvedCommands& commands,
                                                                             std::string key,
                                                                             std::vector<GrantEntry> entries);

// Fails with a text when a permission or set is unknown, or a pattern does not compile.
[[nodiscard]] std::expected<ResolvedGrant, Error> resolve_capability(const PermissionTable& manifests,
                                                                     const Capability& capability);

[[nodiscard]] PermissionAuthority build_permission_authority(PermissionTable manifests, ResolvedGrant grant);

// Appends the capability's entries; on failure the authority is left as it was.
[[nodiscard]] std::expected<void, Error> add_runtime_capability(PermissionAuthority& authority,
                                                                const Capability& capability);

// The entries that allow the call, or nothing when it is refused.
[[nodiscard]] std::optional<std::vector<GrantEntry>> check_command_access(const PermissionAuthority& authority,
                                                                          std::string_view command_key,
                                                                          std::string_view window_label,
                                                                          std::string_view webview_label,
                                                                          const PageOrigin& origin);

// The authority behind its one lock, as the running application holds it.
class SharedAuthority {
 public:
  explicit SharedAuthority(PermissionAuthority authority) : authority_(std::move(authority)) {}

  // Holds the lock for the whole resolution and merge.
  [[nodiscard]] std::expected<void, Error> add_capability(const Capability& capability);
  // Counts the changes, so that a caller can tell whether an answer it kept still holds.
  [[nodiscard]] std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

  // How long a command key can be that some grant could ever allow, now or after capabilities
  // are added; nothing while the application's own commands pass unchecked from local pages.
  [[nodiscard]] std::optional<std::size_t> longest_allowable_key();

  // The matching entries, or the rejection text; no handler may run on a rejection.
  [[nodiscard]] std::expected<std::vector<GrantEntry>, std::string> authorize(std::string_view command_key,
                                                                              std::string_view window_label,
                                                                              std::string_view webview_label,
                                                                              const PageOrigin& origin);

 private:
  std::mutex mutex_;
  PermissionAuthority authority_;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace shell
