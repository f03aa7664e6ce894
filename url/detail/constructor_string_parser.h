#pragma once

#include <expected>
#include <functional>
#include <string_view>

#include "url/error.h"
#include "url/url_pattern_init.h"

namespace url::detail {

// Answers whether a protocol pattern string matches any special scheme.
using ProtocolMatcher = std::function<std::expected<bool, Error>(std::string_view)>;

[[nodiscard]] std::expected<UrlPatternInit, Error> parse_constructor_string(std::string_view input,
                                                                            const ProtocolMatcher& matches_special);

}  // namespace url::detail
