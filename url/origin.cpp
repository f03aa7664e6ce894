#include "url/origin.h"

namespace url {

Origin Origin::tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port) {
  Origin origin;
  origin.opaque_ = false;
  origin.scheme_ = std::move(scheme);
  origin.host_ = std::move(host);
  origin.port_ = port;
  return origin;
}

std::string Origin::ascii_serialization() const {
  if (opaque_) return "null";
  std::string out = scheme_ + "://" + host_;
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

}  // namespace url
