// devicectl power: the device's simulated battery, changed while the device runs (every
// program reads the power status from the device profile at each call).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devicehost/devicectl.h"
#include "platform/linux/power/linux_power.h"

namespace devicehost {
namespace {

constexpr char kUsage[] =
    "devicectl power   (the power status the device's programs read)\n"
    "devicectl power [--percent P] [--ac 0|1] [--life SECONDS]   (the simulated battery)";

std::optional<long> Number(const std::string& text, long low, long high) {
  // Only plain decimal digits are accepted, up to 10 of them: no sign, blank or point. "-1" and
  // "1.5" fail, and "007" gives 7.
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  long v = std::stol(text);
  if (v < low || v > high) return std::nullopt;
  return v;
}

int PrintStatus(const std::string& profile_path) {
  platform::linux_backend::LinuxPower power(profile_path);
  // A status that cannot be read still exits with 0 and prints "power: unavailable".
  auto status = power.GetStatus(true);
  if (!status.ok()) {
    std::printf("power: unavailable\n");
    return 0;
  }
  std::printf("ac: %d\n", status->ac_line_status == platform::kAcOnline ? 1 : 0);
  if (status->battery_life_percent == platform::kPercentUnknown) {
    std::printf("percent: unknown\n");
  } else {
    std::printf("percent: %d\n", status->battery_life_percent);
  }
  if (status->battery_life_time == platform::kTimeUnknown) {
    std::printf("life: unknown\n");
  } else {
    std::printf("life: %u\n", status->battery_life_time);
  }
  return 0;
}

int RunPower(CtlContext& ctx, const std::vector<std::string>& args) {
  std::optional<long> percent, ac, life;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Every flag takes the next argument as its value, so a flag standing last is a usage error. A
    // repeated flag keeps its last value.
    if (i + 1 >= args.size()) return ctx.Usage("\"" + flag + "\" wants a value", kUsage);
    const std::string& value = args[++i];
    if (flag == "--percent") {
      if (!(percent = Number(value, 0, 100))) {
        return ctx.Usage("--percent takes 0 to 100, not \"" + value + "\"", kUsage);
      }
    } else if (flag == "--ac") {
      if (!(ac = Number(value, 0, 1))) {
        return ctx.Usage("--ac takes 0 or 1, not \"" + value + "\"", kUsage);
      }
    } else if (flag == "--life") {
      // The upper limit is the largest signed 32-bit value.
      if (!(life = Number(value, 0, 0x7FFFFFFF))) {
        return ctx.Usage("--life takes whole seconds, not \"" + value + "\"", kUsage);
      }
    } else {
      return ctx.Usage("unknown option \"" + flag + "\"", kUsage);
    }
  }
  auto root = ctx.Root();
  if (!root.ok()) return ctx.Fail(root.status());
  const std::string path = root.value()->ProfilePath();
  // With no flags the profile is only read and never written or created.
  if (!percent && !ac && !life) return PrintStatus(path);

  nlohmann::json profile = nlohmann::json::object();
  // A missing profile starts as an empty object. Parsing with exceptions off turns bad JSON into a
  // value that is not an object, which stops here before anything is written.
  if (std::filesystem::exists(path)) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    profile = nlohmann::json::parse(text.str(), nullptr, false);
    if (!profile.is_object()) return ctx.Fail(path + " is not a JSON object; nothing changed");
  }
  // Other keys under "power" are kept. A "power" that is not an object is replaced.
  nlohmann::json power = profile.contains("power") && profile["power"].is_object()
                             ? profile["power"]
                             : nlohmann::json::object();
  // Setting figures makes the battery a simulated one.
  power.erase("source");
  power.erase("fail");
  // Only the given figures change. For example, "--ac 1" keeps the percent and life written
  // before.
  if (percent) power["percent"] = *percent;
  if (ac) power["ac"] = *ac;
  if (life) power["life_time"] = *life;
  profile["power"] = power;
  // A reader sees the old profile or the new one, never half of it.
  const std::string temp = path + ".power-tmp";
  {
    // The temporary file sits beside the profile, so the rename stays within one directory.
    std::ofstream out(temp, std::ios::trunc);
    out << profile.dump(2) << "\n";
    if (!out) return ctx.Fail("cannot write " + temp);
  }
  std::error_code ec;
  // The profile keeps its permissions (it may be readable by its owner only).
  if (auto perms = std::filesystem::status(path, ec).permissions(); !ec) {
    std::filesystem::permissions(temp, perms, ec);
  }
  // This is cleared so a failed permission copy is not taken for a failed rename.
  ec.clear();
  std::filesystem::rename(temp, path, ec);
  if (ec) return ctx.Fail("cannot replace " + path + ": " + ec.message());
  // The new status is read back through the power backend, as the device's programs would read it.
  return PrintStatus(path);
}

const CtlCommandRegistration kRegistration({"power", kUsage, &RunPower});

}  // namespace
}  // namespace devicehost
