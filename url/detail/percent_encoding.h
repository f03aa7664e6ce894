#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// The URL Standard's percent-encode sets, each a superset of the one before
// (except special-query, which adds one code point to query).
enum class EncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

[[nodiscard]] bool in_encode_set(char32_t c, EncodeSet set);

// UTF-8 percent-encodes one code point onto out.
void percent_encode(std::string& out, char32_t c, EncodeSet set);
// UTF-8 percent-encodes a UTF-8 string.
[[nodiscard]] std::string percent_encode(std::string_view utf8, EncodeSet set, bool space_as_plus = false);

[[nodiscard]] std::string percent_decode(std::string_view bytes);

}  // namespace url::detail
