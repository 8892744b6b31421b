#include "platform/linux/processes/resident_heap.h"

#include <malloc.h>

namespace platform::linux_backend {

void UseResidentHeap() {
  constexpr int kLargeBlock = 128 * 1024;  // glibc's own first bound, kept from here on
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  mallopt(M_TRIM_THRESHOLD, kLargeBlock);
}

void TrimHeap() { malloc_trim(0); }

}  // namespace platform::linux_backend
