// The stand-in programs put into a device: written once, and again only when they changed. A
// device on another file system than the build gets one copy, the other names linked to it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devicehost/standins/install.h"
#include "tests/platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct FileId {
  dev_t dev;
  ino_t ino;
  timespec changed;  // ctime: moves with every write, link and unlink of the file
  bool operator==(const FileId& o) const {
    return dev == o.dev && ino == o.ino && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::vector<FileId> Ids(const fs::path& device) {
  std::vector<FileId> ids;
  for (const std::string& name : standins::StandinNames()) {
    struct stat st {};
    EXPECT_EQ(::stat((device / "fs" / "Windows" / name).c_str(), &st), 0) << name;
    ids.push_back({st.st_dev, st.st_ino, st.st_ctim});
  }
  return ids;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes the "built" stand-in anew (a new file, as a build's link step makes it).
void Build(const fs::path& binary, const std::string& content) {
  fs::path tmp = binary.string() + ".tmp";
  std::ofstream(tmp, std::ios::binary) << content;
  fs::permissions(tmp, fs::perms::owner_all);
  fs::rename(tmp, binary);
}

TEST(StandinsInstallTest, OnlyWhatIsMissingOrChangedIsWritten) {
  platform::TempDir build;
  const fs::path binary = build.File("tb_standin");
  // A device beside the build, and one on another file system when the machine has one.
  std::vector<fs::path> devices = {build.File("device")};
  struct stat here {}, shm {};
  if (::stat(build.path().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 &&
      here.st_dev != shm.st_dev) {
    char pattern[] = "/dev/shm/tb-standins-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) devices.push_back(pattern);
  }
  for (const fs::path& device : devices) {
    SCOPED_TRACE(device);
    Build(binary, "version 1");
    ASSERT_TRUE(standins::InstallStandins(device, binary).ok());
    const std::vector<FileId> first = Ids(device);
    for (const FileId& id : first) EXPECT_EQ(id.ino, first.front().ino) << "one file, linked";

    ASSERT_TRUE(standins::InstallStandins(device, binary).ok());
    EXPECT_EQ(Ids(device), first) << "a second install wrote again";

    fs::remove(device / "fs" / "Windows" / "tmail.exe");
    ASSERT_TRUE(standins::InstallStandins(device, binary).ok());
    EXPECT_EQ(Read(device / "fs" / "Windows" / "tmail.exe"), "version 1");

    Build(binary, "version 2");
    ASSERT_TRUE(standins::InstallStandins(device, binary).ok());
    for (const std::string& name : standins::StandinNames()) {
      EXPECT_EQ(Read(device / "fs" / "Windows" / name), "version 2") << name;
    }
    const std::vector<FileId> second = Ids(device);
    ASSERT_TRUE(standins::InstallStandins(device, binary).ok());
    EXPECT_EQ(Ids(device), second);
    if (device.string().starts_with("/dev/shm/")) fs::remove_all(device);
  }
}

}  // namespace
