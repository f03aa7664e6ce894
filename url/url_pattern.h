#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/error.h"
#include "url/url_pattern_init.h"

namespace url {

struct UrlPatternOptions {
  bool ignore_case = false;
};

// One component's input and its groups, in pattern order; an unmatched group is nullopt.
struct UrlPatternComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

// A URL pattern by the WHATWG URL Pattern Standard. Immutable; copies share
// the compiled expressions.
class UrlPattern {
 public:
  // The constructor from a constructor string, with an optional base URL.
  [[nodiscard]] static std::expected<UrlPattern, Error> create(std::string_view pattern,
                                                               std::optional<std::string_view> base_url = std::nullopt,
                                                               UrlPatternOptions options = {});
  [[nodiscard]] static std::expected<UrlPattern, Error> create(const UrlPatternInit& init,
                                                               UrlPatternOptions options = {});

  // Whole-URL string input, parsed against base_url when given.
  [[nodiscard]] bool test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  [[nodiscard]] std::optional<UrlPatternResult> exec(std::string_view input,
                                                     std::optional<std::string_view> base_url = std::nullopt) const;
  [[nodiscard]] std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  [[nodiscard]] const std::string& protocol() const;
  [[nodiscard]] const std::string& username() const;
  [[nodiscard]] const std::string& password() const;
  [[nodiscard]] const std::string& hostname() const;
  [[nodiscard]] const std::string& port() const;
  [[nodiscard]] const std::string& pathname() const;
  [[nodiscard]] const std::string& search() const;
  [[nodiscard]] const std::string& hash() const;
  [[nodiscard]] bool has_regexp_groups() const;

  struct Compiled;

 private:
  explicit UrlPattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

  std::shared_ptr<const Compiled> compiled_;
};

// A remote page pattern as the permission check uses it: absent or empty search
// and hash become "*", absent, empty or "/" pathname becomes "*".
[[nodiscard]] std::expected<UrlPattern, Error> compile_remote_pattern(std::string_view constructor_string);

}  // namespace url
