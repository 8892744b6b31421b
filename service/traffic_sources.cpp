/*
 * Sends single control codes to the platform's network logging devices and to the dial-up layer.
 * Devices that need a driver are registered from their library, opened as prefix plus "0:", sent
 * one code, closed and deregistered by RegisteredCode. Plain devices go through DeviceCode, and
 * the dial-up layer is reached through a function looked up in coredll.dll. StartSources starts
 * the traffic driver only when the transport layer's code went through. A transport device whose
 * start code failed is held in kept_open_ until StopSources closes it.
 */
#include "service/traffic_sources.h"

#include "platform/core/coredll.h"

namespace service {
namespace {

using platform::FILE_SHARE_READ;
using platform::FILE_SHARE_WRITE;
using platform::GENERIC_READ;
using platform::IoInput;

constexpr const char* kCtePrefix = "CTE";
constexpr const char* kCteLibrary = "cxport.dll";
constexpr const char* kNetlogPrefix = "NLG";
constexpr const char* kNetlogLibrary = "netlog.dll";
constexpr const char* kNetlogDevice = "NLG0:";
constexpr const char* kNdisDevice = "NDS0:";

}  // namespace

bool TrafficSources::DeviceCode(const char* name, uint32_t share, uint32_t code) {
  auto device = devices_.Open(name, GENERIC_READ, share);
  if (!device.ok()) return false;
  // An open failure and a failed code both give false.
  return (*device)->IoControl(code, IoInput::None(), {}).ok;
}

void TrafficSources::RasCode(uint32_t code) {
  // Looked up each time and released afterwards: the dial-up layer may come and go.
  auto coredll = libraries_.Load("coredll.dll");
  if (!coredll.ok()) return;
  auto* ras = (*coredll)->FindAs<platform::coredll::RasIOControlFn>("RasIOControl");
  // The call's own result is ignored, and a missing function is skipped silently.
  if (ras != nullptr) ras(nullptr, code, nullptr, 0, nullptr, nullptr);
}

bool TrafficSources::RegisteredCode(const char* prefix, const char* library, uint32_t code,
                                    uint32_t share, bool keep_open_on_failure, bool* opened) {
  // The registration's result is not checked: a failed registration shows only as a failed open
  // below.
  platform::DeviceRegistration reg = devices_.RegisterDevice(prefix, 0, library);
  std::string name = std::string(prefix) + "0:";
  auto device = devices_.Open(name, GENERIC_READ, share);
  *opened = device.ok();
  if (!device.ok()) {
    devices_.DeregisterDevice(reg);
    return false;
  }
  bool ok = (*device)->IoControl(code, IoInput::None(), {}).ok;
  // This path returns before deregistering, so both the open device and its registration remain.
  if (!ok && keep_open_on_failure) {
    kept_open_ = std::move(device).value();
    return false;
  }
  device.value().reset();  // closed before the registration is undone
  devices_.DeregisterDevice(reg);
  return ok;
}

void TrafficSources::StartSources() {
  DeviceCode(kNdisDevice, FILE_SHARE_READ, kNdisLoggingOn);
  RasCode(kRasLoggingOn);
  bool opened = false;
  // The NDIS and dial-up results above are ignored; only the transport layer's result decides
  // whether the driver is started.
  if (!RegisteredCode(kCtePrefix, kCteLibrary, kCteLoggingOn, FILE_SHARE_READ, true, &opened)) {
    return;
  }
  // The driver's own start: a device that does not open keeps its registration.
  platform::DeviceRegistration reg = devices_.RegisterDevice(kNetlogPrefix, 0, kNetlogLibrary);
  auto device = devices_.Open(kNetlogDevice, GENERIC_READ, FILE_SHARE_READ);
  if (!device.ok()) return;
  (*device)->IoControl(kNetlogOn, IoInput::None(), {});
  device.value().reset();
  devices_.DeregisterDevice(reg);
}

void TrafficSources::StopSources() {
  bool opened = false;
  RegisteredCode(kNetlogPrefix, kNetlogLibrary, kNetlogOff, FILE_SHARE_READ, false, &opened);
  RasCode(kRasLoggingOff);
  DeviceCode(kNdisDevice, FILE_SHARE_READ, kNdisLoggingOff);
  // The kept-open transport device is closed just before the transport layer is registered again
  // for its off code.
  kept_open_.reset();
  RegisteredCode(kCtePrefix, kCteLibrary, kCteLoggingOff, FILE_SHARE_READ, false, &opened);
}

bool TrafficSources::RegisterWithDriver(uint32_t window) {
  platform::DeviceRegistration reg = devices_.RegisterDevice(kNetlogPrefix, 0, kNetlogLibrary);
  auto device = devices_.Open(kNetlogDevice, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!device.ok()) {
    devices_.DeregisterDevice(reg);
    return false;
  }
  // The handle value itself travels in place of the buffer pointer.
  (*device)->IoControl(kNetlogRegisterWindow, IoInput::Value(window), {});
  device.value().reset();
  devices_.DeregisterDevice(reg);
  // True once the device opened; the outcome of the code itself does not change the result.
  return true;
}

void TrafficSources::QuietPeriodNotice() {
  // No registration is made here, so the notice reaches the driver only while its device is
  // already present.
  DeviceCode(kNetlogDevice, FILE_SHARE_READ | FILE_SHARE_WRITE, kNetlogQuietPeriod);
}

}  // namespace service
