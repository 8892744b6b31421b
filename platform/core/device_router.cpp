/*
 * Routes device-manager calls to driver objects keyed by the upper-cased device name, with one
 * registration number per entry. RegisterDevice and Open take the driver's shared pointer under
 * mu_, ask the driver its questions with the lock released, and only then commit. RegisterDevice
 * looks the entry up again before assigning a number, so a driver replaced in the meantime by
 * AddDriver gets none. Each of RegisterDevice, DeregisterDevice and Open ends by recording one
 * line. When a recorder is set, opened devices are wrapped so that their control codes and their
 * close are recorded too. The recorder and the absence check are copied under the lock and called
 * without it.
 */
#include "platform/core/device_router.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "platform/core/text.h"

namespace platform {

namespace {

// Casting each char to unsigned char keeps bytes above 0x7F from reaching toupper as negative
// values.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Hex(uint32_t v) {
  char text[16];
  // The result is always eight upper-case hex digits, e.g. 1507406 becomes "0x0017004E"; those 10
  // characters and the NUL fit in the buffer.
  std::snprintf(text, sizeof(text), "0x%08" PRIX32, v);
  return text;
}

// Wraps a driver's open device so that every code and the close are recorded.
class RecordedDevice : public OpenDevice {
 public:
  RecordedDevice(std::string name, std::unique_ptr<OpenDevice> inner,
                 DeviceRouter::CallRecorder recorder)
      : name_(std::move(name)), inner_(std::move(inner)), recorder_(std::move(recorder)) {}
  // The inner device is destroyed first, so the driver has closed it before the "Close" line is
  // recorded.
  ~RecordedDevice() override {
    inner_.reset();
    recorder_(name_ + " Close");
  }

  // The driver answers first, so the recorded line can carry the outcome, e.g. "NDS0:
  // IoControl(0x0017004E, 0) = ok". A value input is shown as "value 0x…" and a buffer input by
  // its byte count.
  IoOutcome IoControl(uint32_t code, const IoInput& input, std::span<uint8_t> output) override {
    IoOutcome outcome = inner_->IoControl(code, input, output);
    std::string in = input.value ? "value " + Hex(*input.value) : std::to_string(input.size());
    recorder_(name_ + " IoControl(" + Hex(code) + ", " + in + ") = " +
              (outcome.ok ? std::string("ok") : "error " + std::to_string(outcome.error)));
    return outcome;
  }

 private:
  std::string name_;
  std::unique_ptr<OpenDevice> inner_;
  DeviceRouter::CallRecorder recorder_;
};

}  // namespace

// For example, ("nlg", 0) gives "NLG0:", the spelling the entries_ keys use.
std::string DeviceRouter::DeviceName(std::string_view prefix, uint32_t index) {
  return Upper(prefix) + std::to_string(index) + ":";
}

void DeviceRouter::AddDriver(std::string_view name, std::unique_ptr<DeviceDriver> driver) {
  std::lock_guard lock(mu_);
  // operator[] creates the entry or reuses it. Replacing a driver also drops its registration, so
  // DeregisterDevice with the old number then finds nothing.
  Entry& e = entries_[Upper(name)];
  e.name = std::string(name);
  e.driver = std::move(driver);
  e.registration = kNoRegistration;
}

void DeviceRouter::SetRecorder(CallRecorder recorder) {
  std::lock_guard lock(mu_);
  recorder_ = std::move(recorder);
}

void DeviceRouter::SetAbsenceCheck(AbsenceCheck check) {
  std::lock_guard lock(mu_);
  absent_ = std::move(check);
}

// The caller holds mu_. Upper-casing makes "nlg0:" find an entry added as "NLG0:".
DeviceRouter::Entry* DeviceRouter::Find(std::string_view name) {
  auto it = entries_.find(Upper(name));
  return it == entries_.end() ? nullptr : &it->second;
}

