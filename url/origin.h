#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace url {

// The origin of a URL: a tuple of scheme, host and port, or opaque.
class Origin {
 public:
  [[nodiscard]] static Origin opaque() { return Origin(); }
  [[nodiscard]] static Origin tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port);

  [[nodiscard]] bool is_opaque() const { return opaque_; }
  // "null" when opaque; otherwise scheme "://" host, and ":" port when there is one.
  [[nodiscard]] std::string ascii_serialization() const;

  [[nodiscard]] const std::string& scheme() const { return scheme_; }
  [[nodiscard]] const std::string& host() const { return host_; }
  [[nodiscard]] std::optional<std::uint16_t> port() const { return port_; }

 private:
  Origin() = default;

  bool opaque_ = true;
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
};

}  // namespace url
