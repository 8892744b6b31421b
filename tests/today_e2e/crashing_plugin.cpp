// Today plug-ins that fail in their creating entry, for the tests of the item host's
// containment: built once to crash and once (TB_HANGING_PLUGIN) to never return.
#include <unistd.h>

#include <csignal>
#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint32_t tb_ordinal_240(void*, uint32_t) {
#ifdef TB_HANGING_PLUGIN
  for (;;) pause();
#else
  std::raise(SIGSEGV);
#endif
  return 0;
}
