// devicectl clock: show and move the device's clock (an offset over the host's clock).
#include <cstdio>
#include <limits>

#include "devicehost/devicectl.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/linux/device/device_clock.h"

namespace devicehost {

namespace {

using platform::LocalTime;
using platform::linux_backend::DeviceRoot;

constexpr const char* kUsage =
    "devicectl clock show\n"
    "devicectl clock set YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM|-HH:MM]   (no zone: device local time)\n"
    "devicectl clock advance SECONDS   (negative goes back)\n"
    "devicectl clock pass SECONDS   (time passes: the clock and the tick count move on)\n"
    "devicectl clock reset   (back to the host's time)";

// The upper bound of the device's time, held in 64 bits so that host time plus an offset can be
// compared with it without wrapping.
constexpr int64_t kMaxUtc = std::numeric_limits<platform::UtcSeconds>::max();

// Reads exactly `digits` decimal digits at text[*pos].
bool Digits(std::string_view text, size_t* pos, int digits, int* out) {
  // The bounds check comes first, so a short text fails instead of reading past its end; *pos
  // moves only on success.
  if (*pos + digits > text.size()) return false;
  int v = 0;
  for (int i = 0; i < digits; ++i) {
    char c = text[*pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *pos += digits;
  *out = v;
  return true;
}

// An ISO-8601 date and time as UTC seconds (signed). Without a zone the time is the device's
// local time. False for anything that is not such a time.
bool ParseIsoTime(std::string_view text, platform::TimeZone& zone, int64_t* utc) {
  LocalTime t;
  size_t p = 0;
  if (!Digits(text, &p, 4, &t.year) || p >= text.size() || text[p++] != '-' ||
      !Digits(text, &p, 2, &t.month) || p >= text.size() || text[p++] != '-' ||
      !Digits(text, &p, 2, &t.day)) {
    return false;
  }
  // Only the ranges are checked here; whether the day exists in its month is checked after the
  // time is read.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return false;
  if (p < text.size() && (text[p] == 'T' || text[p] == ' ')) {
    ++p;
    // After 'T' or a space, the hour and the minute are required and the seconds are optional.
    if (!Digits(text, &p, 2, &t.hour) || p >= text.size() || text[p++] != ':' ||
        !Digits(text, &p, 2, &t.minute)) {
      return false;
    }
    // The comma expression skips the ':' before reading the seconds, so a ':' that is not followed
    // by two digits fails the whole text.
    if (p < text.size() && text[p] == ':' && !(++p, Digits(text, &p, 2, &t.second))) return false;
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return false;
  }
  // The day must exist in its month (no 31 April).
  if (platform::LocalTimeOfSeconds(platform::LocalSecondsOf(t)).day != t.day) return false;
  // With nothing after the date and time, the device's zone turns the local time into UTC.
  if (p == text.size()) {
    *utc = zone.FromLocal(t);
    return true;
  }
  int64_t offset = 0;
  // 'Z' is accepted only as the last character.
  if (text[p] == 'Z' && p + 1 == text.size()) {
    offset = 0;
  } else if (text[p] == '+' || text[p] == '-') {
    int sign = text[p++] == '-' ? -1 : 1;
    int hh = 0;
    int mm = 0;
    if (!Digits(text, &p, 2, &hh)) return false;
    // The colon is optional, so "+0530" and "+05:30" both give hh 5 and mm 30.
    if (p < text.size() && text[p] == ':') ++p;
    if (!Digits(text, &p, 2, &mm) || p != text.size() || hh > 23 || mm > 59) return false;
    // Example: "+05:30" gives 1 * (5 * 3600 + 30 * 60) = 19800. The local seconds minus 19800 are
    // then the UTC seconds.
    offset = sign * (hh * 3600 + mm * 60);
  } else {
    return false;
  }
  *utc = platform::LocalSecondsOf(t) - offset;
  return true;
}

std::string FormatLocal(const LocalTime& t, const char* sep, const char* suffix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%s%02d:%02d:%02d%s", t.year, t.month, t.day, sep,
                t.hour, t.minute, t.second, suffix);
  return buf;
}

// A profile zone that cannot be created falls back to UTC, so Show and set always have a zone to
// work with.
std::unique_ptr<platform::TimeZone> DeviceZone(const DeviceRoot& root) {
  auto zone = platform::TzdbTimeZone::Create(root.profile().time_zone);
  if (zone.ok()) return std::move(zone).value();
  return std::move(platform::TzdbTimeZone::Create("UTC")).value();
}

int Show(CtlContext& ctx, DeviceRoot& root) {
  auto clock = platform::linux_backend::DeviceClock::Open(root);
  if (!clock.ok()) return ctx.Fail(clock.status());
  auto zone = DeviceZone(root);
  platform::UtcSeconds now = (*clock)->UtcNow();
  platform::LocalTime utc_parts = platform::LocalTimeOfSeconds(now);
  std::printf("utc:    %s\n", FormatLocal(utc_parts, "T", "Z").c_str());
  std::printf("local:  %s (%s)\n", FormatLocal(zone->ToLocal(now), " ", "").c_str(), zone->Id());
  std::printf("offset: %lld s\n", static_cast<long long>((*clock)->OffsetSeconds()));
  return kExitOk;
}

// The programs of a running device are told that its time changed (the taskbar's clock
// follows at once rather than at its next minute).
void TellTimeChanged(CtlContext& ctx) {
  auto ws = ctx.Windows();
  // A failure to reach the window system is ignored: a device that is not running has no programs
  // to tell.
  if (ws.ok()) ws.value()->PostMessage(platform::HWND_BROADCAST, platform::WM_TIMECHANGE, 0, 0);
}

int SetOffset(CtlContext& ctx, DeviceRoot& root, int64_t offset) {
  // The offset is checked through the time it produces now (host now + offset); an out-of-range
  // value is refused before anything is stored.
  int64_t device_now = platform::linux_backend::HostUtcSeconds() + offset;
  if (device_now < 0 || device_now > kMaxUtc) {
    return ctx.Usage("clock: the device's time must stay between 1970 and 2106", kUsage);
  }
  if (auto s = platform::linux_backend::SetDeviceClockOffset(root, offset); !s.ok()) return ctx.Fail(s);
  TellTimeChanged(ctx);
  // After the change, the new clock is printed as the show verb prints it.
  return Show(ctx, root);
}

int RunClock(CtlContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) return ctx.Usage("clock: missing verb", kUsage);
  const std::string& verb = args[0];
  // Of the five verbs, set, advance and pass take one argument after the verb; the others take
  // none.
  size_t want = (verb == "set" || verb == "advance" || verb == "pass") ? 2 : 1;
  if (verb != "show" && verb != "set" && verb != "advance" && verb != "pass" && verb != "reset") {
    return ctx.Usage("clock: unknown verb \"" + verb + "\"", kUsage);
  }
  if (args.size() != want) return ctx.Usage("clock " + verb + ": wrong number of arguments", kUsage);

  int64_t step = 0;
  if (verb == "advance") {
    long long n = 0;
    if (!ParseInteger(args[1], &n)) return ctx.Usage("clock advance: SECONDS must be a whole number", kUsage);
    step = n;
  }
  if (verb == "pass") {
    long long n = 0;
    // At most one year, 86400 * 365 = 31536000 s. This also keeps the later cast to uint32_t
    // exact.
    if (!ParseInteger(args[1], &n) || n < 0 || n > 86400LL * 365) {
      return ctx.Usage("clock pass: SECONDS must be a whole number from 0 to 31536000", kUsage);
    }
    step = n;
  }
  auto root = ctx.Root();
  if (!root.ok()) return ctx.Fail(root.status());
  DeviceRoot& r = **root;
  if (verb == "show") return Show(ctx, r);
  if (verb == "reset") return SetOffset(ctx, r, 0);
  if (verb == "pass") {
    auto profile = r.LoadProfile();
    if (!profile.ok()) return ctx.Fail(profile.status());
    // Only the upper bound is checked, because a non-negative step cannot move the time below its
    // current value.
    if (platform::linux_backend::HostUtcSeconds() + profile->clock_offset_seconds + step > kMaxUtc) {
      return ctx.Usage("clock: the device's time must stay between 1970 and 2106", kUsage);
    }
    if (auto s = platform::linux_backend::PassDeviceTime(r, static_cast<uint32_t>(step)); !s.ok())
      return ctx.Fail(s);
    TellTimeChanged(ctx);
    return Show(ctx, r);
  }
  if (verb == "advance") {
    auto profile = r.LoadProfile();
    if (!profile.ok()) return ctx.Fail(profile.status());
    // The step is added to the stored offset, so repeated advances add up; advancing by -3600
    // turns the clock back an hour.
    return SetOffset(ctx, r, profile->clock_offset_seconds + step);
  }
  int64_t target = 0;
  auto zone = DeviceZone(r);
  if (!ParseIsoTime(args[1], *zone, &target)) {
    return ctx.Usage("clock set: \"" + args[1] + "\" is not an ISO-8601 date and time", kUsage);
  }
  // The new offset is the target minus the host's time now, so the device's clock reads the target
  // at this moment and runs on from there.
  return SetOffset(ctx, r, target - platform::linux_backend::HostUtcSeconds());
}

// This static object puts "clock" into the table devicectl_main.cpp searches.
const CtlCommandRegistration kRegistration({"clock", kUsage, &RunClock});

}  // namespace

}  // namespace devicehost
