// Exhausted memory ends the process at once, after one line naming the failed allocation.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

[[noreturn]] void out_of_memory(std::size_t size) {
  std::fprintf(stderr, "memory allocation of %zu bytes failed\n", size);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  out_of_memory(size);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  const std::size_t align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a whole number of alignments; a size that cannot be rounded up to one
  // cannot be served either.
  if (size > std::numeric_limits<std::size_t>::max() - (align - 1)) out_of_memory(size);
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* memory = std::aligned_alloc(align, rounded ? rounded : align)) return memory;
  out_of_memory(size);
}
