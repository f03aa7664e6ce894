// Linked with the program's replaced operator new: a request that cannot be served ends the
// process with one line, whatever form of operator new it went through.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

struct Request {
  std::size_t size;
  std::size_t alignment;  // 0: the plain form
  bool array = false;
};

// Through a volatile copy, so that the compiler sees neither the size nor the call as constant.
void allocate(Request request) {
  volatile std::size_t size = request.size;
  const std::align_val_t alignment{request.alignment};
  if (request.array) {
    void* memory = request.alignment == 0 ? ::operator new[](size) : ::operator new[](size, alignment);
    ::operator delete[](memory);
  } else {
    void* memory = request.alignment == 0 ? ::operator new(size) : ::operator new(size, alignment);
    ::operator delete(memory);
  }
}

TEST(MemoryGuard, ARequestThatCannotBeServedEndsTheProcess) {
  const Request requests[] = {
      {kMax - 8, 64},          // rounding up to the alignment would wrap around to 64
      {kMax, 16},              // the same with the smallest over-alignment
      {std::size_t{1} << 62, 64},
      {std::size_t{1} << 62, 0},
      {kMax, 0},
      {std::size_t{1} << 62, 0, true},
      {kMax - 8, 64, true},
  };
  for (const Request& request : requests) {
    SCOPED_TRACE("size " + std::to_string(request.size) + ", alignment " + std::to_string(request.alignment));
    EXPECT_EXIT(allocate(request), ::testing::KilledBySignal(SIGABRT),
                "memory allocation of " + std::to_string(request.size) + " bytes failed\n");
  }
}

TEST(MemoryGuard, TheNoThrowFormsAnswerNull) {
  volatile std::size_t size = std::size_t{1} << 62;
  volatile std::size_t wrapping = kMax - 8;
  EXPECT_EQ(::operator new(size, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](size, std::nothrow), nullptr);
  EXPECT_EQ(::operator new(size, std::align_val_t{64}, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](wrapping, std::align_val_t{64}, std::nothrow), nullptr);
  void* memory = ::operator new(16, std::align_val_t{64}, std::nothrow);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 64, 0u);
  ::operator delete(memory, std::align_val_t{64}, std::nothrow);
}

TEST(MemoryGuard, ServableRequestsAreAlignedAndUsable) {
  for (std::size_t alignment : {16, 64, 4096}) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, alignment + 1}) {
      void* memory = ::operator new(size, std::align_val_t{alignment});
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignment, 0u) << alignment;
      std::fill_n(static_cast<char*>(memory), size, 'x');
      ::operator delete(memory, std::align_val_t{alignment});
    }
  }
}

}  // namespace
