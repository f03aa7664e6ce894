#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/detail/url_record.h"
#include "url/error.h"

namespace url::detail {

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// The basic URL parser. Without a state override it parses into a fresh
// record; with one it modifies url in place, as the URL API's setters do.
[[nodiscard]] std::expected<UrlRecord, Error> basic_parse(std::string_view input, const UrlRecord* base);
[[nodiscard]] std::expected<void, Error> basic_parse_override(std::string_view input, UrlRecord& url,
                                                              State state_override);

[[nodiscard]] bool is_special_scheme(std::string_view scheme);
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

[[nodiscard]] std::string serialize_path(const UrlRecord& url);
[[nodiscard]] std::string serialize(const UrlRecord& url);

}  // namespace url::detail
