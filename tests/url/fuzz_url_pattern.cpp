// libFuzzer target: compiling a pattern and matching a URL against it never
// crashes, and test() agrees with exec().
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/url_pattern.h"

namespace {

void check(const url::UrlPattern& pattern, std::string_view input) {
  const auto result = pattern.exec(input);
  if (result.has_value() != pattern.test(input)) std::abort();
  // The canonical pattern strings compile again.
  const std::string rebuilt = pattern.protocol() + "://" + pattern.hostname() + pattern.pathname();
  (void)url::UrlPattern::create(rebuilt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // First line: the pattern; the rest: the URL to match.
  const std::size_t newline = text.find('\n');
  const std::string_view pattern_text = text.substr(0, newline);
  const std::string_view input = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  if (auto pattern = url::UrlPattern::create(pattern_text, "https://example.com/base/")) check(*pattern, input);
  if (auto pattern = url::compile_remote_pattern(pattern_text)) check(*pattern, input);
  url::UrlPatternInit init;
  init.pathname = std::string(pattern_text);
  init.hostname = std::string(input);
  if (auto pattern = url::UrlPattern::create(init)) (void)pattern->exec(init);
  return 0;
}
