// The device manager's rules: which registrations yield a handle, when a device opens, and that
// undoing a registration never unloads what the platform loaded.
#include <gtest/gtest.h>

#include "platform/core/device_router.h"
#include "platform/testing/fake_devices.h"

namespace {

using platform::DeviceRouter;
using platform::IoInput;
using platform::kNoRegistration;
using platform::testing::FakeDevice;

constexpr uint32_t kRead = platform::GENERIC_READ;
constexpr uint32_t kShare = platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE;

class RouterTest : public ::testing::Test {
 protected:
  // CTE0: needs a registration to load. NDS0: is marked as loaded by the platform, so it opens
  // without one. The state pointers stay with the test after the drivers move into the router.
  RouterTest() {
    auto cte = std::make_unique<FakeDevice>("cxport.dll");
    cte_ = cte->state();
    router_.AddDriver("CTE0:", std::move(cte));
    auto nds = std::make_unique<FakeDevice>("ndis.dll");
    nds_ = nds->state();
    nds_->loaded_by_platform = true;
    router_.AddDriver("NDS0:", std::move(nds));
    // Keeps every router log line for the checks at the end of a test.
    router_.SetRecorder([this](const std::string& line) { log_.push_back(line); });
  }

  DeviceRouter router_;
  std::shared_ptr<FakeDevice::State> cte_;
  std::shared_ptr<FakeDevice::State> nds_;
  std::vector<std::string> log_;
};

TEST_F(RouterTest, RegisteredDeviceOpensUntilDeregistered) {
  EXPECT_FALSE(router_.Open("CTE0:", kRead, kShare).ok()) << "not loaded before registration";
  // Library names match without regard to letter case.
  platform::DeviceRegistration reg = router_.RegisterDevice("CTE", 0, "CXPORT.DLL");
  ASSERT_NE(reg, kNoRegistration);
  EXPECT_EQ(router_.RegisterDevice("CTE", 0, "cxport.dll"), kNoRegistration)
      << "a second load of a loaded device is refused";
  EXPECT_TRUE(router_.Open("cte0:", kRead, kShare).ok()) << "names ignore letter case";
  EXPECT_TRUE(router_.DeregisterDevice(reg));
  // A registration can be undone only once.
  EXPECT_FALSE(router_.DeregisterDevice(reg));
  EXPECT_EQ(router_.Open("CTE0:", kRead, kShare).code(), platform::ErrorCode::kNotFound);
}

TEST_F(RouterTest, RegistrationsThatYieldNoHandle) {
  struct Case {
    const char* prefix;
    uint32_t index;
    const char* library;
  } cases[] = {
      {"NDS", 0, "ndis.dll"},    // loaded by the platform already
      {"CTE", 0, "other.dll"},   // not this device's library
      {"CTE", 1, "cxport.dll"},  // no such device
      {"XYZ", 0, "cxport.dll"},
  };
  for (const Case& c : cases) {
    // Each case is refused: a device the platform already loaded, the wrong library, an index with
    // no driver, and a prefix with no driver.
    EXPECT_EQ(router_.RegisterDevice(c.prefix, c.index, c.library), kNoRegistration)
        << c.prefix << c.index << " " << c.library;
  }
  // A driver that cannot load refuses a registration that would otherwise succeed.
  cte_->loadable = false;
  EXPECT_EQ(router_.RegisterDevice("CTE", 0, "cxport.dll"), kNoRegistration);
  // Undoing a registration that gave nothing leaves the platform's device loaded.
  EXPECT_FALSE(router_.DeregisterDevice(kNoRegistration));
  EXPECT_TRUE(router_.Open("NDS0:", kRead, kShare).ok());
}

TEST_F(RouterTest, CodesReachTheDriverAsBytesOrAsValue) {
  // results makes the code succeed, and answers holds its reply.
  nds_->results[0x17004E] = true;
  nds_->answers[0x17004E] = "abc";
  auto dev = router_.Open("NDS0:", kRead, kShare);
  ASSERT_TRUE(dev.ok());
  uint8_t out[2] = {};
  platform::IoOutcome ok = (*dev)->IoControl(0x17004E, IoInput::Value(0x1234), out);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.bytes_returned, 2u) << "the answer is cut to the output buffer";
  const uint8_t in[] = {1, 2, 3};
  // Code 7 has no result set, so the fake driver refuses it.
  platform::IoOutcome failed = (*dev)->IoControl(7, IoInput::Bytes(in), {});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, platform::kErrorNotSupported);
  // Dropping the handle closes the device once, and the close is logged last.
  dev->reset();
  ASSERT_EQ(nds_->calls.size(), 2u);
  EXPECT_EQ(nds_->calls[0].value, 0x1234u);
  EXPECT_EQ(nds_->calls[1].bytes, std::string("\1\2\3"));
  EXPECT_EQ(nds_->closes, 1);
  EXPECT_EQ(log_.back(), "NDS0: Close");
  // Third from the end comes the 0x17004E call, before the failed call and the close; a value
  // input is logged as the word value and eight hex digits.
  EXPECT_EQ(log_[log_.size() - 3], "NDS0: IoControl(0x0017004E, value 0x00001234) = ok");
}

TEST_F(RouterTest, AbsentDevicesNeitherRegisterNorOpen) {
  // The check gets the full device name, and an absent device is refused before its driver is
  // asked.
  router_.SetAbsenceCheck([](std::string_view name) { return name == "NDS0:" || name == "CTE0:"; });
  EXPECT_EQ(router_.RegisterDevice("CTE", 0, "cxport.dll"), kNoRegistration);
  EXPECT_EQ(router_.Open("NDS0:", kRead, kShare).code(), platform::ErrorCode::kNotFound);
  // The driver never saw an open.
  EXPECT_EQ(nds_->opens, 0);
}

TEST_F(RouterTest, DriverThatCannotOpenGivesItsError) {
  nds_->openable = false;
  // The router passes on the driver's kUnavailable.
  EXPECT_EQ(router_.Open("NDS0:", kRead, kShare).code(), platform::ErrorCode::kUnavailable);
}

}  // namespace
