/*
 * Compiles a wildcard text into a flat list of tokens once, then tests label texts against that
 * list. compile_glob_pattern reads the source byte by byte, folding each run of stars into one
 * any_run token and turning each bracket class into byte ranges. matches walks the text and the
 * tokens together. It calls matches_one for every token that is not a star, and remembers only the
 * latest star to retry from. The source text is kept beside the tokens so that source() can return
 * it.
 */
#include "shell/permissions/glob_pattern.h"

#include <algorithm>
#include <optional>

namespace shell {

std::expected<GlobPattern, Error> compile_glob_pattern(std::string_view source) {
  using Kind = GlobPattern::Token::Kind;
  GlobPattern pattern;
  pattern.source_ = std::string(source);
  for (std::size_t i = 0; i < source.size(); ++i) {
    // The byte is read as unsigned, so bytes above 127 compare as 128 to 255 in literals and
    // ranges.
    auto c = static_cast<unsigned char>(source[i]);
    if (c == '*') {
      // Runs of stars mean the same as one.
      if (pattern.tokens_.empty() || pattern.tokens_.back().kind != Kind::any_run) {
        pattern.tokens_.push_back({Kind::any_run, 0, {}});
      }
    } else if (c == '?') {
      pattern.tokens_.push_back({Kind::any_one, 0, {}});
    } else if (c == '[') {
      std::size_t j = i + 1;
      // After "[", either "!" or "^" negates the class; "[!]x]" has "]" and "x" as members,
      // because the ']' check skips the first position after the negation too.
      bool negated = j < source.size() && (source[j] == '!' || source[j] == '^');
      if (negated) ++j;
      std::vector<GlobPattern::Range> ranges;
      // A "]" right after the opening bracket is a member, not the end.
      for (bool first = true; j < source.size() && (first || source[j] != ']'); first = false) {
        auto low = static_cast<unsigned char>(source[j]);
        // A dash makes a range only when a character other than "]" follows it, so "[a-]" gives
        // the members "a" and "-".
        if (j + 2 < source.size() && source[j + 1] == '-' && source[j + 2] != ']') {
          ranges.push_back({low, static_cast<unsigned char>(source[j + 2])});
          j += 3;
        } else {
          ranges.push_back({low, low});
          j += 1;
        }
      }
      // The loop stops either on "]" or at the end, so reaching the end means "[abc" had no
      // closing bracket.
      if (j >= source.size()) {
        return std::unexpected(Error{"unclosed character class in pattern \"" + std::string(source) + "\""});
      }
      pattern.tokens_.push_back({negated ? Kind::none_of : Kind::one_of, 0, std::move(ranges)});
      // j points at the closing "]", and the outer loop's ++i steps past it.
      i = j;
    } else {
      pattern.tokens_.push_back({Kind::literal, c, {}});
    }
  }
  return pattern;
}

bool GlobPattern::matches_one(const Token& token, unsigned char c) {
  auto in_class = [&] {
    return std::ranges::any_of(token.ranges, [c](const Range& r) { return r.first <= c && c <= r.last; });
  };
  switch (token.kind) {
    case Token::Kind::literal: return token.literal == c;
    case Token::Kind::any_one: return true;
    case Token::Kind::one_of: return in_class();
    case Token::Kind::none_of: return !in_class();
    // Stars never reach here because matches handles them itself; any_run falls through to false.
    case Token::Kind::any_run: break;
  }
  return false;
}

// Trace of "a*c" on "abc": "a" matches, the star is recorded with star_text 1, and "b" fails
// against "c". It backtracks to p 2 and t 2, and "c" matches, so the answer is true. An empty
// pattern matches only empty text.
bool GlobPattern::matches(std::string_view text) const {
  // Greedy scan that backtracks only to the latest star: linear in practice, never exponential.
  std::size_t t = 0;
  std::size_t p = 0;
  std::optional<std::size_t> star_token;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) {
      star_token = p++;
      star_text = t;
    } else if (p < tokens_.size() && matches_one(tokens_[p], static_cast<unsigned char>(text[t]))) {
      ++p;
      ++t;
    } else if (star_token) {
      p = *star_token + 1;
      // Each retry lets the latest star swallow one more character before matching resumes after
      // it.
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) ++p;
  return p == tokens_.size();
}

}  // namespace shell
