#include "shell/base/z85.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Z85, EncodesTheReferenceVector) {
  // The reference example of ZeroMQ RFC 32 (Z85).
  const std::uint8_t bytes[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(shell::z85_encode(bytes), "HelloWorld");
}

}  // namespace
