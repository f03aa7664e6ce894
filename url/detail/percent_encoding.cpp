/*
 * Percent-encodes and decodes URL text. Each encode set is a predicate that extends a smaller one.
 * At the base is the C0 control set, which holds every code point below 0x20 or above 0x7E, so all
 * non-ASCII is in every set. percent_encode writes code points outside the set unchanged and those
 * inside as %XX escapes of their UTF-8 bytes; percent_decode undoes only well-formed escapes.
 */
#include "url/detail/percent_encoding.h"

#include "url/detail/unicode.h"

namespace url::detail {

namespace {

bool in_c0_control_set(char32_t c) { return c < 0x20 || c > 0x7E; }

bool in_fragment_set(char32_t c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}

bool in_query_set(char32_t c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_path_set(char32_t c) {
  return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}

bool in_userinfo_set(char32_t c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
         c == '|';
}

bool in_component_set(char32_t c) {
  return in_userinfo_set(c) || (c >= '$' && c <= '&') || c == '+' || c == ',';
}

bool in_form_urlencoded_set(char32_t c) {
  return in_component_set(c) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
}

constexpr char kHex[] = "0123456789ABCDEF";

// Writes two uppercase hex digits per byte: 0xC3 gives 0xC and 0x3, which is '%C3'.
void append_percent_byte(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
  switch (set) {
    case EncodeSet::c0_control:
      return in_c0_control_set(c);
    case EncodeSet::fragment:
      return in_fragment_set(c);
    case EncodeSet::query:
      return in_query_set(c);
    case EncodeSet::special_query:
      return in_query_set(c) || c == '\'';
    case EncodeSet::path:
      return in_path_set(c);
    case EncodeSet::userinfo:
      return in_userinfo_set(c);
    case EncodeSet::component:
      return in_component_set(c);
    case EncodeSet::form_urlencoded:
      return in_form_urlencoded_set(c);
  }
  // A value outside the enumerators falls through to here and is encoded.
  return true;
}

void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  // Only ASCII from 0x20 to 0x7E can lie outside a set, so the cast to char never truncates.
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  // A non-ASCII code point is written as all of its UTF-8 bytes: U+00E9 becomes '%C3%A9'.
  for (const char b : bytes) append_percent_byte(out, static_cast<unsigned char>(b));
}

std::string percent_encode(std::string_view utf8, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(utf8.size());
  // Invalid UTF-8 has already been decoded to U+FFFD here, and it is written as '%EF%BF%BD'.
  for (const char32_t c : utf8_decode(utf8)) {
    if (space_as_plus && c == ' ') {
      out.push_back('+');
    } else {
      percent_encode(out, c, set);
    }
  }
  return out;
}

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded: '%41' becomes 'A' (4 * 16 + 1 = 65). '%4'
    // and '%zz' are copied as they stand, and the result need not be UTF-8.
    if (bytes[i] == '%' && i + 2 < bytes.size() && is_ascii_hex_digit(static_cast<unsigned char>(bytes[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(bytes[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(bytes[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(bytes[i + 2]))));
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

}  // namespace url::detail
