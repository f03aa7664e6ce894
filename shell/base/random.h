#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "shell/base/error.h"

namespace shell {

// Fills `out` from the system's random source (getrandom).
[[nodiscard]] std::expected<void, Error> fill_random(std::span<std::uint8_t> out);

}  // namespace shell
