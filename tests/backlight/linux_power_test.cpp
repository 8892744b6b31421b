// The power status of a Linux device: the profile's simulated battery, the host's supplies.
#include "platform/linux/power/linux_power.h"

#include <gtest/gtest.h>

#include "tests/backlight/temp_device.h"

namespace platform::linux_backend {
namespace {

using backlight_testing::TempDevice;

// One LinuxPower is kept while the profile is rewritten between calls, so each changed value shows
// that GetStatus reads the profile again on every call and does not keep what it read at
// construction.
TEST(LinuxPower, SimulatedBatteryFromTheProfileReadAtEachCall) {
  TempDevice dev;
  LinuxPower power(dev.profile());
  auto s = power.GetStatus(true);
  ASSERT_TRUE(s.ok());
  // TempDevice starts with the profile "{}", so this first status comes from a profile with no
  // power section at all.
  EXPECT_EQ(s->ac_line_status, kAcOnline) << "default: external power, full";
  EXPECT_EQ(s->battery_life_percent, 100);

  // An "ac" of 0 reads as offline, 80 percent gives kBatteryHigh, and life_time comes back
  // unchanged as battery_life_time.
  dev.WriteProfile(R"({"power": {"ac": 0, "percent": 80, "life_time": 3900}})");
  s = power.GetStatus(false);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->ac_line_status, kAcOffline);
  EXPECT_EQ(s->battery_life_percent, 80);
  EXPECT_EQ(s->battery_life_time, 3900u);
  EXPECT_EQ(s->battery_flag, kBatteryHigh);

  // "ac" accepts a JSON boolean as well as a number; at 3 percent on mains the flag combines
  // critical and charging with a bitwise or.
  dev.WriteProfile(R"({"power": {"ac": true, "percent": 3}})");
  EXPECT_EQ(power.GetStatus(true)->battery_flag, kBatteryCritical | kBatteryCharging);
  dev.WriteProfile(R"({"power": {"ac": false, "percent": 400}})");
  // A percent of 400 is not clamped to 100; it is reported as kPercentUnknown.
  EXPECT_EQ(power.GetStatus(true)->battery_life_percent, kPercentUnknown);

  dev.WriteProfile(R"({"power": {"fail": true}})");
  // "fail" makes the call itself return an error code (kUnavailable) instead of a status.
  EXPECT_EQ(power.GetStatus(true).code(), ErrorCode::kUnavailable);
  // A broken profile gives the defaults rather than a failure.
  dev.WriteProfile("{not json");
  EXPECT_EQ(power.GetStatus(true)->ac_line_status, kAcOnline);
}

// The second constructor argument points LinuxPower at a folder laid out like the kernel's
// power_supply class, with one folder per supply; the profile's "source": "host" makes it read
// that folder instead of the simulated values.
TEST(LinuxPower, HostSuppliesWhenTheProfileSaysSo) {
  TempDevice dev;
  const auto supplies = dev.root() / "supplies";
  TempDevice::Write(supplies / "AC" / "type", "Mains\n");
  TempDevice::Write(supplies / "AC" / "online", "0\n");
  TempDevice::Write(supplies / "BAT0" / "type", "Battery\n");
  TempDevice::Write(supplies / "BAT0" / "capacity", "42\n");
  TempDevice::Write(supplies / "BAT0" / "status", "Discharging\n");
  TempDevice::Write(supplies / "BAT0" / "energy_now", "20000000\n");
  TempDevice::Write(supplies / "BAT0" / "power_now", "10000000\n");
  dev.WriteProfile(R"({"power": {"source": "host"}})");
  LinuxPower power(dev.profile(), supplies.string());
  auto s = power.GetStatus(true);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->ac_line_status, kAcOffline);
  EXPECT_EQ(s->battery_life_percent, 42);
  // The remaining time is energy_now / power_now = 20000000 / 10000000 = 2 hours, reported as
  // 7200.
  EXPECT_EQ(s->battery_life_time, 7200u);

  // The supply files change under the same LinuxPower, so host values are also read again on each
  // call.
  TempDevice::Write(supplies / "AC" / "online", "1\n");
  TempDevice::Write(supplies / "BAT0" / "status", "Charging\n");
  s = power.GetStatus(true);
  EXPECT_EQ(s->ac_line_status, kAcOnline);
  EXPECT_TRUE(s->battery_flag & kBatteryCharging);

  // A machine with no supplies listed runs from the mains and has no battery.
  LinuxPower bare(dev.profile(), (dev.root() / "nothing").string());
  s = bare.GetStatus(true);
  EXPECT_EQ(s->ac_line_status, kAcOnline);
  EXPECT_EQ(s->battery_flag, kNoBattery);
}

// The 56-byte record keeps the AC status in byte 0 (kAcOnline as 1) and the percent in byte 2;
// decoding gives back every field that was set.
TEST(PowerStatusRecord, FiftySixBytesWithSourceAndPercent) {
  PowerStatus s;
  s.ac_line_status = kAcOnline;
  s.battery_flag = kBatteryCharging;
  s.battery_life_percent = 80;
  s.battery_life_time = 3900;
  const auto record = EncodePowerStatusRecord(s);
  EXPECT_EQ(record.size(), 56u);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[2], 80);
  EXPECT_EQ(DecodePowerStatusRecord(record), s);
}

}  // namespace
}  // namespace platform::linux_backend
