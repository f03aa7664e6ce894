/*
 * Parses a host string into its serialized form. Input in brackets goes to the IPv6 parser and
 * serializer, and an opaque host is checked for forbidden code points and percent-encoded.
 * Anything else is percent-decoded and converted by domain_to_ascii; when its last label looks
 * numeric, it is parsed and re-serialized as IPv4. domain_to_ascii lowercases ASCII input directly
 * and sends non-ASCII input through ICU's UTS #46 conversion, using one process-wide UIDNA object
 * created on first use. Every step reports failure as an Error, and the first failure ends the
 * parse.
 */
#include "url/detail/host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "url/detail/percent_encoding.h"
#include "url/detail/unicode.h"

namespace url::detail {

namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  // Adds C0 controls, '%' and DEL to the forbidden host code points.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Empty pieces are kept: "1..2." gives "1", "", "2", "", and "" gives one empty piece, so callers
// can always use back().
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// The IPv4 number parser; values above 2^32 saturate, which every caller rejects anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" or "0X" selects hex and a leading 0 with more characters selects octal: "0x1A" is 26,
  // "017" is 15, and a lone "0" stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" or "0X" leaves no digits and counts as 0.
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (const char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    // Clamping at 2^40 keeps value * 16 + 15 within 64 bits at any length, and 2^40 still exceeds
    // every limit parse_ipv4 accepts.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
  }
  return value;
}

// "The ends in a number checker takes an ASCII string input and then runs these steps."
bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // One trailing dot is ignored, so "example.1." checks "1"; an empty input is not a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // An all-decimal label counts even if it cannot parse, so "09" counts as a number and the later
  // IPv4 parse fails; other labels count only if they parse as hex or octal, such as "0x7f".
  if (!last.empty() && std::ranges::all_of(last, [](char c) { return is_ascii_digit(static_cast<unsigned char>(c)); })) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

// "The IPv4 parser takes an ASCII string input and then runs these steps."
std::expected<std::uint32_t, Error> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // Only one trailing dot is dropped; "1.2.." keeps an empty part, which then fails.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(Error{"invalid IPv4 address"});
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(Error{"invalid IPv4 address"});
    numbers.push_back(*number);
  }
  // Every part but the last must fit in one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected(Error{"invalid IPv4 address"});
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
    return std::unexpected(Error{"invalid IPv4 address"});
  }
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i > 0) out.push_back('.');
  }
  return out;
}

// "The IPv6 parser takes a scalar value string input and then runs these steps."
std::expected<Ipv6Address, Error> parse_ipv6(std::u32string_view input) {
  const auto fail = [] { return std::unexpected(Error{"invalid IPv6 address"}); };
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  // Past the end at() returns the same sentinel as kEof, so lookahead needs no bounds checks.
  const auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : 0xFFFFFFFF; };
  constexpr char32_t kEof = 0xFFFFFFFF;

  // A leading ':' must be part of "::", which is consumed with compression set at piece 1.
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return fail();
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(pointer) != kEof) {
    if (piece_index == 8) return fail();
    // This ':' is the second of a "::" pair, since a piece's own trailing ':' was already
    // consumed; only one "::" is allowed.
    if (at(pointer) == ':') {
      if (compress) return fail();
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(pointer)));
      ++pointer;
      ++length;
    }
    // A '.' after digits starts an embedded IPv4 tail. The pointer backs up to reread those digits
    // as decimal, and the tail needs two free pieces, so piece_index above 6 fails.
    if (at(pointer) == '.') {
      if (length == 0) return fail();
      pointer -= length;
      if (piece_index > 6) return fail();
      int numbers_seen = 0;
      while (at(pointer) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return fail();
          }
        }
        if (!is_ascii_digit(at(pointer))) return fail();
        while (is_ascii_digit(at(pointer))) {
          const unsigned number = at(pointer) - '0';
          // A number that starts with 0 and has more digits fails, so "01" is rejected.
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return fail();
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return fail();
          ++pointer;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail();
      break;
    }
    // A ':' needs more input after it, so a trailing single ':' fails; anything else before the
    // end, such as a fifth hex digit, fails too.
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == kEof) return fail();
    } else if (at(pointer) != kEof) {
      return fail();
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Pieces written after "::" are moved to the end. For "1::2", compress is 2 and piece_index is
    // 3, so the 2 at index 2 swaps into index 7, giving 1:0:0:0:0:0:0:2.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail();
  }
  return address;
}

