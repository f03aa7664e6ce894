#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "url/error.h"

namespace url::detail {

// The host parser: returns the host serialized (a domain, dotted IPv4,
// bracketed IPv6, or an opaque host). Input is UTF-8.
[[nodiscard]] std::expected<std::string, Error> parse_host(std::string_view input, bool is_opaque);

// The URL Standard's domain to ASCII with beStrict false.
[[nodiscard]] std::expected<std::string, Error> domain_to_ascii(std::string_view domain);

}  // namespace url::detail
