// memory.cpp -- the host's allocator for modules, with a count of blocks
// not yet returned, and the small string helpers.
#include "host/services/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/api/host_services.h"

namespace {
size_t outstanding = 0;
}

namespace host {
size_t outstanding_blocks() { return outstanding; }
}  // namespace host

void* alcmem(size_t size) {
  void* block = std::calloc(1, size == 0 ? 1 : size);
  if (block == nullptr) {
    std::fputs("host: out of memory\n", stderr);
    std::abort();
  }
  ++outstanding;
  return block;
}

void galfree(void* block) {
  if (block == nullptr) return;
  std::free(block);
  --outstanding;
}

char* stzcpy(char* dst, const char* src, size_t size) {
  if (size == 0) return dst;
  size_t n = src != nullptr ? strnlen(src, size - 1) : 0;
  if (n > 0) std::memcpy(dst, src, n);  // a null SRC copies nothing
  dst[n] = '\0';
  return dst;
}

char* fileparts(int selector, const char* path, char* buffer, size_t size) {
  const char* part = path != nullptr ? path : "";
  if (selector == 1) {
    const char* slash = std::strrchr(part, '/');
    if (slash != nullptr) part = slash + 1;
  }
  return stzcpy(buffer, part, size);
}
