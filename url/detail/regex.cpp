/*
 * Lets patterns written as ECMAScript regular expressions compile and match through PCRE2.
 * Regex::create first rewrites character classes with translate_classes, which turns nested
 * classes, '--' and '&&' into lookahead groups. It then checks the rewritten text with
 * is_ecmascript_syntax and only after that compiles it. Regex::Code owns the compiled code and is
 * held through a shared_ptr, so copies of a Regex share one compilation. match creates its own
 * match data on each call and returns the capture groups.
 */
#include "url/detail/regex.h"

#include <algorithm>
#include <optional>
#include <vector>

// PCRE2 needs the code unit width defined before pcre2.h is included. The value 8 selects the
// functions that take the std::string bytes directly.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace url::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of a {n}, {n,} or {n,m} quantifier at i, or 0.
std::size_t quantifier_braces(std::string_view p, std::size_t i) {
  // For p = 'a{2,5}' and i = 1, the digits run to index 3, then the comma and '5' take j to 5, and
  // p[5] is '}', so the length is 5. '{,5}' and '{2' both give 0.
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
  // in_class is true between an unescaped '[' and its ']', where only escapes are checked.
  // after_quantifier records that the previous token was a quantifier, so that stacked quantifiers
  // can be caught.
  bool in_class = false;
  bool after_quantifier = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    const bool was_after_quantifier = after_quantifier;
    after_quantifier = false;
    if (c == '\\') {
      if (i + 1 >= p.size()) return false;
      const char e = p[++i];
      // Escapes that ECMAScript knows pass. \cX needs a letter after it. \- is allowed only in a
      // class, \b is allowed both inside and outside one, and \B and \k only outside. Any other
      // escape, such as \H, is refused.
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
        // '(*' begins PCRE2 verbs such as (*SKIP), which ECMAScript lacks.
        if (i + 1 < p.size() && p[i + 1] == '*') return false;
        // After '(?' only non-capturing groups, lookaheads, lookbehinds and named groups
        // '(?<name>' pass. Forms such as '(?R)', '(?>' or '(?i)' are refused.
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
        // A '?' right after a quantifier makes it lazy, is allowed, and clears after_quantifier. A
        // '*' or '+' in that place is refused, so 'a*?' passes and 'a*+' returns false.
        if (was_after_quantifier && c != '?') return false;
        after_quantifier = !(was_after_quantifier && c == '?');
        break;
      case '{': {
        const std::size_t length = quantifier_braces(p, i);
        // A '{' that does not open a complete quantifier, or that follows another quantifier, is
        // refused. Otherwise i skips ahead to the quantifier's '}'.
        if (length == 0 || was_after_quantifier) return false;
        i += length - 1;
        after_quantifier = true;
        break;
      }
      // An unescaped '}' or ']' outside a class is refused, so a lone brace never reaches PCRE2 as
      // a literal.
      case '}':
      case ']':
        return false;
      default:
        break;
    }
  }
  // A '[' that is never closed makes the pattern invalid.
  return !in_class;
}


// One operand of a class. source is its text inside a flat '[...]' and stays empty for a nested
// class. atom is a form that stands alone in alternations and lookaheads, and nested says whether
// the operand was an inner class.
struct ClassItem {
  std::string source;  // as it stands inside a flat class
  std::string atom;    // a group matching one code point
  bool nested = false;
};

// One code point or escape inside a class, as written.
std::optional<std::string> read_class_character(std::string_view p, std::size_t& i) {
  if (i >= p.size()) return std::nullopt;
  const std::size_t start = i;
  if (p[i] != '\\') {
    ++i;
    while (i < p.size() && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) ++i;
    const std::string_view c = p.substr(start, i - start);
    // These unescaped characters are refused inside a class. '^' is escaped so that it is never
    // read as negation once it is placed first in a flat class or an atom.
    if (c == "(" || c == ")" || c == "{" || c == "}" || c == "/" || c == "-" || c == "|") return std::nullopt;
    return c == "^" ? std::string("\\^") : std::string(c);
  }
  if (i + 1 >= p.size()) return std::nullopt;
  i += 2;
  const char e = p[i - 1];
  if ((e == 'p' || e == 'P' || e == 'u') && i < p.size() && p[i] == '{') {
    const std::size_t close = p.find('}', i);
    if (close == std::string_view::npos) return std::nullopt;
    i = close + 1;
  } else if (e == 'x') {
    i = std::min(i + 2, p.size());
  } else if (e == 'u') {
    i = std::min(i + 4, p.size());
  } else if (e == 'c') {
    i = std::min(i + 1, p.size());
  } else if (e == 'q') {
    return std::nullopt;  // string literals in classes have no PCRE2 form
  }
  return std::string(p.substr(start, i - start));
}

// Matches one code point wherever expression does not match at that position. It negates the
// results that have no flat class form.
std::string any_code_point_except(const std::string& expression) { return "(?:(?!" + expression + ")[\\s\\S])"; }

