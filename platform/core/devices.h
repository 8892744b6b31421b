// The device manager and stream devices as programs use them: register a device from its
// library, open it by name ("NLG0:"), send it control codes, close it. The manager routes each
// device name to a driver object; a platform backend adds the drivers its device has.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

// Access and sharing of an open device (the platform's numbers).
inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr uint32_t FILE_SHARE_READ = 0x00000001u;
inline constexpr uint32_t FILE_SHARE_WRITE = 0x00000002u;

// A device registration; 0 is none.
using DeviceRegistration = uint32_t;
inline constexpr DeviceRegistration kNoRegistration = 0;

// The input of a control code: a byte buffer, or a 32-bit value that the caller passes in place
// of the buffer pointer with length 4 (some drivers take a window handle that way).
struct IoInput {
  std::span<const uint8_t> bytes;
  std::optional<uint32_t> value;

  static IoInput None() { return {}; }
  static IoInput Bytes(std::span<const uint8_t> b) { return {b, std::nullopt}; }
  static IoInput Value(uint32_t v) { return {{}, v}; }
  // The length the driver is told: 4 for a value, else the buffer's size.
  uint32_t size() const { return value ? 4u : static_cast<uint32_t>(bytes.size()); }
};

// What a control code did: success flag and the bytes written into the output buffer. On failure
// `error` holds the platform error number (e.g. 87 for a bad parameter, 50 for an unknown code).
struct IoOutcome {
  bool ok = false;
  uint32_t bytes_returned = 0;
  uint32_t error = 0;
};

inline constexpr uint32_t kErrorNotSupported = 50;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorDeviceGone = 1167;  // the device's driver went away

// An open device. Destroying it closes the device. One thread at a time.
class OpenDevice {
 public:
  OpenDevice() = default;
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;
  virtual ~OpenDevice() = default;

  // Sends one control code and waits for the driver's answer; up to output.size() bytes of its
  // answer are written to `output`.
  virtual IoOutcome IoControl(uint32_t code, const IoInput& input, std::span<uint8_t> output) = 0;
};

// The device manager. Thread-safe.
class Devices {
 public:
  Devices() = default;
  Devices(const Devices&) = delete;
  Devices& operator=(const Devices&) = delete;
  virtual ~Devices() = default;

  // Loads the driver of "<prefix><index>:" from `library`. Returns its registration, or
  // kNoRegistration when the device cannot be loaded: it is absent, the library is not its
  // driver, or it is loaded already (by the platform or by an earlier registration).
  virtual DeviceRegistration RegisterDevice(std::string_view prefix, uint32_t index,
                                            std::string_view library) = 0;
  // Unloads a device this registration loaded. False for kNoRegistration or an unknown one
  // (then nothing changes, so devices the platform loaded stay loaded).
  virtual bool DeregisterDevice(DeviceRegistration registration) = 0;
  // Opens a loaded device by name ("NLG0:", any letter case). NotFound when there is no such
  // device or it is not loaded; Unavailable when its driver does not answer.
  virtual Result<std::unique_ptr<OpenDevice>> Open(std::string_view name, uint32_t access,
                                                   uint32_t share) = 0;
};

// One device's driver as the router sees it. Implementations may be called from any thread.
class DeviceDriver {
 public:
  DeviceDriver() = default;
  DeviceDriver(const DeviceDriver&) = delete;
  DeviceDriver& operator=(const DeviceDriver&) = delete;
  virtual ~DeviceDriver() = default;

  // The library it is registered from ("netlog.dll"), compared without letter case.
  virtual std::string library() const = 0;
  // True when the platform keeps the device loaded without a registration.
  virtual bool LoadedByPlatform() = 0;
  // True when a registration can load it (its library can be loaded).
  virtual bool Loadable() = 0;
  virtual Result<std::unique_ptr<OpenDevice>> Open(uint32_t access, uint32_t share) = 0;
};

}  // namespace platform
