/*
 * Turns a pattern string into a list of parts, and turns parts back into an anchored regular
 * expression and into a pattern string. parse_pattern_string tokenizes strictly, then
 * PatternParser walks the tokens with try_consume. Adjacent literal text gathers in
 * pending_fixed_value_ and is flushed as one fixed_text part before the next group. Fixed text,
 * prefixes and suffixes pass through the encoding callback before they are stored.
 * generate_regexp_and_names makes one capture per non-fixed part and lists the names in capture
 * order. generate_pattern_string adds braces and escapes wherever the output would otherwise
 * reparse differently.
 */
#include "url/detail/pattern_parser.h"

#include <algorithm>
#include <optional>

#include "url/detail/pattern_tokenizer.h"
#include "url/detail/unicode.h"

namespace url::detail {

namespace {

// A full wildcard matches anything, including the delimiter.
constexpr std::string_view kFullWildcardRegexp = ".*";

// A lazy run of one or more code points other than the delimiter; delimiter "/" gives "[^\/]+?".
std::string segment_wildcard_regexp(const PartOptions& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

// none maps to "", so callers can append the result unconditionally.
std::string_view modifier_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::optional: return "?";
    case PartModifier::zero_or_more: return "*";
    case PartModifier::one_or_more: return "+";
    case PartModifier::none: break;
  }
  return "";
}

// Both helpers return 0 for an empty string, and callers treat 0 as "no code point".
char32_t first_code_point(std::string_view utf8) {
  const std::u32string decoded = utf8_decode(utf8);
  return decoded.empty() ? 0 : decoded.front();
}

char32_t last_code_point(std::string_view utf8) {
  const std::u32string decoded = utf8_decode(utf8);
  return decoded.empty() ? 0 : decoded.back();
}

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const PartOptions& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)), options_(options), encode_(encode), segment_wildcard_(segment_wildcard_regexp(options)) {}

  std::expected<std::vector<Part>, Error> run();

 private:
  // Advances index_ only on a match; on a miss the position is unchanged, so the next try_consume
  // tests the same token.
  const Token* try_consume(TokenType type) {
    if (tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::other_modifier);
    return token != nullptr ? token : try_consume(TokenType::asterisk);
  }
  // An asterisk counts as a wildcard only when no name came first, so in ":id*" the '*' is left
  // for try_consume_modifier.
  const Token* try_consume_regexp_or_wildcard(const Token* name) {
    const Token* token = try_consume(TokenType::regexp);
    if (name == nullptr && token == nullptr) token = try_consume(TokenType::asterisk);
    return token;
  }
  // Joins consecutive plain and escaped characters; used for the prefix and suffix inside "{...}".
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::character);
      if (token == nullptr) token = try_consume(TokenType::escaped_character);
      if (token == nullptr) return result;
      result += token->value;
    }
  }
  std::expected<void, Error> maybe_add_part_from_pending_fixed_value();
  std::expected<void, Error> add_part(std::string prefix, const Token* name, const Token* regexp_or_wildcard,
                                      std::string suffix, const Token* modifier);
  bool is_duplicate_name(std::string_view name) const {
    return std::ranges::any_of(parts_, [&](const Part& part) { return part.name == name; });
  }

  std::vector<Token> tokens_;
  // options_ and encode_ are references; parse_pattern_string builds and runs the parser in one
  // expression, so both outlive it.
  const PartOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  // Unnamed groups are named "0", "1", … in the order they are added.
  std::size_t next_numeric_name_ = 0;
};

// When encoding fails, the pending text is left in place and the error is returned.
std::expected<void, Error> PatternParser::maybe_add_part_from_pending_fixed_value() {
  if (pending_fixed_value_.empty()) return {};
  auto encoded = encode_(pending_fixed_value_);
  if (!encoded) return std::unexpected(encoded.error());
  pending_fixed_value_.clear();
  parts_.push_back({PartType::fixed_text, std::move(*encoded), PartModifier::none, "", "", ""});
  return {};
}