// ECMAScript's "v" mode class at p[i] == '[': nested classes, "--" and "&&".
// PCRE2 10.42 has none of them, so they become lookaheads over one code point.
std::optional<std::string> translate_class(std::string_view p, std::size_t& i) {
  ++i;
  // A '^' directly after '[' negates the whole class.
  const bool negated = i < p.size() && p[i] == '^';
  if (negated) ++i;
  enum class Operator { none, intersection, subtraction };
  Operator op = Operator::none;
  std::vector<ClassItem> items;
  std::size_t items_since_operator = 0;
  while (i < p.size() && p[i] != ']') {
    // Only one kind of operator is allowed per class, and exactly one item must come before each
    // operator. Mixing '--' with '&&', or writing '[ab--c]', fails.
    if (p.substr(i, 2) == "&&" || p.substr(i, 2) == "--") {
      const Operator this_op = p[i] == '&' ? Operator::intersection : Operator::subtraction;
      if ((op != Operator::none && op != this_op) || items_since_operator != 1) return std::nullopt;
      op = this_op;
      items_since_operator = 0;
      i += 2;
      continue;
    }
    ClassItem item;
    if (p[i] == '[') {
      auto nested = translate_class(p, i);
      if (!nested) return std::nullopt;
      item = {"", *nested, true};
    } else {
      auto first = read_class_character(p, i);
      if (!first) return std::nullopt;
      item.source = *first;
      // A '-' starts a range only when the next character is neither '-' nor ']', so 'a--b' stays
      // a subtraction.
      if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != '-' && p[i + 1] != ']') {
        ++i;
        auto last = read_class_character(p, i);
        if (!last) return std::nullopt;
        item.source += "-" + *last;
      }
      item.atom = "[" + item.source + "]";
    }
    // After an operator only one item may come before the next operator or the ']'.
    if (op != Operator::none && items_since_operator == 1) return std::nullopt;
    items.push_back(std::move(item));
    ++items_since_operator;
  }
  // Running out of input before ']' fails, and so does an operator with no right operand.
  if (i >= p.size() || (op != Operator::none && items_since_operator != 1)) return std::nullopt;
  ++i;
  if (op == Operator::none) {
    // Without nested classes the items are joined back into one flat class, so '[a-z0-9]' comes
    // back unchanged. With nesting, the union becomes an alternation of atoms.
    if (std::ranges::none_of(items, &ClassItem::nested)) {
      std::string flat = negated ? "[^" : "[";
      for (const ClassItem& item : items) flat += item.source;
      return flat + "]";
    }
    std::string alternatives;
    for (const ClassItem& item : items) alternatives += (alternatives.empty() ? "" : "|") + item.atom;
    const std::string expression = "(?:" + alternatives + ")";
    return negated ? any_code_point_except(expression) : expression;
  }
  // The first item is the one that gets matched, and each later item becomes a lookahead in front
  // of it. '[[a-z]--[aeiou]]' becomes '(?:(?![aeiou])[a-z])'. With '&&' the lookaheads use '(?='
  // instead.
  std::string expression = "(?:";
  for (std::size_t k = 1; k < items.size(); ++k) {
    expression += (op == Operator::intersection ? "(?=" : "(?!") + items[k].atom + ")";
  }
  expression += items[0].atom + ")";
  return negated ? any_code_point_except(expression) : expression;
}

std::optional<std::string> translate_classes(std::string_view p) {
  std::string out;
  for (std::size_t i = 0; i < p.size();) {
    // A backslash and the character after it are copied together, so an escaped '[' never starts a
    // class.
    if (p[i] == '\\') {
      out.append(p.substr(i, 2));
      i += 2;
    } else if (p[i] == '[') {
      auto translated = translate_class(p, i);
      if (!translated) return std::nullopt;
      out += *translated;
    } else {
      out.push_back(p[i++]);
    }
  }
  return out;
}

}  // namespace

struct Regex::Code {
  // Holds one pcre2_code and frees it in the destructor. Copying is deleted, so only the
  // shared_ptr in Regex shares it and the code is freed once.
  explicit Code(pcre2_code* compiled) : code(compiled) {}
  ~Code() { pcre2_code_free(code); }
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;

  pcre2_code* code;
};

std::expected<Regex, Error> Regex::create(const std::string& pattern, bool ignore_case) {
  // Closest to ECMAScript's "u" mode: "[^]" matches anything, "$" only at the end,
  // \u escapes, and \d \w \s stay ASCII.
  const auto translated = translate_classes(pattern);
  // The syntax check runs on the translated text. Any '(?:', '(?=' and '(?!' groups that
  // translation adds pass that check.
  if (!translated || !is_ecmascript_syntax(*translated)) return std::unexpected(Error{"invalid regular expression"});
  std::uint32_t options = PCRE2_UTF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX;
  if (ignore_case) options |= PCRE2_CASELESS;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) return std::unexpected(Error{"out of memory"});
  pcre2_set_compile_extra_options(context, PCRE2_EXTRA_ALT_BSUX);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()), translated->size(), options, &error_code,
                                   &error_offset, context);
  // The compile context is freed before the result is checked, so neither the success path nor the
  // failure path keeps it.
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    // PCRE2's message is written into a fixed buffer of 256 code units and appended to the error
    // text.
    pcre2_get_error_message(error_code, message, sizeof(message));
    return std::unexpected(Error{"invalid regular expression: " + std::string(reinterpret_cast<char*>(message))});
  }
  return Regex(std::make_shared<const Code>(code));
}

std::optional<std::vector<std::optional<std::string>>> Regex::match(std::string_view subject) const {
  // Each call creates its own match data from the pattern, so calls do not share match state. Both
  // return paths free it.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (data == nullptr) return std::nullopt;
  // The start offset and the options are 0, so a match may begin anywhere in subject unless the
  // pattern anchors itself.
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
    // pcre2_match returns one more than the highest group that was set. Groups at or past rc, and
    // groups unset in the ovector, become nullopt. For '(a)|(b)' on 'b', rc is 3: group 1 is
    // nullopt and group 2 is 'b'.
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