// "The IPv6 serializer": compress the first longest run of two or more zero pieces.
std::string serialize_ipv6(const Ipv6Address& address) {
  std::optional<std::size_t> compress;
  // Starting at 1 means only runs of two or more zeros compress, and the strict > keeps the first
  // of equal runs; 1:0:0:2:0:0:0:3 becomes "[1:0:0:2::3]".
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // At index 0 both colons are written; elsewhere the previous piece already wrote one.
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    std::uint16_t value = address[i];
    // Writes lowercase hex without leading zeros; the do-while still writes "0" for a zero piece.
    do {
      piece.insert(piece.begin(), kHexDigits[value & 0xF]);
      value = static_cast<std::uint16_t>(value >> 4);
    } while (value != 0);
    out += piece;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// "The opaque-host parser takes a scalar value string input."
std::expected<std::string, Error> parse_opaque_host(std::string_view input) {
  const std::u32string code_points = utf8_decode(input);
  // Forbidden code points fail the whole host before anything is encoded; the rest are copied or
  // percent-encoded per the C0 control set.
  if (std::ranges::any_of(code_points, is_forbidden_host_code_point)) {
    return std::unexpected(Error{"forbidden host code point"});
  }
  std::string out;
  for (const char32_t c : code_points) percent_encode(out, c, EncodeSet::c0_control);
  return out;
}

const UIDNA* uts46() {
  // ICU documents a UIDNA instance as immutable and safe for concurrent use.
  static const UIDNA* const instance = [] {
    // A static local is initialized once even under concurrent first calls; a failed open is
    // cached as nullptr, so every later call reports IDNA as unavailable.
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                        &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

bool is_ascii(std::string_view text) {
  return std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// UTS #46 revisions for Unicode 15.1 and 16.0 changed these mappings; ICU 72
// carries the Unicode 15.0 table, so they are applied before ICU sees the domain.
std::string apply_newer_uts46_mappings(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (const char32_t c : utf8_decode(domain)) {
    switch (c) {
      case 0x1E9E: append_utf8(out, 0x00DF); break;   // capital sharp s
      case 0x04C0: append_utf8(out, 0x04CF); break;   // Cyrillic palochka
      case 0x2183: append_utf8(out, 0x2184); break;   // reversed Roman numeral one hundred
      case 0x2F868: append_utf8(out, 0x36FC); break;  // CJK compatibility ideograph
      case 0x180E:                                    // Mongolian vowel separator
      case 0x206A: case 0x206B: case 0x206C: case 0x206D: case 0x206E: case 0x206F:  // deprecated format controls
        break;
      default: append_utf8(out, c); break;
    }
  }
  return out;
}

std::expected<std::string, Error> uts46_to_ascii(std::string_view original) {
  const std::string domain = apply_newer_uts46_mappings(original);
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::unexpected(Error{"IDNA is unavailable"});
  // beStrict false: hyphen placement and DNS lengths are not checked.
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // Guards the int32_t length ICU takes and the size times four below.
  if (domain.size() > INT32_MAX / 4) return std::unexpected(Error{"domain too long"});
  // Allows four bytes per input byte plus slack. If ICU still reports overflow, it returns the
  // needed length, the buffer is resized to that, and the call is repeated once before giving up.
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // Label errors outside kIgnored, such as a bidi or CONTEXTJ violation, reject the domain.
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) {
      return std::unexpected(Error{"invalid international domain name"});
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::unexpected(Error{"invalid international domain name"});
}

}  // namespace

// "The domain to ASCII algorithm, given a string domain and a boolean beStrict."
std::expected<std::string, Error> domain_to_ascii(std::string_view domain) {
  // "If beStrict is false and domain is an ASCII string, this step is equivalent to
  // ASCII lowercasing domain": ASCII labels, "xn--" ones included, are not validated.
  std::string result;
  if (is_ascii(domain)) {
    result = ascii_lowercase(domain);
  } else {
    auto converted = uts46_to_ascii(domain);
    if (!converted) return converted;
    result = std::move(*converted);
  }
  // An empty result, for example from input "", fails.
  if (result.empty()) return std::unexpected(Error{"empty host"});
  // The check runs after decoding, so a host written "a%25b" arrives here as "a%b" and fails.
  if (std::ranges::any_of(result, [](char c) { return is_forbidden_domain_code_point(static_cast<unsigned char>(c)); })) {
    return std::unexpected(Error{"forbidden domain code point"});
  }
  return result;
}

// "The host parser takes a scalar value string input with an optional boolean isOpaque."
std::expected<std::string, Error> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // The inside of the brackets is parsed and re-serialized, so "[0:0::1]" becomes "[::1]".
    if (input.back() != ']' || input.size() < 2) return std::unexpected(Error{"invalid IPv6 address"});
    const auto address = parse_ipv6(utf8_decode(input.substr(1, input.size() - 2)));
    if (!address) return std::unexpected(address.error());
    return serialize_ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(input);
  // Percent-decoding comes first, so "ex%41mple" becomes "exAmple" and is then lowercased to
  // "example".
  const std::string domain = utf8_encode(utf8_decode(percent_decode(input)));
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return ascii_domain;
  if (ends_in_a_number(*ascii_domain)) {
    const auto ipv4 = parse_ipv4(*ascii_domain);
    if (!ipv4) return std::unexpected(ipv4.error());
    return serialize_ipv4(*ipv4);
  }
  return ascii_domain;
}

}  // namespace url::detail
