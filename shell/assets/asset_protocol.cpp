/*
 * Serves the program's bundled files to the web view under its own URL scheme. Each request must
 * be on that scheme with host localhost, and its path is looked up in the asset table. HTML gets a
 * Content-Security-Policy when a policy is set. Anything not found, and any page that cannot be
 * prepared, gets the same plain 404.
 */
#include "shell/assets/asset_protocol.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>

#include "shell/assets/content_security_policy.h"
#include "url/url.h"

namespace shell {
namespace {

struct Served {
  // Only the pointer is kept, so the table must outlive the scheme's registration.
  const AssetTable* assets;
  std::optional<std::string> policy;
};

// Matches by case-sensitive suffix in table order; unknown extensions, and upper-case ones such as
// .PNG, fall back to application/octet-stream.
std::string_view mime_type(std::string_view path) {
  struct Known {
    std::string_view extension, type;
  };
  static constexpr Known kKnown[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"},     {".png", "image/png"},      {".json", "application/json"},
      {".ico", "image/vnd.microsoft.icon"},
  };
  for (const auto& known : kKnown) {
    if (path.ends_with(known.extension)) return known.type;
  }
  return "application/octet-stream";
}

void respond(WebKitURISchemeRequest* request, int status, ServedAsset asset) {
  // The body is moved to the heap and handed to the GBytes, whose free function deletes it, so the
  // bytes stay valid for as long as the stream is read.
  auto* owned = new std::string(std::move(asset.body));
  const std::string_view type = asset.type;
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  std::string content_type(type);
  if (type.starts_with("text/")) content_type += "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (asset.content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", asset.content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A plain answer that repeats nothing of the address: an error would show the engine's error
// page, which writes the address into its markup.
void not_found(WebKitURISchemeRequest* request) {
  respond(request, 404, ServedAsset{"Not found", "text/plain", std::nullopt});
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& served = *static_cast<const Served*>(data);
  // A URL on this scheme with any host other than localhost also gets a 404.
  if (!is_asset_url(webkit_uri_scheme_request_get_uri(request))) return not_found(request);
  std::string path = webkit_uri_scheme_request_get_path(request);
  auto asset = serve_asset(*served.assets, served.policy, path);
  if (!asset) return not_found(request);
  respond(request, 200, std::move(*asset));
}

}  // namespace

std::optional<ServedAsset> serve_asset(const AssetTable& assets, const std::optional<std::string>& policy,
                                       std::string_view path) {
  auto bytes = assets.get(path);
  if (!bytes) return std::nullopt;
  std::string body(bytes->begin(), bytes->end());
  std::string_view type = mime_type(path);
  // Non-HTML files, and all files when no policy is set, are served unchanged and without a policy
  // header.
  if (type != "text/html" || !policy) return ServedAsset{std::move(body), type, std::nullopt};

  // HTML goes through serve_html with the file's recorded hashes and a system random source; if
  // that fails, the page is not served at all.
  SystemRandom random;
  auto page = serve_html(std::move(body), *policy, assets.csp_hashes(path), random);
  if (!page) return std::nullopt;
  return ServedAsset{std::move(page->body), type, std::move(page->content_security_policy)};
}

bool is_asset_url(std::string_view text) {
  auto parsed = url::Url::parse(text);
  // Both scheme and host must match, and a URL that does not parse is not an asset URL.
  return parsed && parsed->scheme() == kAssetScheme && parsed->hostname() == "localhost";
}

bool uses_asset_scheme(std::string_view text) {
  // The engine hands URLs on in their canonical form, but a scheme is ASCII in any case.
  if (text.size() <= kAssetScheme.size() || text[kAssetScheme.size()] != ':') return false;
  return g_ascii_strncasecmp(text.data(), kAssetScheme.data(), kAssetScheme.size()) == 0;
}

std::string asset_url(std::string_view path) {
  std::string url(kAssetOrigin);
  // A path without a leading slash gets one: "index.html" becomes the origin followed by
  // "/index.html".
  if (!path.starts_with('/')) url += '/';
  url += path;
  return url;
}

void register_asset_protocol(WebKitWebContext* context, const AssetTable& assets,
                             std::optional<std::string> policy) {
  auto* served = new Served{&assets, std::move(policy)};
  std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, served,
                                         [](gpointer data) { delete static_cast<Served*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Local: a page of another scheme can neither navigate to it nor load from it; the
  // shell's own loads are not bound by that.
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  // The scheme is also registered as secure, so its pages count as a secure origin, and as
  // CORS-enabled, so pages may fetch from it under CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell
