/*
 * Builds the device router for one device root: four named drivers, a recorder that appends each
 * call line to run/calls.log, and an absence check. The check reads device.json's "absent_devices"
 * list and reads it again whenever the file's modification time or size changes. The same list,
 * taken from a loaded profile, decides whether a builtin export of coredll.dll is replaced.
 */
#include "platform/linux/devices/linux_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/text.h"
#include "platform/linux/devices/socket_device.h"
#include "platform/linux/power/backlight_device.h"
#include "platform/linux/power/linux_power.h"

namespace platform::linux_backend {

namespace {

// Codes the service sends the platform's network layers.
constexpr uint32_t kNdisLoggingOn = 0x17004E;
constexpr uint32_t kNdisLoggingOff = 0x170052;
constexpr uint32_t kCteLoggingOn = 1000;
constexpr uint32_t kCteLoggingOff = 1001;

// IoControl reports success for each code in the driver's set and kErrorNotSupported for any
// other, ignoring both the input and the output buffer.
class StandInOpenDevice : public OpenDevice {
 public:
  explicit StandInOpenDevice(const std::set<uint32_t>& codes) : codes_(codes) {}
  IoOutcome IoControl(uint32_t code, const IoInput&, std::span<uint8_t>) override {
    if (codes_.count(code)) return {true, 0, 0};
    return {false, 0, kErrorNotSupported};
  }

 private:
  const std::set<uint32_t>& codes_;  // the driver outlives what it opened (the router keeps it)
};

void AppendLine(const std::string& file, const std::string& text) {
  // The file is opened again for every line, and each line starts with the writing process's id,
  // so lines from several programs can be told apart; if the file cannot be opened, the line is
  // dropped.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string line = std::to_string(::getpid()) + " " + text + "\n";
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

// Declared here because AbsentDevicesOf uses it before its definition below.
std::vector<std::string> NamesOf(const nlohmann::json& list);

std::vector<std::string> AbsentDevicesOf(const std::string& profile_text) {
  // Parsed without exceptions; invalid text gives a discarded value, which is not an object, so no
  // device is absent.
  nlohmann::json profile = nlohmann::json::parse(profile_text, nullptr, false);
  if (!profile.is_object() || !profile.contains("absent_devices")) return {};
  return NamesOf(profile["absent_devices"]);
}

// device.json's absent list, read again whenever the file changed (devicectl may edit it while
// programs run).
class AbsenceFromProfile {
 public:
  explicit AbsenceFromProfile(std::string profile_path) : path_(std::move(profile_path)) {}

  // Compares the file's modification time and size with those last seen and parses it again only
  // when either differs.
  bool operator()(std::string_view name) {
    std::lock_guard lock(mu_);
    struct stat st {};
    // A missing profile means no device is absent.
    if (::stat(path_.c_str(), &st) != 0) {
      absent_.clear();
    } else if (st.st_mtim.tv_sec != seen_.tv_sec || st.st_mtim.tv_nsec != seen_.tv_nsec ||
               st.st_size != seen_size_) {
      seen_ = st.st_mtim;
      seen_size_ = st.st_size;
      std::ifstream in(path_);
      std::stringstream text;
      text << in.rdbuf();
      // A profile that cannot be read takes nothing away.
      absent_ = AbsentDevicesOf(text.str());
    }
    // Matched under the lock, because another call may be replacing absent_ at the same moment.
    return ListedAbsent(absent_, name);
  }

 private:
  std::string path_;
  std::mutex mu_;
  // Start values that no real file matches, so the first call always reads the profile.
  timespec seen_{-1, 0};
  off_t seen_size_ = -1;
  std::vector<std::string> absent_;
};

// A value that is not an array gives an empty list, and items that are not strings are skipped;
// ["COM1:", 3] gives just "COM1:".
std::vector<std::string> NamesOf(const nlohmann::json& list) {
  std::vector<std::string> names;
  if (!list.is_array()) return names;
  for (const nlohmann::json& item : list) {
    if (item.is_string()) names.push_back(item.get<std::string>());
  }
  return names;
}

// Drops a single trailing colon, so "BKL1" and "BKL1:" compare equal.
std::string WithoutColon(std::string_view name) {
  std::string s(name);
  if (!s.empty() && s.back() == ':') s.pop_back();
  return s;
}

}  // namespace

// Every opened device refers to the driver's own code set rather than holding a copy of it.
Result<std::unique_ptr<OpenDevice>> StandInDevice::Open(uint32_t, uint32_t) {
  return std::unique_ptr<OpenDevice>(std::make_unique<StandInOpenDevice>(codes_));
}

// extra holds the list as dumped JSON text, so it is parsed again here.
std::vector<std::string> AbsentDevices(const DeviceProfile& profile) {
  auto it = profile.extra.find("absent_devices");
  if (it == profile.extra.end()) return {};
  return NamesOf(nlohmann::json::parse(it->second, nullptr, false));
}

// Compares without regard to case and to one trailing colon on either side, so "bkl1" matches
// "BKL1:".
bool ListedAbsent(const std::vector<std::string>& absent, std::string_view name) {
  for (const std::string& entry : absent) {
    if (EqualsIgnoreCase(WithoutColon(entry), WithoutColon(name))) return true;
  }
  return false;
}

std::unique_ptr<DeviceRouter> MakeDeviceManager(const std::string& device_root) {
  auto router = std::make_unique<DeviceRouter>();
  std::string run = device_root + "/run";
  // NLG0: is served through the socket file of that name in run/.
  router->AddDriver("NLG0:", std::make_unique<SocketDeviceDriver>(
                                 run + "/" + kNetlogSocketFile, "netlog.dll"));
  router->AddDriver("NDS0:", std::make_unique<StandInDevice>(
                                 "ndis.dll", true,
                                 std::set<uint32_t>{kNdisLoggingOn, kNdisLoggingOff}));
  router->AddDriver("CTE0:", std::make_unique<StandInDevice>(
                                 "cxport.dll", false,
                                 std::set<uint32_t>{kCteLoggingOn, kCteLoggingOff}));
  // The backlight reads the power source of the same device to know which setting shows.
  router->AddDriver("BKL1:", std::make_unique<BacklightDevice>(
                                 device_root,
                                 std::make_unique<LinuxPower>(device_root + "/device.json")));
  // The recorder captures the log path by value, so it still works after this function returns.
  std::string log = run + "/calls.log";
  router->SetRecorder([log](const std::string& line) { AppendLine(log, line); });
  // Held by shared_ptr so every copy of the check lambda uses one cache and one mutex.
  auto absence = std::make_shared<AbsenceFromProfile>(device_root + "/device.json");
  router->SetAbsenceCheck([absence](std::string_view name) { return (*absence)(name); });
  return router;
}

// When kRasIoControlName is listed as absent, coredll.dll's builtin export of that name is set to
// an entry built from 0 and nullptr.
void ApplyAbsentEntryPoints(const DeviceProfile& profile, DlLibraries& libraries) {
  if (ListedAbsent(AbsentDevices(profile), kRasIoControlName)) {
    libraries.SetBuiltinExport("coredll.dll", BuiltinExport{kRasIoControlName, 0, nullptr});
  }
}

}  // namespace platform::linux_backend
