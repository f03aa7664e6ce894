#pragma once

#include <cstdint>
#include <vector>

namespace shell {

// RGBA pixels, rows from the top, red first.
struct Image {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

}  // namespace shell
