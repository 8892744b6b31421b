// Backlight levels per power source: registry settings, driver codes, the light-sensor library
// and the power settings program.
#include "devicesupport/backlight_control.h"

#include <gtest/gtest.h>

#include "platform/core/device_router.h"
#include "platform/testing/fake_backlight.h"
#include "platform/testing/fake_libraries.h"
#include "platform/testing/fake_power.h"
#include "platform/testing/fake_processes.h"
#include "platform/testing/fault_registry.h"
#include "platform/testing/memory_registry.h"

namespace devicesupport {
namespace {

using platform::RegRoot;
using platform::testing::FakeBacklight;

// The four bytes of v, lowest first, in the form the driver calls carry a level.
std::vector<uint8_t> Le(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// The return value of SensorPresent; 0 makes the presence call fail.
int sensor_present_answer = 1;
// What SensorPresent reports through its pointer; 0 means no sensor.
int present_value = 1;
// Stands for each level export of the sensor library: writes 7 and succeeds.
extern "C" int Ok(uint32_t* v) {
  *v = 7;
  return 1;
}
extern "C" int SensorPresent(uint32_t* v) {
  *v = static_cast<uint32_t>(present_value);
  return sensor_present_answer;
}

class BacklightTest : public ::testing::Test {
 protected:
  // The control talks to faults, which wraps registry, so faults can be injected while the test
  // reads and writes registry directly. The fake driver is registered as BKL1:, and its shared log
  // outlives the move into the router.
  BacklightTest() : faults(registry) {
    auto driver = std::make_unique<FakeBacklight>();
    log = driver->log();
    router.AddDriver("BKL1:", std::move(driver));
  }

  BacklightControl& control() {
    // Made on first use, so a test can add libraries or change drivers first, and can reset
    // control_ to get a fresh control.
    if (!control_) {
      control_ = std::make_unique<BacklightControl>(
          BacklightPlatform{faults, router, power, libraries, processes});
    }
    return *control_;
  }
  std::optional<uint32_t> Stored(const char* name) {
    auto v = registry.GetValue(RegRoot::kCurrentUser, kBacklightKey, name);
    // A missing value and a failed read both give nullopt.
    return v.ok() ? std::optional<uint32_t>(v->dword) : std::nullopt;
  }
  void Store(const char* name, uint32_t v) {
    // Writes to registry directly, so faults do not apply here.
    ASSERT_TRUE(registry.CreateKey(RegRoot::kCurrentUser, kBacklightKey).ok());
    ASSERT_TRUE(
        registry.SetValue(RegRoot::kCurrentUser, kBacklightKey, platform::RegValue::Dword(name, v))
            .ok());
  }
  std::vector<FakeBacklight::Call> Calls() {
    // Copies the calls while holding the log's lock.
    std::lock_guard lock(log->mu);
    return log->calls;
  }
  platform::testing::FakeLibraries::Exports SensorExports(bool with_max) {
    platform::testing::FakeLibraries::Exports e;
    for (const char* name : {"iPAQGetOnPowerBrightnessLevel", "iPAQGetOnBatteryBrightnessLevel",
                             "iPAQSetOnPowerBrightnessLevel", "iPAQSetOnBatteryBrightnessLevel"}) {
      // Every level export points at Ok.
      e.by_name[name] = reinterpret_cast<void*>(&Ok);
    }
    // Only the maximum brightness export can be left out.
    if (with_max) e.by_name["iPAQGetBacklightMaxBrightness"] = reinterpret_cast<void*>(&Ok);
    e.by_name["iPAQGetLightSensorPresent"] = reinterpret_cast<void*>(&SensorPresent);
    return e;
  }

  platform::testing::MemoryRegistry registry;
  platform::testing::FaultRegistry faults;
  platform::DeviceRouter router;
  platform::testing::FakePower power;
  platform::testing::FakeLibraries libraries;
  platform::testing::FakeProcesses processes;
  std::shared_ptr<FakeBacklight::Log> log;
  std::unique_ptr<BacklightControl> control_;
};

TEST_F(BacklightTest, CurrentLevelReadsTheSettingOfThePowerSource) {
  // Ten levels, from 0 to 9.
  EXPECT_EQ(control().LevelCount(), 10);
  Store(kBatteryValue, 5);
  power.SetExternal(false);
  // Stored values are one above the level, so a stored 5 reads as level 4.
  EXPECT_EQ(control().CurrentLevel(kCurrentSource), 4);
  EXPECT_GT(power.refreshes(), 0) << "the power source is read afresh";
  power.SetExternal(true);
  EXPECT_EQ(control().CurrentLevel(kCurrentSource), 0) << "ACBrightness missing reads as 1";
  Store(kExternalValue, 0);
  // A stored 0 reads as kAutomaticLevel, while battery alone still reads as 4.
  EXPECT_EQ(control().CurrentLevel(kBothSources), kAutomaticLevel);
  EXPECT_EQ(control().CurrentLevel(kBatteryPower), 4);
  // A failed power query counts as battery.
  power.Fail(true);
  EXPECT_EQ(control().CurrentLevel(kCurrentSource), 4);
}

TEST_F(BacklightTest, UnreadableSettingsReadAsLevelZero) {
  ASSERT_TRUE(registry.CreateKey(RegRoot::kCurrentUser, kBacklightKey).ok());
  ASSERT_TRUE(registry
                  .SetValue(RegRoot::kCurrentUser, kBacklightKey,
                            platform::RegValue::Text(kBatteryValue, "5"))
                  .ok());
  EXPECT_EQ(control().CurrentLevel(kBatteryPower), 0) << "a text value is not a level";
  // Opens now fail through faults, but Store still writes to registry directly, so the stored 5
  // cannot be read.
  faults.FailOpens(platform::ErrorCode::kIoError);
  Store(kBatteryValue, 5);
  EXPECT_EQ(control().CurrentLevel(kBatteryPower), 0);
}

TEST_F(BacklightTest, SetLevelStoresThenSendsForEachResolvedSetting) {
  power.SetExternal(false);
  EXPECT_TRUE(control().SetLevel(9, kCurrentSource));
  // On battery, level 9 is stored as 10 under the battery value only.
  EXPECT_EQ(Stored(kBatteryValue), 10u);
  EXPECT_EQ(Stored(kExternalValue), std::nullopt) << "ACBrightness untouched";
  EXPECT_EQ(Calls(), (std::vector<FakeBacklight::Call>{{kSetBatteryCode, Le(10)}}));
  const int flushes = registry.flush_count();
  // The registry is flushed after storing.
  EXPECT_GT(flushes, 0);

  log->calls.clear();
  EXPECT_TRUE(control().SetLevel(kAutomaticLevel, kBothSources));
  EXPECT_EQ(Stored(kExternalValue), 0u);
  EXPECT_EQ(Stored(kBatteryValue), 0u);
  // Automatic stores 0 under both values and sends the external code before the battery code.
  EXPECT_EQ(Calls(), (std::vector<FakeBacklight::Call>{{kSetExternalCode, Le(0)},
                                                       {kSetBatteryCode, Le(0)}}));
  EXPECT_EQ(log->opens, log->closes) << "the driver is closed again";
}

TEST_F(BacklightTest, UnknownSourceOpensKeyAndDriverAndStoresNothing) {
  const int flushes = registry.flush_count();
  // Source 4 is none of the known sources. The key and the driver are opened and closed, but
  // nothing is sent or stored, and the call still reports success.
  EXPECT_TRUE(control().SetLevel(3, 4));
  EXPECT_EQ(log->opens, 1);
  EXPECT_EQ(log->closes, 1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Stored(kBatteryValue), std::nullopt);
  EXPECT_EQ(registry.OpenKey(RegRoot::kCurrentUser, kBacklightKey).ok(), true);
  EXPECT_EQ(registry.flush_count(), flushes) << "nothing stored, nothing flushed";
}

TEST_F(BacklightTest, WithoutTheDriverNothingIsStoredAndItStillSucceeds) {
  platform::DeviceRouter empty;
  // A router with no drivers, so there is no BKL1: to send to.
  BacklightControl c({registry, empty, power, libraries, processes});
  EXPECT_TRUE(c.SetLevel(5, kBothSources));
  EXPECT_EQ(Stored(kBatteryValue), std::nullopt);
  EXPECT_EQ(Stored(kExternalValue), std::nullopt);
  // The driver's absence from the device profile looks the same.
  router.SetAbsenceCheck([](std::string_view name) { return name == "BKL1:"; });
  EXPECT_TRUE(control().SetLevel(5, kBothSources));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(BacklightTest, FailedRegistryWritesStillReachTheDriver) {
  faults.FailWrites(platform::ErrorCode::kIoError);
  const int flushes = registry.flush_count();
  // Level 2 is sent as 3 even though the registry write failed, and no flush follows the failed
  // write.
  EXPECT_TRUE(control().SetLevel(2, kBatteryPower));
  EXPECT_EQ(Calls(), (std::vector<FakeBacklight::Call>{{kSetBatteryCode, Le(3)}}));
  EXPECT_EQ(registry.flush_count(), flushes);
}

TEST_F(BacklightTest, AutomaticNeedsTheCompleteLibraryAndASensor) {
  // No library at all.
  EXPECT_FALSE(control().AutomaticAvailable());
  control_.reset();

  // Present but without "iPAQGetBacklightMaxBrightness": released at once, never offered.
  libraries.Add(kLightSensorLibrary, SensorExports(false));
  EXPECT_FALSE(control().AutomaticAvailable());
  EXPECT_EQ(libraries.loaded(kLightSensorLibrary), 0);
  control_.reset();

  libraries.Add(kLightSensorLibrary, SensorExports(true));
  const int loads = libraries.loads(kLightSensorLibrary);
  EXPECT_TRUE(control().AutomaticAvailable());
  EXPECT_TRUE(control().AutomaticAvailable());
  // The library is loaded on the first check and kept; later checks only call into it.
  EXPECT_EQ(libraries.loads(kLightSensorLibrary), loads + 1) << "loaded once";
  // Presence is asked again on each check.
  present_value = 0;
  EXPECT_FALSE(control().AutomaticAvailable()) << "no sensor reported";
  present_value = 1;
  sensor_present_answer = 0;
  EXPECT_FALSE(control().AutomaticAvailable()) << "the call failed";
  sensor_present_answer = 1;
  control_.reset();
  // Destroying the control releases the library.
  EXPECT_EQ(libraries.loaded(kLightSensorLibrary), 0) << "released with the control";
}

TEST_F(BacklightTest, PowerSettingsStartTheControlPanelOnItsPowerPage) {
  control().OpenPowerSettings();
  ASSERT_EQ(processes.starts().size(), 1u);
  EXPECT_EQ(processes.starts()[0].program, "\\Windows\\ctlpnl.exe");
  // The control panel's power page, given as program and command line.
  EXPECT_EQ(processes.starts()[0].command_line, "cplmain.cpl,3,0");
  processes.FailStarts(platform::Status::NotFound("no control panel"));
  // OpenPowerSettings returns nothing, so a failed start is not reported to the caller.
  control().OpenPowerSettings();  // not reported
  control().OpenBacklightControlPanel();
  EXPECT_EQ(processes.starts().size(), 2u);
}

}  // namespace
}  // namespace devicesupport