// "To add a part given a pattern parser parser, a string prefix, a token name token,
// a token regexp or wildcard token, a string suffix, and a token modifier token."
std::expected<void, Error> PatternParser::add_part(std::string prefix, const Token* name_token,
                                                   const Token* regexp_or_wildcard, std::string suffix,
                                                   const Token* modifier_token) {
  // With no name, regexp or modifier, "{abc}" is plain text and joins the pending literal.
  PartModifier modifier = PartModifier::none;
  if (modifier_token != nullptr) {
    if (modifier_token->value == "?") modifier = PartModifier::optional;
    if (modifier_token->value == "*") modifier = PartModifier::zero_or_more;
    if (modifier_token->value == "+") modifier = PartModifier::one_or_more;
  }
  if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == PartModifier::none) {
    pending_fixed_value_ += prefix;
    return {};
  }
  if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return added;
  // A modifier without a group, as in "{abc}?", makes a fixed part carrying that modifier; "{}?"
  // adds nothing.
  if (name_token == nullptr && regexp_or_wildcard == nullptr) {
    if (prefix.empty()) return {};
    auto encoded = encode_(prefix);
    if (!encoded) return std::unexpected(encoded.error());
    parts_.push_back({PartType::fixed_text, std::move(*encoded), modifier, "", "", ""});
    return {};
  }
  std::string regexp_value;
  if (regexp_or_wildcard == nullptr) {
    regexp_value = segment_wildcard_;
  } else if (regexp_or_wildcard->type == TokenType::asterisk) {
    regexp_value = kFullWildcardRegexp;
  } else {
    regexp_value = regexp_or_wildcard->value;
  }
  // A regexp equal to either wildcard is stored as that wildcard type with an empty value, so
  // "(.*)" and "*" give the same part.
  PartType type = PartType::regexp;
  if (regexp_value == segment_wildcard_) {
    type = PartType::segment_wildcard;
    regexp_value.clear();
  } else if (regexp_value == kFullWildcardRegexp) {
    type = PartType::full_wildcard;
    regexp_value.clear();
  }
  std::string name;
  if (name_token != nullptr) {
    name = name_token->value;
  } else {
    // The counter advances even when the duplicate check below then fails.
    name = std::to_string(next_numeric_name_++);
  }
  if (is_duplicate_name(name)) return std::unexpected(Error{"duplicate group name \"" + name + "\""});
  auto encoded_prefix = encode_(prefix);
  if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
  auto encoded_suffix = encode_(suffix);
  if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
  parts_.push_back({type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                    std::move(*encoded_suffix)});
  return {};
}

// "To parse a pattern string given a string input, options options, and encoding callback."
std::expected<std::vector<Part>, Error> PatternParser::run() {
  // The loop ends once the end token is consumed; every path through it consumes at least one
  // token or returns.
  while (index_ < tokens_.size()) {
    const Token* char_token = try_consume(TokenType::character);
    const Token* name_token = try_consume(TokenType::name);
    const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
    if (name_token != nullptr || regexp_or_wildcard != nullptr) {
      // A character before a group counts as its prefix only when it equals the options prefix. In
      // "/:id" with prefix "/", the "/" is the prefix; in "a:id" the "a" goes to the pending
      // literal.
      std::string prefix = char_token != nullptr ? char_token->value : std::string();
      if (!prefix.empty() && prefix != options_.prefix) {
        pending_fixed_value_ += prefix;
        prefix.clear();
      }
      if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return std::unexpected(added.error());
      const Token* modifier = try_consume_modifier();
      if (auto added = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !added) {
        return std::unexpected(added.error());
      }
      continue;
    }
    const Token* fixed_token = char_token;
    if (fixed_token == nullptr) fixed_token = try_consume(TokenType::escaped_character);
    if (fixed_token != nullptr) {
      pending_fixed_value_ += fixed_token->value;
      continue;
    }
    // Reads "{prefix :name (regexp) suffix}" followed by an optional modifier; every piece inside
    // the braces may be absent.
    if (try_consume(TokenType::open) != nullptr) {
      std::string prefix = consume_text();
      const Token* name = try_consume(TokenType::name);
      const Token* regexp = try_consume_regexp_or_wildcard(name);
      std::string suffix = consume_text();
      if (try_consume(TokenType::close) == nullptr) return std::unexpected(Error{"missing \"}\" in pattern"});
      const Token* modifier = try_consume_modifier();
      if (auto added = add_part(std::move(prefix), name, regexp, std::move(suffix), modifier); !added) {
        return std::unexpected(added.error());
      }
      continue;
    }
    if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return std::unexpected(added.error());
    // Any token other than the end token here, such as an unmatched "}", is an error.
    if (try_consume(TokenType::end) == nullptr) return std::unexpected(Error{"unexpected token in pattern"});
  }
  return std::move(parts_);
}

}  // namespace

