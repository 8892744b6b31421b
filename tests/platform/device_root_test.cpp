/*
 * Checks DeviceRoot and DeviceClock against real directories under a TempDir. The first Open
 * creates the device folders and a device.json profile filled with defaults, and later opens read
 * that file back. A malformed profile fails with kCorruption and a message naming the bad part,
 * and the file is left byte for byte as it was. Keys DeviceProfile does not know survive a save
 * through its extra map. Phone paths map under FsDir and may not climb above it. Clocks opened on
 * one root share an offset that SetDeviceClockOffset and PassDeviceTime store in the profile.
 */
#include "platform/linux/device/device_root.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/linux/device/device_clock.h"
#include "tests/platform/temp_dir.h"

namespace platform::linux_backend {
namespace {

// Reads the whole file as raw bytes, so the tests can compare the exact text on disk.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// True only when stat succeeds and the path is a directory.
bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Records a failed Open with EXPECT rather than aborting, and returns nullptr so callers can
// ASSERT_TRUE on the result.
std::unique_ptr<DeviceRoot> OpenOrDie(const std::string& dir) {
  auto root = DeviceRoot::Open(dir);
  EXPECT_TRUE(root.ok()) << root.status().ToString();
  return root.ok() ? std::move(root).value() : nullptr;
}

TEST(DeviceRootTest, FirstUseCreatesTheDeviceWithDefaultProfile) {
  TempDir tmp;
  const std::string dir = tmp.File("phone");
  auto root = OpenOrDie(dir);
  ASSERT_TRUE(root);
  for (const char* sub : {"/fs", "/run", "/fs/Program Files", "/fs/Windows"}) {
    EXPECT_TRUE(IsDir(dir + sub)) << sub;
  }
  const DeviceProfile& p = root->profile();
  EXPECT_EQ(p.screen_width, 240);
  EXPECT_EQ(p.screen_height, 320);
  EXPECT_EQ(p.dpi, 96);
  // Version 5.2 passes as 5 * 10 + 2 = 52.
  EXPECT_EQ(p.os_major * 10 + p.os_minor, 52);
  EXPECT_EQ(p.platform_type, "PocketPC");
  EXPECT_EQ(p.ansi_code_page, 1252);
  EXPECT_EQ(p.locale, "en-US");
  // The default time zone is taken from the host, not fixed.
  EXPECT_EQ(p.time_zone, HostTimeZoneId());
  EXPECT_EQ(p.clock_offset_seconds, 0);
  // A second open reads the same file and changes nothing.
  std::string json = ReadFile(root->ProfilePath());
  // A second DeviceRoot on the same directory must load an equal profile and leave the file's
  // bytes untouched.
  auto again = OpenOrDie(dir);
  EXPECT_EQ(again->profile(), p);
  EXPECT_EQ(ReadFile(root->ProfilePath()), json);
}

TEST(DeviceRootTest, MalformedProfileIsAClearErrorAndStaysAsItWas) {
  struct Case {
    const char* json;
    const char* message_part;
  } cases[] = {
      {"{ \"dpi\": 96, ", "not valid JSON"},
      {"[1, 2]", "JSON object"},
      {"{\"dpi\": \"big\"}", "\"dpi\""},
      {"{\"locale\": 5}", "\"locale\""},
      {"{\"os_version\": \"five\"}", "os_version"},
      {"{\"hour_format\": 13}", "hour_format"},
  };
  // Each case gets a fresh directory. The first Open writes a valid default profile, which the
  // case then overwrites with its broken JSON.
  for (const Case& c : cases) {
    TempDir tmp;
    ASSERT_TRUE(OpenOrDie(tmp.path()));
    std::ofstream(tmp.File("device.json"), std::ios::trunc) << c.json;
    auto root = DeviceRoot::Open(tmp.path());
    // The error is kCorruption, its message contains the case's fragment, and the broken file is
    // not replaced with defaults.
    EXPECT_EQ(root.code(), ErrorCode::kCorruption) << c.json;
    EXPECT_NE(root.status().message().find(c.message_part), std::string::npos)
        << root.status().message();
    EXPECT_EQ(ReadFile(tmp.File("device.json")), c.json);
  }
}

TEST(DeviceRootTest, SettingsOfOtherFacilitiesSurviveARewrite) {
  TempDir tmp;
  // "battery" is a key DeviceProfile has no field for, so it has to travel through extra.
  std::ofstream(tmp.File("device.json"))
      << R"({"dpi": 192, "battery": {"percent": 40, "ac": false}, "locale": "de-DE"})";
  auto root = OpenOrDie(tmp.path());
  ASSERT_TRUE(root);
  EXPECT_EQ(root->profile().dpi, 192);
  EXPECT_EQ(root->profile().screen_width, 240);  // missing settings keep their defaults
  DeviceProfile p = root->profile();
  // Changing only the clock offset and saving must not drop locale or battery.
  p.clock_offset_seconds = -30;
  ASSERT_TRUE(root->SaveProfile(p).ok());
  auto reread = root->LoadProfile();
  ASSERT_TRUE(reread.ok());
  EXPECT_EQ(reread->clock_offset_seconds, -30);
  EXPECT_EQ(reread->locale, "de-DE");
  ASSERT_EQ(reread->extra.count("battery"), 1u);
  // The unknown object comes back as compact JSON text: the spaces written in the file are gone.
  EXPECT_EQ(reread->extra.at("battery"), R"({"percent":40,"ac":false})");
}

TEST(DeviceRootTest, PhonePathsMapUnderFs) {
  TempDir tmp;
  auto root = OpenOrDie(tmp.path());
  ASSERT_TRUE(root);
  const std::string fs = root->FsDir();
  struct Case {
    const char* phone;
    std::string host;
  } cases[] = {
      {"\\Program Files\\Tallyband\\Tallyvigil.exe", fs + "/Program Files/Tallyband/Tallyvigil.exe"},
      {"\\Tallyband.dat", fs + "/Tallyband.dat"},
      {"\\PROGRAM FILES\\x", fs + "/Program Files/x"},  // an existing folder found in any case
      {"\\windows\\ctlpnl.exe", fs + "/Windows/ctlpnl.exe"},
      {"\\a\\..\\b\\.\\c", fs + "/b/c"},
      {"\\", fs},
  };
  // value_or("?") makes a failed mapping show up as "?" in the comparison.
  for (const Case& c : cases) EXPECT_EQ(root->HostPath(c.phone).value_or("?"), c.host) << c.phone;
  // Paths that step above the phone's root are refused. In the second one "a\.." cancels out, and
  // the next ".." would leave fs.
  EXPECT_EQ(root->HostPath("\\..\\secret").code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(root->HostPath("\\a\\..\\..\\x").code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(root->SpecialFolderHostPath(SpecialFolder::kProgramFiles), fs + "/Program Files");
}

TEST(DeviceRootTest, ResolvePrefersFlagThenEnvironment) {
  // The variable is saved first, because the test sets and unsets it for the whole process.
  const char* saved = getenv(kDeviceRootVariable);
  std::string saved_value = saved ? saved : "";
  setenv(kDeviceRootVariable, "/tmp/from-env", 1);
  // The flag wins over the variable, and its trailing slash is dropped.
  EXPECT_EQ(DeviceRoot::Resolve("/tmp/from-flag/"), "/tmp/from-flag");
  EXPECT_EQ(DeviceRoot::Resolve(""), "/tmp/from-env");
  unsetenv(kDeviceRootVariable);
  std::string def = DeviceRoot::Resolve("");
  // With neither flag nor variable, the default is an absolute path ending in "/device".
  EXPECT_EQ(def.substr(def.size() - 7), "/device");
  EXPECT_EQ(def[0], '/');
  // Restored only if it was set before, so a variable that was unset stays unset.
  if (saved) setenv(kDeviceRootVariable, saved_value.c_str(), 1);
}

// Two programs of one device, each with its clock.
class DeviceClockTest : public ::testing::Test {
 protected:
  // Two clocks open on one root stand for two programs of the same device.
  void SetUp() override {
    root = OpenOrDie(tmp.path());
    ASSERT_TRUE(root);
    a = DeviceClock::Open(*root);
    b = DeviceClock::Open(*root);
    ASSERT_TRUE(a.ok() && b.ok());
  }
  TempDir tmp;
  std::unique_ptr<DeviceRoot> root;
  // Result has no empty state, so both start as NotFound until SetUp replaces them.
  Result<std::unique_ptr<DeviceClock>> a = Status::NotFound("");
  Result<std::unique_ptr<DeviceClock>> b = Status::NotFound("");
};

TEST_F(DeviceClockTest, ClockChangesReachEveryOpenClockAtOnce) {
  EXPECT_EQ((*a)->OffsetSeconds(), 0);
  // 86400 * 365 = 31,536,000 seconds, one 365-day year ahead.
  ASSERT_TRUE(SetDeviceClockOffset(*root, 86400 * 365).ok());
  EXPECT_EQ((*a)->OffsetSeconds(), 86400 * 365);
  EXPECT_EQ((*b)->OffsetSeconds(), 86400 * 365);
  int64_t expected = HostUtcSeconds() + 86400 * 365;
  // Allows one second for the host clock to move between the two reads.
  EXPECT_LE(std::abs(int64_t{(*b)->UtcNow()} - expected), 1);
  // The offset is kept in the profile: a clock opened later starts from it.
  EXPECT_EQ(root->LoadProfile().value_or({}).clock_offset_seconds, 86400 * 365);
  // A new DeviceRoot on the same directory starts its clock from the offset saved in device.json.
  auto c = DeviceClock::Open(*OpenOrDie(tmp.path()));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ((*c)->OffsetSeconds(), 86400 * 365);
  // Far into the past the clock stops at the epoch rather than wrapping.
  ASSERT_TRUE(SetDeviceClockOffset(*root, -HostUtcSeconds() - 1000).ok());
  EXPECT_EQ((*a)->UtcNow(), 0u);
}

TEST_F(DeviceClockTest, TimeLetPassMovesTheClockAndTheTickCountOfEveryOpenClock) {
  ASSERT_TRUE(SetDeviceClockOffset(*root, 500).ok());
  const uint32_t tick = (*b)->TickCount();
  const UtcSeconds now = (*b)->UtcNow();
  ASSERT_TRUE(PassDeviceTime(*root, 180).ok());
  // 500 already set, plus 180 passed, gives 680.
  EXPECT_EQ((*a)->OffsetSeconds(), 680);
  EXPECT_GE((*b)->UtcNow(), now + 180);
  // TickCount is in milliseconds: 180 s passed gives at least 180,000, and the upper bound of
  // 190,000 leaves 10 s for the test itself.
  EXPECT_GE((*b)->TickCount() - tick, 180000u);
  EXPECT_LT((*b)->TickCount() - tick, 190000u);
  // Setting the clock leaves the tick count alone, as on a phone.
  const uint32_t tick2 = (*a)->TickCount();
  ASSERT_TRUE(SetDeviceClockOffset(*root, 86400).ok());
  EXPECT_LT((*a)->TickCount() - tick2, 10000u);
  EXPECT_EQ(root->LoadProfile().value_or({}).clock_offset_seconds, 86400);
}

}  // namespace
}  // namespace platform::linux_backend
