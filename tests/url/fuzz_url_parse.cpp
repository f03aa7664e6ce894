// libFuzzer target: parsing never crashes, and the href of a parsed URL parses
// to the same href.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first line, when there is one, is a base URL.
  const std::size_t newline = text.find('\n');
  std::optional<url::Url> base;
  std::string_view input = text;
  if (newline != std::string_view::npos) {
    if (auto parsed = url::Url::parse(text.substr(0, newline))) base = std::move(*parsed);
    input = text.substr(newline + 1);
  }
  const auto parsed = url::Url::parse(input, base ? &*base : nullptr);
  if (!parsed) return 0;
  const std::string href = parsed->href();
  const auto again = url::Url::parse(href);
  if (!again || again->href() != href) std::abort();
  // Every getter and the origin must be computable.
  (void)parsed->origin().ascii_serialization();
  (void)(parsed->protocol() + parsed->username() + parsed->password() + parsed->host() + parsed->hostname() +
         parsed->port() + parsed->pathname() + parsed->search() + parsed->hash());
  url::Url copy = *parsed;
  copy.append_query_pairs({{input, input}});
  const auto with_query = url::Url::parse(copy.href());
  if (!with_query || with_query->href() != copy.href()) std::abort();
  return 0;
}
