/*
 * Turns one URL pattern component at a time into its canonical string by running the URL parser on
 * it. The protocol goes through basic_parse with a made-up authority appended. Hostname, port,
 * path, search and hash go through basic_parse_override, starting in that component's own parser
 * state on a scratch UrlRecord; most seed it from dummy_url so the parser has a special-scheme
 * context. The parsing functions return an empty string for empty input, and a parser failure
 * becomes an Error quoting the input.
 */
#include "url/detail/canonicalize.h"

#include <algorithm>

#include "url/detail/parser.h"
#include "url/detail/percent_encoding.h"
#include "url/detail/unicode.h"

namespace url::detail {

namespace {

// "To create a dummy URL": the result of parsing "https://dummy.invalid/".
UrlRecord dummy_url() {
  UrlRecord url;
  url.scheme = "https";
  url.host = "dummy.invalid";
  // One empty segment, the path that parsing the dummy URL's single trailing slash produces.
  url.path.assign(1, std::string());
  return url;
}

}  // namespace

std::expected<std::string, Error> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // Appending "://dummy.invalid/" lets the value be read as a scheme, so for example "HTTP" comes
  // back as "http".
  auto parsed = basic_parse(std::string(value) + "://dummy.invalid/", nullptr);
  if (!parsed) return std::unexpected(Error{"invalid protocol \"" + std::string(value) + "\""});
  return parsed->scheme;
}

std::expected<std::string, Error> canonicalize_username(std::string_view value) {
  return percent_encode(value, EncodeSet::userinfo);
}

std::expected<std::string, Error> canonicalize_password(std::string_view value) {
  return percent_encode(value, EncodeSet::userinfo);
}

std::expected<std::string, Error> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  if (!basic_parse_override(value, url, State::hostname)) {
    return std::unexpected(Error{"invalid hostname \"" + std::string(value) + "\""});
  }
  return url.host.value_or(std::string());
}

std::expected<std::string, Error> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (const char c : value) {
    const auto code_point = static_cast<unsigned char>(c);
    if (!is_ascii_hex_digit(code_point) && c != '[' && c != ']' && c != ':') {
      return std::unexpected(Error{"invalid IPv6 hostname \"" + std::string(value) + "\""});
    }
    // Hex letters are lowercased, so "[::ABCD]" becomes "[::abcd]".
    result.push_back(static_cast<char>(ascii_lower(code_point)));
  }
  return result;
}

std::expected<std::string, Error> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  // A new URL record, so that no default port is dropped unless a protocol says so.
  UrlRecord url;
  // With a protocol the port state can drop a default port: "443" with protocol "https" leaves
  // url.port empty and yields "", while without a protocol "443" stays "443".
  if (protocol) url.scheme = std::string(*protocol);
  if (!basic_parse_override(value, url, State::port)) {
    return std::unexpected(Error{"invalid port \"" + std::string(value) + "\""});
  }
  // A port that ends up absent serializes as the empty string.
  return url.port ? std::to_string(*url.port) : std::string();
}

std::expected<std::string, Error> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // A relative value gets the prefix "/-" so the path state sees an absolute path; "foo/./bar"
  // becomes "/-foo/./bar", serializes as "/-foo/bar", and erasing two characters leaves "foo/bar".
  const std::string modified = (leading_slash ? "" : "/-") + std::string(value);
  UrlRecord url = dummy_url();
  // Cleared so the parsed segments are not added after the dummy URL's empty segment.
  url.path.clear();
  if (!basic_parse_override(modified, url, State::path_start)) {
    return std::unexpected(Error{"invalid pathname \"" + std::string(value) + "\""});
  }
  std::string result = serialize_path(url);
  if (!leading_slash) result.erase(0, 2);
  return result;
}

std::expected<std::string, Error> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url;
  url.has_opaque_path = true;
  // The opaque-path state appends to this single existing string.
  url.path.assign(1, std::string());
  if (!basic_parse_override(value, url, State::opaque_path)) {
    return std::unexpected(Error{"invalid pathname \"" + std::string(value) + "\""});
  }
  return serialize_path(url);
}

std::expected<std::string, Error> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  // Set to an empty query so the query state has a string to append encoded code points to; the
  // fragment below is seeded the same way.
  url.query = std::string();
  if (!basic_parse_override(value, url, State::query)) {
    return std::unexpected(Error{"invalid search \"" + std::string(value) + "\""});
  }
  return url.query.value_or(std::string());
}

std::expected<std::string, Error> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  url.fragment = std::string();
  if (!basic_parse_override(value, url, State::fragment)) {
    return std::unexpected(Error{"invalid hash \"" + std::string(value) + "\""});
  }
  return url.fragment.value_or(std::string());
}

}  // namespace url::detail
