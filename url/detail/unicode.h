/*
 * Declares UTF-8 conversion between byte strings and code-point strings. It also declares
 * constexpr ASCII tests and case helpers on char32_t, so decoded code points can be classified
 * without converting them back.
 */
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// UTF-8 decode with replacement: each maximal invalid subpart becomes U+FFFD.
[[nodiscard]] std::u32string utf8_decode(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);
[[nodiscard]] std::string utf8_encode(std::u32string_view code_points);

[[nodiscard]] constexpr bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
[[nodiscard]] constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
[[nodiscard]] constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
[[nodiscard]] constexpr char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// Assumes c already passed is_ascii_hex_digit. Anything that is not a digit or lowercase a–f falls
// through to the uppercase branch, so 'F' gives 15.
[[nodiscard]] constexpr int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return static_cast<int>(c - 'A' + 10);
}

[[nodiscard]] std::string ascii_lowercase(std::string_view text);

}  // namespace url::detail
