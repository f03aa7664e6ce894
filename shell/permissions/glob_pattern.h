#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.h"

namespace shell {

// A wildcard pattern over labels: "*" matches any run of characters, "?" any one character,
// "[abc]", "[a-z]" and "[!abc]" one character of (or not of) a class; everything else matches
// itself, case-sensitively. Characters are bytes.
class GlobPattern {
 public:
  [[nodiscard]] bool matches(std::string_view text) const;
  [[nodiscard]] const std::string& source() const { return source_; }

 private:
  friend std::expected<GlobPattern, Error> compile_glob_pattern(std::string_view source);

  struct Range {
    unsigned char first;
    unsigned char last;
  };
  struct Token {
    enum class Kind { literal, any_one, any_run, one_of, none_of } kind;
    unsigned char literal = 0;
    std::vector<Range> ranges;  // for one_of and none_of
  };

  [[nodiscard]] static bool matches_one(const Token& token, unsigned char c);

  std::string source_;
  std::vector<Token> tokens_;
};

// Fails on an unclosed character class ("]" right after "[" or "[!" is a member).
[[nodiscard]] std::expected<GlobPattern, Error> compile_glob_pattern(std::string_view source);

}  // namespace shell
