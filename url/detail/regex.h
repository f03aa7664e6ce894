#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/error.h"

namespace url::detail {

// A compiled regular expression (PCRE2 in UTF mode), immutable and safe to
// share between threads: each match gets its own match data.
class Regex {
 public:
  [[nodiscard]] static std::expected<Regex, Error> create(const std::string& pattern, bool ignore_case);

  // The capture groups of a whole match; an unmatched group is nullopt.
  [[nodiscard]] std::optional<std::vector<std::optional<std::string>>> match(std::string_view subject) const;

 private:
  struct Code;
  explicit Regex(std::shared_ptr<const Code> code) : code_(std::move(code)) {}

  std::shared_ptr<const Code> code_;
};

}  // namespace url::detail
