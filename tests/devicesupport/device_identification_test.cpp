/*
 * Tests DeviceIdentification against a fake DeviceFacts whose answers a test can change between
 * calls. The fake also counts calls, which shows which answers are computed once and kept. The OS
 * version number and its class are checked on their own, and screen classes are checked as the
 * screen is resized. Platform tests combine the platform type with the OS class. The last test
 * reads its facts from a platform::DeviceProfile, with an optional supplier for the screen size.
 */
#include "devicesupport/device_identification.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace devicesupport {
namespace {

// Returns whatever its public fields hold at the moment of each call, so a test can switch
// platform, version or screen mid-test. Only platform and version queries are counted; the screen
// is never cached and needs no counter.
class FakeFacts : public DeviceFacts {
 public:
  std::optional<std::string> PlatformType() override {
    ++platform_queries;
    return platform_type;
  }
  OsVersion GetOsVersion() override {
    ++version_queries;
    return version;
  }
  ScreenSize GetScreenSize() override { return screen; }

  std::optional<std::string> platform_type = "PocketPC";
  OsVersion version{5, 2};
  ScreenSize screen{240, 320};
  int platform_queries = 0;
  int version_queries = 0;
};

TEST(DeviceIdentificationTest, OsVersionNumbersAndClasses) {
  struct Case {
    uint32_t major, minor, number;
    int os_class;
  };
  // The number is major * 100 + minor, and a minor of three or more digits is divided by ten until
  // it has two: 5.120 gives 512 and 4.2100 gives 421. 4.20 and 4.21 land in different classes, as
  // do 5.1 and 5.2.
  const Case kCases[] = {
      {2, 11, 211, 0}, {3, 0, 300, 1}, {4, 20, 420, 2}, {4, 21, 421, 3},  {5, 0, 500, 4},
      {5, 1, 501, 4},  {5, 2, 502, 5}, {6, 0, 600, 5},  {5, 120, 512, 5}, {4, 2100, 421, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    EXPECT_EQ(OsVersionNumber(c.major, c.minor), c.number);
    EXPECT_EQ(OsVersionClassOf(c.number), c.os_class);
  }
}

TEST(DeviceIdentificationTest, ScreenClasses) {
  struct Case {
    int w, h, screen_class;
    bool landscape, high_res;
  };
  // 800x480 and 0x0 fit no class and get -1, with neither flag set. High resolution holds only for
  // the 480-based sizes.
  const Case kCases[] = {
      {240, 320, 0, false, false},  {320, 240, 1, true, false}, {240, 240, 2, false, false},
      {480, 640, 3, false, true},   {640, 480, 4, true, true},  {480, 480, 5, false, true},
      {800, 480, -1, false, false}, {0, 0, -1, false, false},
  };
  FakeFacts facts;
  DeviceIdentification id(facts);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    facts.screen = {c.w, c.h};  // read anew at each call: the screen turns
    EXPECT_EQ(id.ScreenClass(), c.screen_class);
    EXPECT_EQ(id.IsLandscape(), c.landscape);
    EXPECT_EQ(id.IsHighResolution(), c.high_res);
  }
}

TEST(DeviceIdentificationTest, PlatformTestsAndCaching) {
  FakeFacts facts;
  facts.version = {4, 21};
  DeviceIdentification id(facts);
  EXPECT_EQ(id.DeviceModel(), 0x1007Cu);
  EXPECT_TRUE(id.IsMakerHtc());
  EXPECT_TRUE(id.IsModernPlatform());
  EXPECT_TRUE(id.IsOsClass3());
  EXPECT_FALSE(id.IsOsClass4OrLater());
  facts.version = {5, 2};  // computed once per process
  // Still 421 from the first computation, although the fake now reports 5.2.
  EXPECT_EQ(id.OsVersion(), 421u);
  EXPECT_EQ(facts.version_queries, 1);
  // All the calls above together asked for the platform type once.
  EXPECT_EQ(facts.platform_queries, 1);
}

TEST(DeviceIdentificationTest, FailedPlatformQueryIsAskedAgain) {
  FakeFacts facts;
  facts.platform_type.reset();
  DeviceIdentification id(facts);
  // A failed query is not kept. This call and IsModernPlatform each ask again, then the successful
  // IsPocketPc asks a third time, and the final call asks no more, giving a count of 3.
  EXPECT_FALSE(id.IsPocketPc());
  EXPECT_FALSE(id.IsModernPlatform());
  facts.platform_type = "PocketPC";
  EXPECT_TRUE(id.IsPocketPc());
  facts.platform_type = "Smartphone";  // a success is kept
  EXPECT_TRUE(id.IsPocketPc());
  EXPECT_EQ(facts.platform_queries, 3);
}

TEST(DeviceIdentificationTest, NotAPocketPcHasNoModernPlatform) {
  FakeFacts facts;
  facts.platform_type = "Smartphone";
  facts.version = {6, 0};
  DeviceIdentification id(facts);
  // 6.0 reaches class 5, but every platform test below also needs a Pocket PC, so all are false.
  EXPECT_EQ(id.OsVersionClass(), 5);
  EXPECT_FALSE(id.IsModernPlatform());
  EXPECT_FALSE(id.IsOsClass3());
  EXPECT_FALSE(id.IsOsClass4OrLater());
}

TEST(DeviceIdentificationTest, FromTheDeviceProfile) {
  platform::DeviceProfile profile;  // 240x320, OS 5.2, "PocketPC"
  ProfileDeviceFacts facts(profile);
  DeviceIdentification id(facts);
  EXPECT_TRUE(id.IsPocketPc());
  EXPECT_EQ(id.OsVersion(), 502u);
  EXPECT_EQ(id.ScreenClass(), 0);

  DeviceFacts::ScreenSize rotated{320, 240};
  // The supplier is called on each query, so changing rotated turns the screen without building a
  // new DeviceIdentification.
  ProfileDeviceFacts turning(profile, [&rotated] { return rotated; });
  DeviceIdentification turned(turning);
  EXPECT_TRUE(turned.IsLandscape());
  rotated = {240, 320};
  EXPECT_FALSE(turned.IsLandscape());

  platform::DeviceProfile odd;
  odd.platform_type = "";
  // An empty platform type is not a Pocket PC, and negative version parts give an OS version of 0.
  odd.os_major = -1;
  odd.os_minor = -7;
  ProfileDeviceFacts odd_facts(odd);
  DeviceIdentification odd_id(odd_facts);
  EXPECT_FALSE(odd_id.IsPocketPc());
  EXPECT_EQ(odd_id.OsVersion(), 0u);
}

}  // namespace
}  // namespace devicesupport
