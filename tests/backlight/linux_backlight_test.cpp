// "BKL1:" on a Linux device and the backlight control on it end to end: the simulated driver's
// log, a host backlight folder, the device profile's absence switch, and the light-sensor
// library loaded from the device's file system.
#include <gtest/gtest.h>

#include "devicesupport/backlight_control.h"
#include "platform/linux/devices/linux_devices.h"
#include "platform/linux/power/backlight_device.h"
#include "platform/linux/power/linux_power.h"
#include "platform/linux/processes/dl_libraries.h"
#include "platform/testing/fake_processes.h"
#include "platform/testing/memory_registry.h"
#include "tests/backlight/temp_device.h"

namespace platform::linux_backend {
namespace {

using backlight_testing::TempDevice;

// Opens "BKL1:" for reading and writing. A failure is recorded but does not stop the test; the
// null result lets the caller's ASSERT_TRUE end it.
std::unique_ptr<OpenDevice> OpenBacklight(DeviceRouter& router) {
  auto device = router.Open("BKL1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  EXPECT_TRUE(device.ok()) << device.status().ToString();
  return device.ok() ? std::move(*device) : nullptr;
}

// Sends s as a four-byte input with s in its first byte and the rest zero, and with no output
// buffer, so only values up to 255 can be sent.
IoOutcome Send(OpenDevice& device, uint32_t code, uint32_t s) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(s), 0, 0, 0};
  return device.IoControl(code, IoInput::Bytes(bytes), {});
}

// Codes 8 and 7 are both accepted and logged as one "code value" line each. Code 9 is refused, and
// an input of two bytes instead of four is an invalid parameter.
TEST(BacklightDevice, SimulatedDriverLogsEveryCode) {
  TempDevice dev;
  DeviceRouter router;
  AddBacklightDevice(router, dev.root().string(), nullptr);
  auto device = OpenBacklight(router);
  ASSERT_TRUE(device);
  EXPECT_TRUE(Send(*device, 8, 10).ok);
  EXPECT_TRUE(Send(*device, 7, 0).ok);
  EXPECT_EQ(TempDevice::Read(dev.root() / "run" / kBacklightLogFile), "8 10\n7 0\n");
  EXPECT_EQ(Send(*device, 9, 1).error, kErrorNotSupported);
  const uint8_t two[2] = {1, 0};
  EXPECT_EQ(device->IoControl(7, IoInput::Bytes(two), {}).error, kErrorInvalidParameter);
}

TEST(BacklightDevice, HostBacklightFollowsTheSettingOfTheCurrentSource) {
  TempDevice dev;
  const auto panel = dev.root() / "class" / "panel0";
  TempDevice::Write(panel / "max_brightness", "1000\n");
  TempDevice::Write(panel / "brightness", "300\n");
  // With ac set to 1 the device runs on external power, and the host panel follows only that
  // source's code.
  dev.WriteProfile(R"({"backlight": {"sysfs": "panel0"}, "power": {"ac": 1}})");
  LinuxPower power(dev.profile());
  DeviceRouter router;
  // The driver is given the power state and the folder holding panel0, in place of the simulated
  // driver.
  router.AddDriver("BKL1:", std::make_unique<BacklightDevice>(dev.root().string(), &power,
                                                              (dev.root() / "class").string()));
  auto device = OpenBacklight(router);
  ASSERT_TRUE(device);
  EXPECT_TRUE(Send(*device, 7, 2).ok);  // the battery setting: not shown on external power
  EXPECT_EQ(TempDevice::Read(panel / "brightness"), "300\n");
  EXPECT_TRUE(Send(*device, 8, 5).ok);
  // Level 5 on a maximum of 1000 writes 500.
  EXPECT_EQ(TempDevice::Read(panel / "brightness"), "500\n");
  EXPECT_TRUE(Send(*device, 8, 0).ok);  // automatic: no sensor on the host, left as it is
  EXPECT_EQ(TempDevice::Read(panel / "brightness"), "500\n");
}

class BacklightOnDevice : public ::testing::Test {
 protected:
  // "BKL1:" is the device manager's own driver: nothing is added here.
  BacklightOnDevice() : power(dev.profile()), libraries(dev.root()) {}
  // Built on first use, so a test can write the profile or install a library before the control
  // reads them. Resetting control_ makes the next call build a new one.
  devicesupport::BacklightControl& control() {
    if (!control_) {
      control_ = std::make_unique<devicesupport::BacklightControl>(
          devicesupport::BacklightPlatform{registry, *router, power, libraries, processes});
    }
    return *control_;
  }
  void InstallSensor(const char* build_path) {
    // Copies a library built for the tests into the Windows folder of the device's file system,
    // over any earlier copy.
    std::filesystem::copy_file(build_path, dev.root() / "fs" / "Windows" / "iPAQUtil.dll",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Declared first, so it is built before power, libraries and router, which all read from it.
  TempDevice dev;
  LinuxPower power;
  DlLibraries libraries;
  std::unique_ptr<DeviceRouter> router = MakeDeviceManager(dev.root().string());
  testing::MemoryRegistry registry;
  testing::FakeProcesses processes;
  std::unique_ptr<devicesupport::BacklightControl> control_;
};

TEST_F(BacklightOnDevice, SetLevelOnBatteryReachesTheDriver) {
  dev.WriteProfile(R"({"power": {"ac": 0, "percent": 60}})");
  EXPECT_TRUE(control().SetLevel(9, devicesupport::kCurrentSource));
  // Level 9 for the current source, on battery, reaches the driver as code 7 with 10.
  EXPECT_EQ(TempDevice::Read(dev.root() / "run" / kBacklightLogFile), "7 10\n");
  EXPECT_EQ(control().CurrentLevel(devicesupport::kCurrentSource), 9);
  // Only the current source, battery, was set, so the external-power level reads 0.
  EXPECT_EQ(control().CurrentLevel(devicesupport::kExternalPower), 0);
}

TEST_F(BacklightOnDevice, ManagersDriverShowsTheSettingOfTheDevicesPowerSource) {
  const auto panel = dev.root() / "panel0";
  TempDevice::Write(panel / "max_brightness", "100\n");
  TempDevice::Write(panel / "brightness", "30\n");
  // Here the sysfs entry is a full path rather than a name under a class folder, and the device
  // runs on battery.
  dev.WriteProfile(R"({"backlight": {"sysfs": ")" + panel.string() +
                   R"("}, "power": {"ac": 0, "percent": 50}})");
  auto device = OpenBacklight(*router);
  ASSERT_TRUE(device);
  EXPECT_TRUE(Send(*device, kBacklightExternalCode, 4).ok);  // not shown on battery
  EXPECT_EQ(TempDevice::Read(panel / "brightness"), "30\n");
  EXPECT_TRUE(Send(*device, kBacklightBatteryCode, 7).ok);
  // Level 7 on a maximum of 100 writes 70; both codes are still logged.
  EXPECT_EQ(TempDevice::Read(panel / "brightness"), "70\n");
  EXPECT_EQ(TempDevice::Read(dev.root() / "run" / kBacklightLogFile), "8 4\n7 7\n");
  // The device manager records the open of "BKL1:" in its calls log.
  EXPECT_NE(TempDevice::Read(dev.root() / "run" / "calls.log").find("BKL1:"), std::string::npos);
}

