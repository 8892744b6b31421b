// A Today plug-in that crashes in its creating entry, for the test of the item host's
// containment.
#include <csignal>
#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint32_t tb_ordinal_240(void*, uint32_t) {
  std::raise(SIGSEGV);
  return 0;
}
