#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shell/assets/asset_table.h"
#include "shell/base/error.h"

namespace shell {

// Written into a page's style element; every occurrence gets a fresh nonce when served.
inline constexpr std::string_view style_nonce_placeholder = "{{VANTOMA_STYLE_NONCE}}";

// Where nonces come from; tests supply their own.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  [[nodiscard]] virtual std::expected<std::uint64_t, Error> next() = 0;
};

// The system's random source, getrandom(2).
class SystemRandom final : public RandomSource {
 public:
  [[nodiscard]] std::expected<std::uint64_t, Error> next() override;
};

// An HTML asset ready to send, with the value of its "Content-Security-Policy" header.
struct ServedPage {
  std::string body;
  std::string content_security_policy;
};

// Gives each style-nonce placeholder of the page a fresh nonce and completes the configured
// policy with those nonces (style-src) and the page's hashes (script-src, style-src).
[[nodiscard]] std::expected<ServedPage, Error> serve_html(std::string page,
                                                          std::string_view policy,
                                                          std::span<const CspHash> hashes,
                                                          RandomSource& random);

}  // namespace shell
