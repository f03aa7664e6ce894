#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace shell {

// ZeroMQ Z85: every 4 bytes become 5 printable characters. The input size must be a
// multiple of 4.
[[nodiscard]] std::string z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace shell
