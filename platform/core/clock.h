// Time of the device: UTC seconds, a millisecond tick count, and local time through the device's
// time zone. All code takes time from these objects, never from the C library directly.
#pragma once

#include <cstdint>

namespace platform {

// Unsigned 32-bit seconds since 1970-01-01 00:00 UTC, as the system keeps time.
using UtcSeconds = uint32_t;

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  // The device's current UTC time (host clock plus the device's clock offset). Any thread.
  virtual UtcSeconds UtcNow() = 0;
  // Milliseconds of the current UTC second, 0..999.
  virtual uint32_t UtcMillis() = 0;
  // Milliseconds since the device started; wraps modulo 2^32. Unaffected by clock changes.
  virtual uint32_t TickCount() = 0;
};

// A broken-down local time.
struct LocalTime {
  int year = 1970;
  int month = 1;        // 1..12
  int day = 1;          // 1..31
  int hour = 0;         // 0..23
  int minute = 0;
  int second = 0;
  int day_of_week = 4;  // 0 = Sunday .. 6 = Saturday
  bool operator==(const LocalTime&) const = default;
};

// The device's time zone. Thread-safe.
class TimeZone {
 public:
  TimeZone() = default;
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;
  virtual ~TimeZone() = default;

  virtual LocalTime ToLocal(UtcSeconds utc) = 0;
  // The UTC instant of a local time (day_of_week ignored; out-of-range fields are normalised,
  // so day 32 of January is 1 February). A local time that does not exist (skipped by a
  // daylight-saving change) maps to the instant just after the gap; an ambiguous one to the
  // earlier instant.
  virtual UtcSeconds FromLocal(const LocalTime& local) = 0;
  // The zone's identifier, e.g. "Europe/Berlin".
  virtual const char* Id() const = 0;
};

}  // namespace platform
