// The traffic sources of the service: switching the logging of the platform's network layers on
// and off, handing the service window to the traffic-reporting driver, and the driver's
// quiet-period notice. Every device is opened for one code and closed again.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/devices.h"
#include "platform/core/library.h"

namespace service {

// Codes the service sends (fixed by the drivers).
inline constexpr uint32_t kNdisLoggingOn = 0x17004E;
inline constexpr uint32_t kNdisLoggingOff = 0x170052;
inline constexpr uint32_t kRasLoggingOn = 25;
inline constexpr uint32_t kRasLoggingOff = 26;
inline constexpr uint32_t kCteLoggingOn = 1000;
inline constexpr uint32_t kCteLoggingOff = 1001;
inline constexpr uint32_t kNetlogOn = 1;
inline constexpr uint32_t kNetlogOff = 2;
inline constexpr uint32_t kNetlogRegisterWindow = 9;
inline constexpr uint32_t kNetlogQuietPeriod = 10;

// Calls on the service thread. Both facilities must outlive the object.
class TrafficSources {
 public:
  TrafficSources(platform::Devices& devices, platform::Libraries& libraries)
      : devices_(devices), libraries_(libraries) {}
  TrafficSources(const TrafficSources&) = delete;
  TrafficSources& operator=(const TrafficSources&) = delete;

  // Logging on: NDIS, the dial-up layer, the transport layer and, when the transport layer took
  // its code, the traffic driver. Anything missing is skipped.
  void StartSources();
  // Logging off, in the order the drivers expect.
  void StopSources();
  // Tells the driver to report to `window`. False when the driver cannot be opened (it is
  // missing: the caller offers the soft reset).
  bool RegisterWithDriver(uint32_t window);
  // Five seconds without traffic.
  void QuietPeriodNotice();

 private:
  // Sends `code` to a device registered from `library` first; the registration is undone after
  // the device is closed. `keep_open_on_failure`: a failed code leaves the device open (the
  // transport layer's start rule). Returns whether the device opened and the code succeeded;
  // *opened tells whether it opened at all.
  bool RegisteredCode(const char* prefix, const char* library, uint32_t code, uint32_t share,
                      bool keep_open_on_failure, bool* opened);
  bool DeviceCode(const char* name, uint32_t share, uint32_t code);
  void RasCode(uint32_t code);

  platform::Devices& devices_;
  platform::Libraries& libraries_;
  // The transport layer's device when its start code failed (it stays open, as the driver
  // expects).
  std::unique_ptr<platform::OpenDevice> kept_open_;
};

}  // namespace service
