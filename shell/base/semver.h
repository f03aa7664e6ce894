/*
 * Declares a semantic version with three unsigned numbers and optional pre-release and build
 * texts, read from and written back to text; equality compares every field, build included.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shell/base/error.h"

namespace shell {

// A semantic version (major.minor.patch[-pre][+build]).
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;
  std::string build;

  [[nodiscard]] static std::expected<SemVer, Error> parse(std::string_view text);
  [[nodiscard]] std::string to_string() const;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

}  // namespace shell
