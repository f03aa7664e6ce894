/*
 * Splits a pattern, given as code points, into tokens: single characters, modifiers, braces,
 * escaped characters, ':' names and parenthesised regexp groups, always ending with an end token.
 * Tokenizer walks the input with two cursors. index_ marks where the current token starts, and
 * next_index_ is the position after the code point last read into code_point_. Each add_token
 * records a token stamped with index_ and then moves index_ on, which is how run advances. Under
 * the strict policy a malformed construct stops tokenizing with an Error; under the lenient policy
 * it becomes an invalid_character token.
 */
#include "url/detail/pattern_tokenizer.h"

#include <unicode/uchar.h>

#include "url/detail/unicode.h"

namespace url::detail {

// '$' and '_' are accepted outright. Otherwise the first code point needs ICU's ID_Start property,
// and later ones need ID_Continue, with U+200C and U+200D also allowed after the first.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$' || c == '_') return true;
  const auto code_point = static_cast<UChar32>(c);
  if (first) return u_hasBinaryProperty(code_point, UCHAR_ID_START) != 0;
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(code_point, UCHAR_ID_CONTINUE) != 0;
}

namespace {

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  std::expected<std::vector<Token>, Error> run();

 private:
  // Reads input_[next_index_] and then advances, with no bounds check, so callers must test the
  // position against input_.size() first.
  void get_next_code_point() { code_point_ = input_[next_index_++]; }
  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }
  // The token's index is the old index_, and its value is value_length code points from
  // value_position, stored as UTF-8. index_ then jumps to next_position, which ends the current
  // token.
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    tokens_.push_back({type, index_, utf8_encode(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_token_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }
  // "process a tokenizing error"
  std::expected<void, Error> tokenizing_error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::strict) return std::unexpected(Error{"invalid pattern syntax"});
    // In lenient mode the code points from value_position up to next_position become one
    // invalid_character token, and tokenizing goes on from next_position.
    add_token_with_default_length(TokenType::invalid_character, next_position, value_position);
    return {};
  }
  std::expected<void, Error> name();
  std::expected<void, Error> regexp();

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

// Called with index_ on ':' and next_index_ just past it. It reads the longest run of valid name
// code points, so ':foo/' gives a name token 'foo' and leaves index_ on '/'.
std::expected<void, Error> Tokenizer::name() {
  std::size_t name_position = next_index_;
  const std::size_t name_start = name_position;
  while (name_position < input_.size()) {
    seek_and_get_next_code_point(name_position);
    if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
    name_position = next_index_;
  }
  // A ':' that is not followed by a valid first name code point is an error covering only the ':'.
  if (name_position <= name_start) return tokenizing_error(name_start, index_);
  add_token_with_default_length(TokenType::name, name_position, name_start);
  return {};
}

// Called with index_ on '('. It scans to the matching ')', counting depth for nested parentheses,
// and stores the text between them without the outer parentheses.
std::expected<void, Error> Tokenizer::regexp() {
  std::size_t depth = 1;
  std::size_t regexp_position = next_index_;
  const std::size_t regexp_start = regexp_position;
  bool error = false;
  while (regexp_position < input_.size()) {
    seek_and_get_next_code_point(regexp_position);
    // Only ASCII is allowed, and the group may not start with '?', so an outer '(?' is refused.
    if (code_point_ > 0x7F || (regexp_position == regexp_start && code_point_ == '?')) {
      error = true;
      break;
    }
    // A backslash takes the next code point with it, so an escaped '(' or ')' leaves depth
    // unchanged. A backslash as the last code point is an error.
    if (code_point_ == '\\') {
      if (regexp_position == input_.size() - 1) {
        error = true;
        break;
      }
      get_next_code_point();
      if (code_point_ > 0x7F) {
        error = true;
        break;
      }
      regexp_position = next_index_;
      continue;
    }
    if (code_point_ == ')') {
      --depth;
      if (depth == 0) {
        regexp_position = next_index_;
        break;
      }
    } else if (code_point_ == '(') {
      ++depth;
      if (regexp_position == input_.size() - 1) {
        error = true;
        break;
      }
      const std::size_t temporary_position = next_index_;
      get_next_code_point();
      if (code_point_ != '?') {
        error = true;
        break;
      }
      next_index_ = temporary_position;
    }
    regexp_position = next_index_;
  }
  if (error) return tokenizing_error(regexp_start, index_);
  if (depth != 0) return tokenizing_error(regexp_start, index_);
  // regexp_position is one past the closing ')', and the minus one drops that ')'. For '(ab)' at
  // 0: regexp_start is 1 and regexp_position is 4, giving length 2 and value 'ab'. '()' gives
  // length 0, which is an error.
  const std::size_t regexp_length = regexp_position - regexp_start - 1;
  if (regexp_length == 0) return tokenizing_error(regexp_start, index_);
  add_token(TokenType::regexp, regexp_position, regexp_start, regexp_length);
  return {};
}

// "To tokenize a given string input and tokenize policy policy."
std::expected<std::vector<Token>, Error> Tokenizer::run() {
  // Every branch either adds a token, which moves index_ forward, or returns an error in strict
  // mode, so each pass advances.
  while (index_ < input_.size()) {
    seek_and_get_next_code_point(index_);
    // A default-constructed std::expected<void, Error> holds success, so branches that cannot fail
    // leave it as it is.
    std::expected<void, Error> step;
    switch (code_point_) {
      case '*':
        add_token_with_default_position_and_length(TokenType::asterisk);
        break;
      case '+':
      case '?':
        add_token_with_default_position_and_length(TokenType::other_modifier);
        break;
      // The escaped_character token holds only the code point after the backslash, but its index
      // points at the backslash itself.
      case '\\': {
        if (index_ == input_.size() - 1) {
          step = tokenizing_error(next_index_, index_);
          break;
        }
        const std::size_t escaped_index = next_index_;
        get_next_code_point();
        add_token_with_default_length(TokenType::escaped_character, next_index_, escaped_index);
        break;
      }
      case '{':
        add_token_with_default_position_and_length(TokenType::open);
        break;
      case '}':
        add_token_with_default_position_and_length(TokenType::close);
        break;
      case ':':
        step = name();
        break;
      case '(':
        step = regexp();
        break;
      default:
        add_token_with_default_position_and_length(TokenType::character);
        break;
    }
    if (!step) return std::unexpected(step.error());
  }
  // The end token has an empty value and an index equal to the input length.
  add_token_with_default_length(TokenType::end, index_, index_);
  return std::move(tokens_);
}

}  // namespace

std::expected<std::vector<Token>, Error> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace url::detail
