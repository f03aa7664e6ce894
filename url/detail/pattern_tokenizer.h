/*
 * Declares tokenize, which produces Tokens whose index counts code points and whose value is
 * UTF-8, and the name code point test that the tokenizer uses for ':' names.
 */
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "url/error.h"

namespace url::detail {

enum class TokenType { open, close, regexp, name, character, escaped_character, other_modifier, asterisk, end, invalid_character };

struct Token {
  TokenType type;
  std::size_t index;  // in code points of the input
  std::string value;  // UTF-8
};

enum class TokenizePolicy { strict, lenient };

[[nodiscard]] std::expected<std::vector<Token>, Error> tokenize(std::u32string_view input, TokenizePolicy policy);

[[nodiscard]] bool is_valid_name_code_point(char32_t c, bool first);

}  // namespace url::detail
