// The heap of a program that stays on the device all day (the service, the traffic driver, the
// device host, the Today item's host).
#pragma once

namespace platform::linux_backend {

// Called first in main, before any thread starts. One heap for all threads: glibc gives each
// thread that allocates an arena of its own, whose touched pages stay with it. And a block of
// 128 KB or more is always a mapping of its own, given back when it is freed, as is free space
// of that size at the heap's top: glibc otherwise raises both bounds to the largest block freed
// so far, and a program that once freed a large block (a 256 KB receive room of a thread that
// ended) then takes such blocks from the heap, whose pages stay resident after they are freed.
void UseResidentHeap();

// After the start: the heap's free pages are given back (what the start left behind).
void TrimHeap();

}  // namespace platform::linux_backend
