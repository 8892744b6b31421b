// A shared memory file mapped twice in one process (a window's surface by its owner and by the
// window server of the same process) is one mapping, given up by its last user.
#include "platform/linux/windows/shared_mappings.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::linux_backend {
namespace {

TEST(SharedMappingsTest, OneMappingPerFileUntilTheLastUserGivesItUp) {
  const size_t kSize = 3 * 4096;
  int fd = memfd_create("surface", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kSize), 0);
  auto* owner = static_cast<char*>(MapSharedFile(fd, kSize, /*writable=*/true));
  ASSERT_NE(owner, nullptr);
  int passed = dup(fd);  // as the surface reaches the server
  void* server = MapSharedFile(passed, kSize - 100, /*writable=*/false);
  EXPECT_EQ(server, owner);

  // A read-only mapping is not handed out for writing.
  int other = memfd_create("other", MFD_CLOEXEC);
  ASSERT_EQ(ftruncate(other, kSize), 0);
  void* read_only = MapSharedFile(other, kSize, false);
  void* writable = MapSharedFile(other, kSize, true);
  EXPECT_NE(read_only, writable);
  UnmapSharedFile(read_only);
  UnmapSharedFile(writable);

  UnmapSharedFile(owner);
  owner[0] = 'x';  // still mapped: the server uses it
  EXPECT_EQ(static_cast<char*>(server)[0], 'x');
  UnmapSharedFile(server);
  unsigned char resident = 0;
  EXPECT_NE(mincore(server, 4096, &resident), 0) << "unmapped with its last user";
  close(fd);
  close(passed);
  close(other);
}

}  // namespace
}  // namespace platform::linux_backend