bool DeviceRouter::Absent(std::string_view name) const {
  AbsenceCheck check;
  {
    std::lock_guard lock(mu_);
    check = absent_;
  }
  // With no check set, every device counts as present.
  return check && check(name);
}

void DeviceRouter::Record(const std::string& line) const {
  CallRecorder recorder;
  {
    std::lock_guard lock(mu_);
    recorder = recorder_;
  }
  if (recorder) recorder(line);
}

DeviceRegistration DeviceRouter::RegisterDevice(std::string_view prefix, uint32_t index,
                                                std::string_view library) {
  std::string name = DeviceName(prefix, index);
  std::string call = "RegisterDevice(" + name + ", " + std::string(library) + ") = ";
  bool absent = Absent(name);
  std::shared_ptr<DeviceDriver> driver;
  {
    std::lock_guard lock(mu_);
    Entry* e = Find(name);
    // An unknown or absent name leaves driver null, so the call returns kNoRegistration.
    if (e && !absent) driver = e->driver;
  }
  // The driver's answers may take a file system look; ask them outside the lock.
  bool ok = driver && EqualsIgnoreCase(driver->library(), library) &&
            !driver->LoadedByPlatform() && driver->Loadable();
  DeviceRegistration registration = kNoRegistration;
  if (ok) {
    std::lock_guard lock(mu_);
    Entry* e = Find(name);
    // The entry must still hold the same driver and be unregistered. A second RegisterDevice of
    // the same name therefore returns kNoRegistration.
    if (e && e->driver == driver && e->registration == kNoRegistration) {
      registration = e->registration = next_registration_++;
    }
  }
  // For example, "RegisterDevice(NLG0:, netlog.dll) = 1".
  Record(call + std::to_string(registration));
  return registration;
}

bool DeviceRouter::DeregisterDevice(DeviceRegistration registration) {
  bool found = false;
  std::string name;
  // Without this guard, kNoRegistration would match every unregistered entry and report success.
  if (registration != kNoRegistration) {
    std::lock_guard lock(mu_);
    // The map is keyed by name, so finding a registration means scanning every entry.
    for (auto& [key, e] : entries_) {
      if (e.registration != registration) continue;
      e.registration = kNoRegistration;
      name = e.name;
      found = true;
    }
  }
  Record("DeregisterDevice(" + std::to_string(registration) + (found ? " " + name : "") +
         ") = " + (found ? "ok" : "no"));
  return found;
}

Result<std::unique_ptr<OpenDevice>> DeviceRouter::Open(std::string_view name, uint32_t access,
                                                       uint32_t share) {
  std::string call = "Open(" + std::string(name) + ", " + Hex(access) + ", " +
                     std::to_string(share) + ") = ";
  bool absent = Absent(name);
  std::shared_ptr<DeviceDriver> driver;
  bool registered = false;
  std::string key_name;
  {
    std::lock_guard lock(mu_);
    Entry* e = Find(name);
    if (e && !absent) {
      driver = e->driver;
      registered = e->registration != kNoRegistration;
      key_name = e->name;
    }
  }
  // A device opens only when a registration loaded it or the platform keeps it loaded.
  if (!driver || (!registered && !driver->LoadedByPlatform())) {
    Record(call + "not found");
    return Status::NotFound("no device " + std::string(name) + " is loaded");
  }
  // The driver is called outside the lock, like the checks in RegisterDevice.
  Result<std::unique_ptr<OpenDevice>> opened = driver->Open(access, share);
  if (!opened.ok()) {
    Record(call + opened.status().ToString());
    return opened.status();
  }
  Record(call + "ok");
  CallRecorder recorder;
  {
    std::lock_guard lock(mu_);
    recorder = recorder_;
  }
  if (!recorder) return opened;
  // The wrapper keeps its own copy of the recorder, so a later SetRecorder does not change the
  // lines it writes. It is named with the spelling AddDriver was given.
  return std::unique_ptr<OpenDevice>(
      std::make_unique<RecordedDevice>(key_name, std::move(opened).value(), recorder));
}

}  // namespace platform
