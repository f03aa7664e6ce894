#include "url/detail/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace url::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of a {n}, {n,} or {n,m} quantifier at i, or 0.
std::size_t quantifier_braces(std::string_view p, std::size_t i) {
  std::size_t j = i + 1;
  const std::size_t digits_start = j;
  while (j < p.size() && is_digit(p[j])) ++j;
  if (j == digits_start) return 0;
  if (j < p.size() && p[j] == ',') {
    ++j;
    while (j < p.size() && is_digit(p[j])) ++j;
  }
  return (j < p.size() && p[j] == '}') ? j + 1 - i : 0;
}

// PCRE2 accepts more than ECMAScript's "u" mode (recursion, possessive
// quantifiers, verbs, \H and the like); a pattern must fail where a browser's
// would, so the constructs outside ECMAScript are refused here.
bool is_ecmascript_syntax(std::string_view p) {
  bool in_class = false;
  bool after_quantifier = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    const bool was_after_quantifier = after_quantifier;
    after_quantifier = false;
    if (c == '\\') {
      if (i + 1 >= p.size()) return false;
      const char e = p[++i];
      if (std::string_view("^$\\.*+?()[]{}|/dDwWsSfnrtvxupP0123456789").find(e) != std::string_view::npos) continue;
      if (e == 'c' && i + 1 < p.size() && ((p[i + 1] >= 'a' && p[i + 1] <= 'z') || (p[i + 1] >= 'A' && p[i + 1] <= 'Z'))) {
        ++i;
        continue;
      }
      if (in_class && (e == '-' || e == 'b')) continue;
      if (!in_class && (e == 'b' || e == 'B' || e == 'k')) continue;
      return false;
    }
    if (in_class) {
      if (c == ']') in_class = false;
      continue;
    }
    switch (c) {
      case '[':
        in_class = true;
        break;
      case '(':
        if (i + 1 < p.size() && p[i + 1] == '*') return false;
        if (i + 1 < p.size() && p[i + 1] == '?') {
          const std::string_view rest = p.substr(i + 2);
          const bool lookaround_or_group = rest.starts_with(":") || rest.starts_with("=") || rest.starts_with("!") ||
                                           rest.starts_with("<=") || rest.starts_with("<!");
          const bool named = rest.starts_with("<") && rest.size() > 1 && rest[1] != '=' && rest[1] != '!';
          if (!lookaround_or_group && !named) return false;
        }
        break;
      case '*':
      case '+':
      case '?':
        if (was_after_quantifier && c != '?') return false;
        after_quantifier = !(was_after_quantifier && c == '?');
        break;
      case '{': {
        const std::size_t length = quantifier_braces(p, i);
        if (length == 0 || was_after_quantifier) return false;
        i += length - 1;
        after_quantifier = true;
        break;
      }
      case '}':
      case ']':
        return false;
      default:
        break;
    }
  }
  return !in_class;
}

}  // namespace

struct Regex::Code {
  explicit Code(pcre2_code* compiled) : code(compiled) {}
  ~Code() { pcre2_code_free(code); }
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;

  pcre2_code* code;
};

std::expected<Regex, Error> Regex::create(const std::string& pattern, bool ignore_case) {
  // Closest to ECMAScript's "u" mode: "[^]" matches anything, "$" only at the end,
  // \u escapes, and \d \w \s stay ASCII.
  if (!is_ecmascript_syntax(pattern)) return std::unexpected(Error{"invalid regular expression"});
  std::uint32_t options = PCRE2_UTF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX;
  if (ignore_case) options |= PCRE2_CASELESS;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) return std::unexpected(Error{"out of memory"});
  pcre2_set_compile_extra_options(context, PCRE2_EXTRA_ALT_BSUX);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error_code,
                                   &error_offset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error_code, message, sizeof(message));
    return std::unexpected(Error{"invalid regular expression: " + std::string(reinterpret_cast<char*>(message))});
  }
  return Regex(std::make_shared<const Code>(code));
}

std::optional<std::vector<std::optional<std::string>>> Regex::match(std::string_view subject) const {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (data == nullptr) return std::nullopt;
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data,
                             nullptr);
  if (rc < 0) {
    pcre2_match_data_free(data);
    return std::nullopt;
  }
  std::uint32_t capture_count = 0;
  pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &capture_count);
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  std::vector<std::optional<std::string>> groups;
  for (std::uint32_t i = 1; i <= capture_count; ++i) {
    if (static_cast<int>(i) >= rc || ovector[2 * i] == PCRE2_UNSET) {
      groups.emplace_back();
    } else {
      groups.emplace_back(std::string(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i])));
    }
  }
  pcre2_match_data_free(data);
  return groups;
}

}  // namespace url::detail
