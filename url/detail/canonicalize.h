/*
 * Each canonicalizer returns the canonical component string or an Error describing the rejected
 * input. Only the port function takes extra context: an optional protocol that decides whether a
 * default port is dropped. The IPv6 hostname function only checks characters and lowercases them,
 * without running the parser.
 */
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/error.h"

// The URL Pattern Standard's canonicalization of each component through the URL parser.
namespace url::detail {

[[nodiscard]] std::expected<std::string, Error> canonicalize_protocol(std::string_view value);
[[nodiscard]] std::expected<std::string, Error> canonicalize_username(std::string_view value);
[[nodiscard]] std::expected<std::string, Error> canonicalize_password(std::string_view value);
[[nodiscard]] std::expected<std::string, Error> canonicalize_hostname(std::string_view value);
[[nodiscard]] std::expected<std::string, Error> canonicalize_ipv6_hostname(std::string_view value);
[[nodiscard]] std::expected<std::string, Error> canonicalize_port(std::string_view value,
                                                                  std::optional<std::string_view> protocol);
[[nodiscard]] std::expected<std::string, Error> canonicalize_pathname(std::string_view value);
[[nodiscard]] std::expected<std::string, Error> canonicalize_opaque_pathname(std::string_view value);
[[nodiscard]] std::expected<std::string, Error> canonicalize_search(std::string_view value);
[[nodiscard]] std::expected<std::string, Error> canonicalize_hash(std::string_view value);

}  // namespace url::detail
