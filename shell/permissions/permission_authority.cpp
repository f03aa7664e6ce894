/*
 * Turns capabilities into per-command grant lists and decides whether a call may run.
 * resolve_capability expands each permission reference through sets and default sets against the
 * manifest table. It then files one GrantEntry per execution context under each allowed or denied
 * command key. build_permission_authority moves a grant into a PermissionAuthority, and
 * add_runtime_capability appends later grants to it. check_command_access looks at denials before
 * allowances. SharedAuthority wraps all this behind one mutex, with a generation counter that is
 * bumped after each successful addition.
 */
#include "shell/permissions/permission_authority.h"

#include <algorithm>
#include <utility>

#include "shell/permissions/core_modules.h"

namespace shell {
namespace {

constexpr std::string_view this_platform = "linux";
// Sets naming sets deeper than this can only be a cycle.
constexpr int max_set_depth = 16;

// manifest_key views a key stored in the PermissionTable, and permission points into that table,
// so both hold only while the table is unchanged.
struct ResolvedPermission {
  std::string_view manifest_key;
  const Permission* permission;
};

// Absent platforms apply everywhere; otherwise the list must contain exactly "linux".
bool applies_here(const std::optional<std::vector<std::string>>& platforms) {
  return !platforms || std::ranges::find(*platforms, this_platform) != platforms->end();
}

std::expected<void, Error> expand_reference(const PermissionTable& manifests, std::string_view home_key,
                                            std::string_view reference, int depth,
                                            std::vector<ResolvedPermission>& out);

std::expected<void, Error> expand_set(const PermissionTable& manifests, std::string_view manifest_key,
                                      const PermissionSet& set, int depth, std::vector<ResolvedPermission>& out) {
  // The depth is checked before expanding, so a cycle such as set A naming B naming A ends in an
  // error instead of endless recursion.
  if (depth > max_set_depth) {
    return std::unexpected(
        Error{"permission set " + std::string(manifest_key) + ":" + set.identifier + " nests too deep"});
  }
  for (const auto& member : set.permissions) {
    if (auto expanded = expand_reference(manifests, manifest_key, member, depth + 1, out); !expanded) {
      return expanded;
    }
  }
  return {};
}

// "<manifest key>:<name>" names a permission or set of that manifest; a plain name one of
// the home manifest: the application's own for a capability, the set's own for a member.
std::expected<void, Error> expand_reference(const PermissionTable& manifests, std::string_view home_key,
                                            std::string_view reference, int depth,
                                            std::vector<ResolvedPermission>& out) {
  // rfind splits at the last colon: "core:window:allow-x" gives the manifest "core:window" and the
  // name "allow-x", while a name without a colon uses home_key.
  auto colon = reference.rfind(':');
  auto manifest_key = colon == std::string_view::npos ? home_key : reference.substr(0, colon);
  auto name = colon == std::string_view::npos ? reference : reference.substr(colon + 1);
  auto not_found = [&] { return std::unexpected(Error{"permission " + std::string(reference) + " not found"}); };

  auto manifest = manifests.find(manifest_key);
  if (manifest == manifests.end()) return not_found();
  // key comes from the table, so it outlives reference; it is also passed on as the home manifest,
  // so plain member names resolve inside the manifest that holds the set.
  const auto& [key, content] = *manifest;
  // "default" is tested first, so a set or permission named "default" is never reached by this
  // name; after that, sets take precedence over permissions of the same name.
  if (name == default_set_name) {
    if (!content.default_set) return not_found();
    return expand_set(manifests, key, *content.default_set, depth, out);
  }
  if (auto set = content.permission_sets.find(name); set != content.permission_sets.end()) {
    return expand_set(manifests, key, set->second, depth, out);
  }
  if (auto permission = content.permissions.find(name); permission != content.permissions.end()) {
    out.push_back({key, &permission->second});
    return {};
  }
  return not_found();
}

// The first pattern that fails aborts the whole list; an empty label list gives no patterns, which
// match no label.
std::expected<std::vector<GlobPattern>, Error> compile_labels(const std::vector<std::string>& labels) {
  std::vector<GlobPattern> patterns;
  for (const auto& label : labels) {
    auto pattern = compile_glob_pattern(label);
    if (!pattern) return std::unexpected(pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// The local flag adds one LocalContext, and each remote URL adds one RemoteContext; with neither,
// the commands still get keys, but those keys hold no entries and grant nothing.
std::expected<std::vector<ExecutionContext>, Error> execution_contexts(const Capability& capability) {
  std::vector<ExecutionContext> contexts;
  if (capability.local) contexts.emplace_back(LocalContext{});
  for (const auto& text : capability.remote_urls.value_or(std::vector<std::string>{})) {
    auto pattern = url::compile_remote_pattern(text);
    if (!pattern) {
      return std::unexpected(Error{"invalid remote URL pattern \"" + text + "\": " + pattern.error().text});
    }
    contexts.emplace_back(RemoteContext{text, std::move(*pattern)});
  }
  return contexts;
}

// Entries are appended after any the key already held, and keys not yet present are created.
void append_entries(ResolvedCommands& into, ResolvedCommands from) {
  for (auto& [key, entries] : from) {
    auto& list = into[key];
    std::ranges::move(entries, std::back_inserter(list));
  }
}

// A local context matches only a local origin; a remote context needs a remote origin whose URL
// its pattern accepts.
bool context_matches(const ExecutionContext& context, const PageOrigin& origin) {
  if (std::holds_alternative<LocalContext>(context)) return std::holds_alternative<LocalOrigin>(origin);
  const auto* remote = std::get_if<RemoteOrigin>(&origin);
  return remote != nullptr && std::get<RemoteContext>(context).pattern.test(remote->url);
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [label](const GlobPattern& p) { return p.matches(label); });
}

}  // namespace

// Examples: ("core:window", "close") gives "plugin:window|close", ("fs", "read") gives
// "plugin:fs|read", and ("__app__", "start") gives "start".
std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == app_manifest_key) return std::string(command);
  std::string core_prefix = std::string(core_manifest_key) + ":";
  if (manifest_key.starts_with(core_prefix)) manifest_key.remove_prefix(core_prefix.size());
  return std::string(plugin_key_prefix) + std::string(manifest_key) + "|" + std::string(command);
}

std::optional<std::vector<GrantEntry>> insert_resolved_command(ResolvedCommands& commands, std::string key,
                                                               std::vector<GrantEntry> entries) {
  auto it = commands.find(key);
  if (it == commands.end()) {
    commands.emplace(std::move(key), std::move(entries));
    return std::nullopt;
  }
  return std::exchange(it->second, std::move(entries));
}

std::expected<ResolvedGrant, Error> resolve_capability(const PermissionTable& manifests, const Capability& capability) {
  ResolvedGrant grant;
  // This is set before the platform check, so even a capability skipped on this platform reports
  // whether the application manifest exists.
  grant.app_permissions_present = manifests.contains(app_manifest_key);
  if (!applies_here(capability.platforms)) return grant;

  auto contexts = execution_contexts(capability);
  if (!contexts) return std::unexpected(contexts.error());
  auto windows = compile_labels(capability.windows);
  if (!windows) return std::unexpected(windows.error());
  auto webviews = compile_labels(capability.webviews);
  if (!webviews) return std::unexpected(webviews.error());

  std::vector<ResolvedPermission> permissions;
  for (const auto& reference : capability.permissions) {
    if (auto expanded = expand_reference(manifests, app_manifest_key, reference, 0, permissions); !expanded) {
      return std::unexpected(expanded.error());
    }
  }

  // Every command gets one entry per context, and each entry holds its own copy of the compiled
  // window and web view patterns; the scope stays empty.
  auto grant_to = [&](ResolvedCommands& commands, std::string_view manifest_key, const std::string& command) {
    auto& list = commands[command_key(manifest_key, command)];
    for (const auto& context : *contexts) list.push_back({context, *windows, *webviews, std::nullopt});
  };
  for (const auto& [manifest_key, permission] : permissions) {
    // A permission's own platform list filters it separately from the capability's list.
    if (!applies_here(permission->platforms)) continue;
    for (const auto& command : permission->commands_allow) grant_to(grant.allowed, manifest_key, command);
    for (const auto& command : permission->commands_deny) grant_to(grant.denied, manifest_key, command);
  }
  return grant;
}

PermissionAuthority build_permission_authority(PermissionTable manifests, ResolvedGrant grant) {
  return PermissionAuthority{
      .manifests = std::move(manifests),
      .allowed = std::move(grant.allowed),
      .denied = std::move(grant.denied),
      .command_scopes = std::move(grant.command_scopes),
      .global_scopes = std::move(grant.global_scopes),
      .app_permissions_present = grant.app_permissions_present,
  };
}

std::expected<void, Error> add_runtime_capability(PermissionAuthority& authority, const Capability& capability) {
  // Resolve completely before touching the authority, so a failure leaves it unchanged.
  auto grant = resolve_capability(authority.manifests, capability);
  if (!grant) return std::unexpected(grant.error());
  append_entries(authority.allowed, std::move(grant->allowed));
  append_entries(authority.denied, std::move(grant->denied));
  return {};
}

std::optional<std::vector<GrantEntry>> check_command_access(const PermissionAuthority& authority,
                                                            std::string_view command_key, std::string_view window_label,
                                                            std::string_view webview_label, const PageOrigin& origin) {
  // A denial wins as soon as one deny entry's context matches the origin; window and web view
  // labels are not consulted for denials.
  if (auto denied = authority.denied.find(command_key); denied != authority.denied.end()) {
    if (std::ranges::any_of(denied->second, [&](const GrantEntry& e) { return context_matches(e.context, origin); })) {
      return std::nullopt;
    }
  }
  auto allowed = authority.allowed.find(command_key);
  if (allowed == authority.allowed.end()) return std::nullopt;
  std::vector<GrantEntry> matching;
  for (const auto& entry : allowed->second) {
    if (context_matches(entry.context, origin) &&
        (any_matches(entry.webviews, webview_label) || any_matches(entry.windows, window_label))) {
      matching.push_back(entry);
    }
  }
  if (matching.empty()) return std::nullopt;
  return matching;
}

std::expected<void, Error> SharedAuthority::add_capability(const Capability& capability) {
  std::lock_guard lock(mutex_);
  auto added = add_runtime_capability(authority_, capability);
  // The counter moves only on success; release order pairs with the acquire load in generation().
  if (added) generation_.fetch_add(1, std::memory_order_release);
  return added;
}

// Takes the maximum over the keys already allowed and over every allow command of every manifest
// after command_key; denied keys do not count. Example: "close" in "core:window" gives
// "plugin:window|close", which is 19 bytes.
std::optional<std::size_t> SharedAuthority::longest_allowable_key() {
  std::lock_guard lock(mutex_);
  if (!authority_.app_permissions_present) return std::nullopt;
  std::size_t longest = 0;
  for (const auto& [key, entries] : authority_.allowed) longest = std::max(longest, key.size());
  // A capability added later can name any command of the manifests.
  for (const auto& [manifest_key, manifest] : authority_.manifests) {
    for (const auto& [identifier, permission] : manifest.permissions) {
      for (const auto& command : permission.commands_allow) {
        longest = std::max(longest, command_key(manifest_key, command).size());
      }
    }
  }
  return longest;
}

std::expected<std::vector<GrantEntry>, std::string> SharedAuthority::authorize(std::string_view command_key,
                                                                               std::string_view window_label,
                                                                               std::string_view webview_label,
                                                                               const PageOrigin& origin) {
  // The answer and the flag are copied out in one critical section, so the decision below works on
  // a consistent pair without holding the lock.
  std::optional<std::vector<GrantEntry>> entries;
  bool app_permissions_present = false;
  {
    std::lock_guard lock(mutex_);
    entries = check_command_access(authority_, command_key, window_label, webview_label, origin);
    app_permissions_present = authority_.app_permissions_present;
  }
  if (entries) return std::move(*entries);
  // Without the application's own manifest, its commands from local pages are not checked.
  bool rejected = command_key.starts_with(plugin_key_prefix) || std::holds_alternative<RemoteOrigin>(origin) ||
                  app_permissions_present;
  if (rejected) return std::unexpected(access_denied_text(command_key));
  return std::vector<GrantEntry>{};
}

}  // namespace shell
