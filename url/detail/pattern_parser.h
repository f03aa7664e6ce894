/*
 * Declares the pattern pipeline. parse_pattern_string splits a pattern into Parts, using the
 * component's PartOptions and an encoding callback that can return an Error in place of a string.
 * generate_regexp_and_names yields a regular expression string and a list of names from those
 * parts, and generate_pattern_string yields a pattern string from them; both read the same
 * PartOptions.
 */
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "url/error.h"

namespace url::detail {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class PartModifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type;
  std::string value;
  PartModifier modifier;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// The options of one component: its delimiter and prefix code points ("" for none).
struct PartOptions {
  std::string delimiter;
  std::string prefix;
  bool ignore_case = false;
};

using EncodingCallback = std::function<std::expected<std::string, Error>(std::string_view)>;

[[nodiscard]] std::expected<std::vector<Part>, Error> parse_pattern_string(std::string_view input,
                                                                           const PartOptions& options,
                                                                           const EncodingCallback& encode);

struct RegexpAndNames {
  std::string regexp;
  std::vector<std::string> names;
};
[[nodiscard]] RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts, const PartOptions& options);
[[nodiscard]] std::string generate_pattern_string(const std::vector<Part>& parts, const PartOptions& options);

[[nodiscard]] std::string escape_pattern_string(std::string_view input);
[[nodiscard]] std::string escape_regexp_string(std::string_view input);

}  // namespace url::detail
