/*
 * Encodes bytes as Z85 by reading each 4-byte group as a big-endian 32-bit number and writing its
 * five base-85 digits, most significant first.
 */
#include "shell/base/z85.h"

#include <cassert>

namespace shell {

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  assert(bytes.size() % 4 == 0);
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char block[5];
    // Filling from the end puts the least significant digit last; 85^5 exceeds 2^32, so five
    // digits hold any group.
    for (int j = 4; j >= 0; --j) {
      block[j] = kAlphabet[value % 85];
      value /= 85;
    }
    text.append(block, 5);
  }
  return text;
}

}  // namespace shell