std::expected<std::vector<Part>, Error> parse_pattern_string(std::string_view input, const PartOptions& options,
                                                             const EncodingCallback& encode) {
  auto tokens = tokenize(utf8_decode(input), TokenizePolicy::strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// "To generate a regular expression and name list from a part list and options."
RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts, const PartOptions& options) {
  // The result is anchored with "^" and "$"; names get one entry per non-fixed part, in the same
  // order as the capture groups.
  RegexpAndNames out;
  std::string& result = out.regexp;
  result = "^";
  for (const Part& part : parts) {
    const std::string_view modifier = modifier_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      // Fixed text with a modifier is wrapped in a non-capturing group so the modifier covers all
      // of it.
      if (part.modifier == PartModifier::none) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier;
      }
      continue;
    }
    out.names.push_back(part.name);
    std::string regexp_value = part.value;
    if (part.type == PartType::segment_wildcard) {
      regexp_value = segment_wildcard_regexp(options);
    } else if (part.type == PartType::full_wildcard) {
      regexp_value = kFullWildcardRegexp;
    }
    // none and optional capture a single match; for + and * the repetition goes inside the capture
    // so one group holds every repeat.
    const bool single = part.modifier == PartModifier::none || part.modifier == PartModifier::optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        result += "(" + regexp_value + ")";
        result += modifier;
      } else {
        result += "((?:" + regexp_value + ")";
        result += modifier;
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")";
      result += modifier;
      continue;
    }
    // Prefix "/", a segment wildcard and "+" give "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))". A "*"
    // modifier appends "?" to make the whole group optional.
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value + "))*)" +
              suffix + ")";
    if (part.modifier == PartModifier::zero_or_more) result += "?";
  }
  result += "$";
  return out;
}

// "To generate a pattern string from a part list and options."
std::string generate_pattern_string(const std::vector<Part>& parts, const PartOptions& options) {
  std::string result;
  const char32_t options_prefix = first_code_point(options.prefix);
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    const std::string_view modifier = modifier_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}";
        result += modifier;
      }
      continue;
    }
    // Numeric names come from next_numeric_name_, so a leading digit marks a group that was
    // unnamed.
    const bool custom_name = !is_ascii_digit(static_cast<unsigned char>(part.name[0]));
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare ":foo" followed by fixed text that starts with a name character would reparse as a
    // longer name. Followed by an unnamed group, it would take that group's "(...)" as its own
    // regexp. Both cases need braces.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == PartModifier::none && next != nullptr && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping = is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = is_ascii_digit(static_cast<unsigned char>(next->name[0]));
      }
    }
    // After fixed text ending in the prefix character, e.g. "/a/" then ":id" with no prefix,
    // writing "/a/:id" would reparse with "/" as id's prefix, so braces are added.
    if (!needs_grouping && part.prefix.empty() && previous != nullptr && previous->type == PartType::fixed_text &&
        options_prefix != 0 && last_code_point(previous->value) == options_prefix) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      // An unnamed full wildcard is written as "*" only where a bare asterisk reparses as a
      // wildcard. Right after an ungrouped part with no modifier, the parser would read "*" as
      // that part's modifier, so "(.*)" is written instead.
      if (!custom_name && (previous == nullptr || previous->type == PartType::fixed_text ||
                           previous->modifier != PartModifier::none || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcardRegexp) + ")";
      }
    }
    // A backslash stops a suffix such as "bar" from being read as part of the name: the output is
    // "{:foo\bar}".
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier;
  }
  return result;
}

// Works byte by byte; UTF-8 continuation bytes are all 0x80 or above, so they never match. "a:b"
// becomes "a\:b".
std::string escape_pattern_string(std::string_view input) {
  std::string out;
  for (const char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Escapes regexp syntax characters and '/', so "a.b/" becomes "a\.b\/".
std::string escape_regexp_string(std::string_view input) {
  std::string out;
  for (const char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace url::detail
