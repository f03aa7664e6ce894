/*
 * Scans JSON text character by character, tracking only whether it is inside a string literal, to
 * repair lone surrogate escapes and to measure bracket nesting without parsing. Both scanners skip
 * the character after a backslash inside a string, so an escaped quote does not end the string;
 * brackets inside strings are never counted.
 */
#include "shell/bridge/json_text.h"

#include <optional>

namespace shell {
namespace {

// The code unit of the "\uXXXX" escape that starts at `at`, if there is one.
std::optional<unsigned> unicode_escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void replace_lone_surrogate_escapes(std::string& json) {
  constexpr std::string_view kReplacement = "\\ufffd";
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    auto unit = unicode_escape_at(json, i);
    if (!unit) {
      ++i;  // a two-character escape such as \" or \\ ends here
      continue;
    }
    if (is_high_surrogate(*unit)) {
      auto next = unicode_escape_at(json, i + 6);
      if (next && is_low_surrogate(*next)) {
        // This lands i on the pair's last hex digit; the loop's ++i moves past it.
        i += 11;  // a whole pair
        continue;
      }
    }
    // The replacement has the same six characters, so no later position shifts.
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) json.replace(i, kReplacement.size(), kReplacement);
    // Skips the rest of this escape: the 'u' and four hex digits.
    i += 5;
  }
}

std::size_t json_nesting_depth(std::string_view json, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // Stops as soon as the depth passes limit, giving limit + 1 without reading the rest.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace shell
