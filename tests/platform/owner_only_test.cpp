// A device's private files: run/, the registry (with its -wal and -shm), device.json. Made for
// the owner alone, and tightened when an existing device is opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/linux/device/device_root.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "tests/platform/temp_dir.h"

namespace platform::linux_backend {
namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 01000000;  // missing: matches no mode
  return st.st_mode & 07777;
}

// The umask of a careless shell, so that only the code decides what others may do.
class OwnerOnlyTest : public ::testing::Test {
 protected:
  void SetUp() override { old_umask_ = umask(022); }
  void TearDown() override { umask(old_umask_); }

  // Opens the registry and writes a value: while it stays open, the WAL files exist next to
  // registry.db.
  static std::unique_ptr<SqliteRegistry> UseRegistry(const std::string& path) {
    auto reg = SqliteRegistry::Open(path, {});
    EXPECT_TRUE(reg.ok()) << reg.status().ToString();
    if (!reg.ok()) return nullptr;
    EXPECT_TRUE((*reg)->CreateKey(RegRoot::kLocalMachine, "Software\\Test").ok());
    EXPECT_TRUE(
        (*reg)->SetValue(RegRoot::kLocalMachine, "Software\\Test", RegValue::Dword("v", 1)).ok());
    return std::move(reg).value();
  }

  TempDir tmp_;
  mode_t old_umask_ = 0;
};

TEST_F(OwnerOnlyTest, ANewDeviceIsItsOwnersAlone) {
  const std::string dir = tmp_.File("phone");
  auto root = DeviceRoot::Open(dir);
  ASSERT_TRUE(root.ok()) << root.status().ToString();
  auto reg = UseRegistry((*root)->RegistryPath());
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_EQ(ModeOf(dir + "/run"), 0700u);
  EXPECT_EQ(ModeOf(dir + "/device.json"), 0600u);
  for (const char* file : {"/registry.db", "/registry.db-wal", "/registry.db-shm"}) {
    EXPECT_EQ(ModeOf(dir + file), 0600u) << file;
  }
  // A profile saved later keeps the mode.
  ASSERT_TRUE((*root)->SaveProfile((*root)->profile()).ok());
  EXPECT_EQ(ModeOf(dir + "/device.json"), 0600u);
}

TEST_F(OwnerOnlyTest, OpeningAnOpenDeviceTightensItAndKeepsItsContents) {
  const std::string dir = tmp_.File("phone");
  ASSERT_TRUE(DeviceRoot::Open(dir).ok());
  auto reg = UseRegistry(dir + "/registry.db");  // another program keeps it open
  // As an older version left it: readable by everyone.
  for (const char* file :
       {"/device.json", "/registry.db", "/registry.db-wal", "/registry.db-shm"}) {
    ASSERT_EQ(chmod((dir + file).c_str(), 0644), 0) << file;
  }
  ASSERT_EQ(chmod((dir + "/run").c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  std::ifstream before(dir + "/device.json");
  std::string json((std::istreambuf_iterator<char>(before)), {});

  auto root = DeviceRoot::Open(dir);
  ASSERT_TRUE(root.ok()) << root.status().ToString();
  EXPECT_EQ(ModeOf(dir + "/run"), 0700u);
  for (const char* file :
       {"/device.json", "/registry.db", "/registry.db-wal", "/registry.db-shm"}) {
    EXPECT_EQ(ModeOf(dir + file), 0600u) << file;
  }
  EXPECT_EQ(ModeOf(dir), 0755u);  // a folder that exists may be one the user chose
  std::ifstream after(dir + "/device.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), json);

  // The registry alone (a program that opens no device root) tightens its files too.
  ASSERT_EQ(chmod((dir + "/registry.db-wal").c_str(), 0664), 0);
  auto second = UseRegistry((*root)->RegistryPath());
  EXPECT_EQ(ModeOf(dir + "/registry.db-wal"), 0600u);
}

}  // namespace
}  // namespace platform::linux_backend