TEST_F(BacklightOnDevice, AbsentDriverStoresNothing) {
  dev.WriteProfile(R"({"absent_devices": ["BKL1:"]})");
  // SetLevel still reports success with no driver present. Nothing is logged, the device cannot be
  // opened, and no battery value is written to the registry.
  EXPECT_TRUE(control().SetLevel(3, devicesupport::kBothSources));
  EXPECT_FALSE(std::filesystem::exists(dev.root() / "run" / kBacklightLogFile));
  EXPECT_FALSE(router->Open("BKL1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ).ok());
  EXPECT_FALSE(registry
                   .GetValue(RegRoot::kCurrentUser, devicesupport::kBacklightKey,
                             devicesupport::kBatteryValue)
                   .ok());
}

TEST_F(BacklightOnDevice, LightSensorLibraryFromTheDevicesFileSystem) {
  EXPECT_FALSE(control().AutomaticAvailable()) << "no library installed";
  // Dropped so that the next control() builds a new control, which loads the library just
  // installed.
  control_.reset();
  InstallSensor(TB_LIGHTSENSOR_INCOMPLETE_PATH);
  EXPECT_FALSE(control().AutomaticAvailable()) << "a required entry point is missing";
  control_.reset();
  InstallSensor(TB_LIGHTSENSOR_COMPLETE_PATH);
  EXPECT_TRUE(control().AutomaticAvailable());
}

}  // namespace
}  // namespace platform::linux_backend
