#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace url::detail {

// A URL record as the URL Standard defines it. Every text is UTF-8 and,
// apart from the scheme, already percent-encoded.
struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialized
  std::optional<std::uint16_t> port;
  bool has_opaque_path = false;
  std::vector<std::string> path;  // one element when opaque
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

}  // namespace url::detail
