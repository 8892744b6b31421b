/*
 * Builds a PowerStatus either from the "power" object of device.json, reread on every call, or by
 * scanning the host's power-supply folders. GetStatus picks the source, FollowsHost tells a caller
 * which source is in use, and BatteryFlagFor serves both paths so simulated and host batteries get
 * the same flag bits.
 */
#include "platform/linux/power/linux_power.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace platform::linux_backend {
namespace {

std::string ReadLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// stol throws on text that is not a number or is out of range; both take the fallback, as an empty
// or missing file does.
long ReadNumber(const std::filesystem::path& file, long fallback) {
  const std::string text = ReadLine(file);
  try {
    return text.empty() ? fallback : std::stol(text);
  } catch (...) {
    return fallback;
  }
}

// A number setting that may be written as a number or a boolean; `fallback` otherwise.
long Setting(const nlohmann::json& obj, const char* name, long fallback) {
  // "ac": true and "ac": 1 read alike; a string or null value takes the fallback.
  if (!obj.contains(name)) return fallback;
  const nlohmann::json& v = obj[name];
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number()) return v.get<long>();
  return fallback;
}

// Negative times, the -1 fallback included, mean the time is unknown.
uint32_t Seconds(long v) { return v < 0 ? kTimeUnknown : static_cast<uint32_t>(v); }

}  // namespace

uint8_t BatteryFlagFor(uint8_t percent, bool external) {
  // Any percent above 100 yields the unknown flag alone, with no charging bit.
  if (percent > 100) return kBatteryUnknown;
  // 50 % gives High, 20 % Low, 3 % Critical; on external power 80 % adds Charging, while 100 %
  // stays High alone.
  uint8_t flag = percent >= 34 ? kBatteryHigh : percent >= 5 ? kBatteryLow : kBatteryCritical;
  if (external && percent < 100) flag |= kBatteryCharging;
  return flag;
}

Result<PowerStatus> LinuxPower::GetStatus(bool /*refresh: every reading is fresh here*/) {
  nlohmann::json power;
  {
    std::ifstream in(profile_path_);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json profile = nlohmann::json::parse(text.str(), nullptr, false);
    if (profile.is_object() && profile.contains("power") && profile["power"].is_object()) {
      power = profile["power"];
    }
  }
  // The fail switch is checked before the source, so it also fails a profile that follows the
  // host.
  if (power.is_object() && Setting(power, "fail", 0) != 0) {
    return Status::Unavailable("the device profile switches the power status off");
  }
  if (power.is_object() && power.value("source", std::string()) == "host") return HostStatus();

  const nlohmann::json settings = power.is_object() ? power : nlohmann::json::object();
  PowerStatus s;
  // Without a profile or a "power" object the device is on external power at 100 %.
  const bool external = Setting(settings, "ac", 1) != 0;
  const long percent = Setting(settings, "percent", 100);
  s.ac_line_status = external ? kAcOnline : kAcOffline;
  s.battery_life_percent =
      percent >= 0 && percent <= 100 ? static_cast<uint8_t>(percent) : kPercentUnknown;
  s.battery_flag = BatteryFlagFor(s.battery_life_percent, external);
  // On external power the remaining time is unknown; the full-charge time is reported in either
  // case.
  s.battery_life_time = external ? kTimeUnknown : Seconds(Setting(settings, "life_time", -1));
  s.battery_full_life_time = Seconds(Setting(settings, "full_life_time", -1));
  return s;
}

bool LinuxPower::FollowsHost() const {
  std::ifstream in(profile_path_);
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json profile = nlohmann::json::parse(text.str(), nullptr, false);
  return profile.is_object() && profile.contains("power") && profile["power"].is_object() &&
         profile["power"].value("source", std::string()) == "host";
}

PowerStatus LinuxPower::HostStatus() const {
  namespace fs = std::filesystem;
  PowerStatus s;
  bool mains_seen = false, mains_online = false, battery_seen = false, charging = false;
  long percent = -1, seconds = -1;
  std::error_code ec;
  // An unreadable folder sets ec and iterates nothing, which yields external power and no battery.
  for (const fs::directory_entry& e : fs::directory_iterator(supplies_dir_, ec)) {
    const std::string type = ReadLine(e.path() / "type");
    if (type == "Mains" || type == "USB") {
      mains_seen = true;
      // Any single online mains or USB supply makes the power external.
      mains_online = mains_online || ReadNumber(e.path() / "online", 0) == 1;
    } else if (type == "Battery" && ReadNumber(e.path() / "present", 1) == 1) {
      battery_seen = true;
      // With several present batteries, the readings of the last one iterated are kept.
      percent = ReadNumber(e.path() / "capacity", -1);
      charging = ReadLine(e.path() / "status") == "Charging";
      const long energy = ReadNumber(e.path() / "energy_now", -1);
      const long rate = ReadNumber(e.path() / "power_now", -1);
      // Energy over draw rate is hours of life, times 3600 for seconds: 36000000 over 12000000
      // gives 10800 seconds.
      if (energy >= 0 && rate > 0) seconds = energy * 3600 / rate;
    }
  }
  // A machine without a battery runs from the mains.
  const bool external = mains_seen ? mains_online : true;
  s.ac_line_status = external ? kAcOnline : kAcOffline;
  if (!battery_seen) {
    s.battery_flag = kNoBattery;
    return s;
  }
  s.battery_life_percent =
      percent >= 0 && percent <= 100 ? static_cast<uint8_t>(percent) : kPercentUnknown;
  s.battery_flag = BatteryFlagFor(s.battery_life_percent, external);
  // A battery reporting "Charging" is marked so even when no mains supply says it is online.
  if (charging) s.battery_flag |= kBatteryCharging;
  // Remaining time is reported only on battery power; -1 from missing files becomes unknown.
  if (!external) s.battery_life_time = Seconds(seconds);
  return s;
}

}  // namespace platform::linux_backend
