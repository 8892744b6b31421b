// Mappings of shared memory files, one per file in a process: a window's surface that its owner
// and the window server of the same process (devicehost's shell and its server thread) both map
// is mapped once, so that its pages count once in the process's resident memory.
#pragma once

#include <cstddef>

namespace platform::linux_backend {

// Maps the first `size` bytes of the file `fd` shared, writable or read-only. A mapping of the
// same file made here before that covers them (writable, when writing is asked for) is handed
// out again. Null on failure, with errno set.
void* MapSharedFile(int fd, size_t size, bool writable);
// Gives up a mapping MapSharedFile returned; the last to give it up unmaps it.
void UnmapSharedFile(void* address);

}  // namespace platform::linux_backend
