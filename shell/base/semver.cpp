/*
 * Parses and prints semantic versions. parse splits off build metadata after the first '+', then a
 * pre-release after the first '-' of what remains, checks both as dot-separated identifiers, and
 * then reads exactly three dot-separated numbers from the core. to_string writes the fields back
 * in the same order and leaves out an empty pre-release or build.
 */
#include "shell/base/semver.h"

#include <charconv>

namespace shell {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated non-empty identifiers; numeric ones without leading zeros when `numeric_rule`.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
  // An empty pre-release or build, as in "1.0.0-" or "1.0.0+", is refused here.
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    // With npos as the length, substr takes the rest of the text, which is the last part.
    std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // An empty part means a leading, trailing or doubled dot, as in "a..b".
    if (part.empty()) return false;
    bool numeric = true;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
      if (c < '0' || c > '9') numeric = false;
    }
    // Only pre-release identifiers get this rule: "01" is refused in a pre-release but accepted in
    // build metadata.
    if (numeric_rule && numeric && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::expected<std::uint64_t, Error> parse_number(std::string_view part) {
  // Refuses an empty part and leading zeros: "01" fails, "0" passes.
  if (part.empty() || (part.size() > 1 && part[0] == '0')) {
    return std::unexpected(Error{"invalid version number \"" + std::string(part) + "\""});
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars fails on non-digits and on values past 2^64-1; the end check catches text it stops
  // short of, such as "1a".
  if (ec != std::errc() || end != part.data() + part.size()) {
    return std::unexpected(Error{"invalid version number \"" + std::string(part) + "\""});
  }
  return value;
}

}  // namespace

std::expected<SemVer, Error> SemVer::parse(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  // Build is split off first, so a '-' inside build metadata, as in "1.0.0+a-b", is not read as a
  // pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!valid_identifiers(version.build, false)) return std::unexpected(Error{"invalid build metadata"});
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!valid_identifiers(version.pre, true)) return std::unexpected(Error{"invalid pre-release"});
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) {
      return std::unexpected(Error{"a version needs exactly three numbers: \"" + std::string(text) + "\""});
    }
    auto number = parse_number(core.substr(0, dot));
    if (!number) return std::unexpected(number.error());
    *fields[i] = *number;
    // After the third number the core is used up.
    core = i < 2 ? core.substr(dot + 1) : std::string_view{};
  }
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) text += "-" + pre;
  if (!build.empty()) text += "+" + build;
  return text;
}

}  // namespace shell
