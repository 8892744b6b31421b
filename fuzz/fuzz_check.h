// What a fuzz target asserts beyond "no crash, no undefined behaviour": a failed check names
// itself and aborts, and libFuzzer keeps the input that did it as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace fuzz {

// How long a target waits for a thread or a peer before it gives up with a failed check. Longer
// than the -timeout of fuzz/run.sh (30 s), so that a real hang is reported by libFuzzer as a
// timeout with its input, and a loaded machine's pauses are not taken for hangs.
inline constexpr int kHangMilliseconds = 60000;

}  // namespace fuzz
