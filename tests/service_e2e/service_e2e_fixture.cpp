/*
 * Runs each end-to-end test on a device of its own in a temporary folder, with devicehost,
 * Tallyvigil and optionally netlogd as child processes. SetUp starts devicehost, installs the
 * build with devicectl and opens the device's registry, and TearDown stops the children and
 * removes the folder if the test passed. Readiness is found by polling: the taskbar window for
 * devicehost, a connection to netlogd's socket, and the service's window among the taskbar's
 * children. Tests drive the service through WM_COPYDATA blocks, devicectl commands and registry
 * values, and read its results back from the registry, history files and logs.
 */
#include "tests/service_e2e/service_e2e_fixture.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/settings.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/devices/linux_devices.h"

namespace service_e2e {

using namespace platform;
namespace fs = std::filesystem;

void ServiceE2eTest::SetUp() {
  char pattern[] = "/tmp/tb-service-e2e-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the folder's name.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  ASSERT_TRUE(linux_backend::DeviceRoot::Open(root_).ok());
  StartHost();
  // An ASSERT inside StartHost only returns from StartHost, so a failure there has to be checked
  // here before installing.
  if (HasFatalFailure()) return;
  int code = -1;
  std::string out = Ctl({"install", "--from", TB_BUILD_DIR, "--no-hook"}, &code);
  ASSERT_EQ(code, 0) << out;
  auto reg = linux_backend::SqliteRegistry::Open(root_ + "/registry.db");
  ASSERT_TRUE(reg.ok());
  // The registry file exists under the root only after the install above.
  registry_ = std::move(reg).value();
}

void ServiceE2eTest::TearDown() {
  // The children and the window-system connection are released before devicehost gets SIGTERM.
  service_.reset();
  netlog_.reset();
  ws_.reset();
  if (host_) host_->Signal(SIGTERM);
  host_.reset();
  if (!HasFailure()) {
    // A program of the device may still be closing its files (the registry's journal goes as
    // the last connection closes); a second pass takes what the first met half-gone.
    std::error_code ec;
    if (fs::remove_all(root_, ec) == static_cast<std::uintmax_t>(-1)) fs::remove_all(root_, ec);
  } else
    std::fprintf(stderr, "device kept for a look: %s\n", root_.c_str());
}

void ServiceE2eTest::StartHost() {
  // Replacing host_ and ws_ lets StartHost be called again after KillHost.
  host_ = std::make_unique<Child>(
      std::vector<std::string>{TB_DEVICEHOST, "--device", root_, "--no-startup"},
      test_process::LogFile{root_ + "/devicehost.log"});
  ASSERT_TRUE(WaitFor([&] {
    // A new connection is made on each try, because one made before devicehost listens does not
    // connect.
    ws_ = std::make_unique<linux_backend::LinuxWindowSystem>(root_);
    return ws_->connected() && ws_->FindWindow("HHTaskBar", "") != kNoWindow;
  })) << "devicehost did not come up: "
      << Log("devicehost");
}

void ServiceE2eTest::KillHost() {
  host_->Signal(SIGKILL);
  host_->Wait();
  host_.reset();
}

void ServiceE2eTest::StartNetlog(const std::string& scenario) {
  std::string file = root_ + "/scenario.txt";
  std::ofstream(file) << scenario;
  StartNetlogWith({"--scenario", file});
}

// netlogd counts as ready once its SOCK_SEQPACKET socket accepts a connection.
void ServiceE2eTest::StartNetlogWith(const std::vector<std::string>& options) {
  std::vector<std::string> args{root_ + "/fs/Windows/netlogd.exe", "--device", root_};
  args.insert(args.end(), options.begin(), options.end());
  netlog_ = std::make_unique<Child>(std::move(args), test_process::LogFile{root_ + "/netlogd.log"});
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = root_ + "/run/" + linux_backend::kNetlogSocketFile;
  // sun_path has a fixed size, and the copy below also needs room for the terminating null.
  ASSERT_LT(path.size(), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_TRUE(WaitFor([&] {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    bool answers = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return answers;
  })) << "netlogd did not come up: "
      << Log("netlogd");
}

void ServiceE2eTest::StartService() {
  // A service that was killed leaves its window until devicehost has seen it go.
  ASSERT_TRUE(WaitFor([&] { return ServiceWindow() == kNoWindow; }));
  service_ = std::make_unique<Child>(
      std::vector<std::string>{root_ + "/fs/Program Files/Tallyband/Tallyvigil.exe", "--device",
                               root_},
      test_process::LogFile{root_ + "/tallyvigil.log"});
  // Counts every start in this test, including restarts after a kill.
  ++service_starts_;
  ASSERT_TRUE(WaitFor([&] { return ServiceWindow() != kNoWindow; })) << Log("tallyvigil");
}

void ServiceE2eTest::StopService(int sig) {
  if (!service_) return;
  service_->Signal(sig);
  service_->Wait();
  service_.reset();
}

// Walks the taskbar's children in order and returns the first one whose title is the service's, or
// kNoWindow if none has it.
platform::Hwnd ServiceE2eTest::ServiceWindow() {
  Hwnd taskbar = ws_->FindWindow(common::kTaskbarClass, "");
  for (Hwnd h = ws_->GetWindow(taskbar, GW_CHILD); h != kNoWindow;
       h = ws_->GetWindow(h, GW_HWNDNEXT)) {
    if (ws_->GetWindowText(h) == common::kServiceWindowTitle) return h;
  }
  return kNoWindow;
}

// Counts every child with that title, so a second copy of the service shows up as 2.
int ServiceE2eTest::ServiceWindowCount() {
  int count = 0;
  Hwnd taskbar = ws_->FindWindow(common::kTaskbarClass, "");
  for (Hwnd h = ws_->GetWindow(taskbar, GW_CHILD); h != kNoWindow;
       h = ws_->GetWindow(h, GW_HWNDNEXT)) {
    count += ws_->GetWindowText(h) == common::kServiceWindowTitle;
  }
  return count;
}

std::string ServiceE2eTest::NetlogStatus() {
  constexpr uint32_t kStatusCode = 0x4E4C0100;  // netlogd's own code: its state as one line
  auto devices = linux_backend::MakeDeviceManager(root_);
  // Any failure, opening the device or the control call, gives an empty string, and callers
  // searching it then find nothing.
  auto device = devices->Open("NLG0:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!device.ok()) return {};
  std::vector<uint8_t> out(512);
  IoOutcome r = (*device)->IoControl(kStatusCode, IoInput::None(), out);
  if (!r.ok) return {};
  return std::string(out.begin(), out.begin() + r.bytes_returned);
}

void ServiceE2eTest::SendBlock(const std::string& bytes) {
  // The struct points into bytes, which stays alive for the whole call.
  CopyDataStruct data{0, static_cast<uint32_t>(bytes.size()), bytes.data()};
  ws_->SendMessage(ServiceWindow(), WM_COPYDATA, 0, reinterpret_cast<LParam>(&data));
}

void ServiceE2eTest::SendReport(const common::TrafficReport& report) {
  auto block = common::EncodeTrafficReport(report);
  SendBlock(std::string(reinterpret_cast<const char*>(block.data()), block.size()));
}

common::TrafficReport ServiceE2eTest::Report(const std::string& conn, uint32_t bytes, bool sent) {
  // Only the name, byte count and direction are set, and every other field keeps its default.
  common::TrafficReport r;
  r.name = conn;
  r.bytes = bytes;
  r.direction = sent ? common::kDirectionSent : common::kDirectionReceived;
  return r;
}

std::string ServiceE2eTest::Ctl(const std::vector<std::string>& args, int* code,
                                bool with_errors, const std::string& shell_before) {
  // Each argument is wrapped in single quotes, so no argument may itself contain one. shell_before
  // is put in front of the command as it is.
  std::string cmd = shell_before + std::string(TB_DEVICECTL) + " --device '" + root_ + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  if (with_errors) cmd += " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  int status = pclose(p);
  // The exit code is -1 when devicectl did not end normally; if popen fails, code is left
  // untouched and the output is empty.
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Reads "name: value" pairs from devicectl's output; unknown names are skipped, and fields that
// are not printed keep their defaults. It gives nullopt when devicectl fails.
std::optional<common::DataReply> ServiceE2eTest::RequestData(uint32_t period) {
  int code = -1;
  std::istringstream out(Ctl({"request-data", std::to_string(period)}, &code));
  if (code != 0) return std::nullopt;
  common::DataReply r;
  std::string name;
  while (out >> name) {
    if (name == "period:")
      out >> r.period;
    else if (name == "traffic:")
      out >> r.traffic;
    else if (name == "cost:")
      out >> r.cost;
    else if (name == "speed:")
      out >> r.speed;
    else if (name == "battery_percent:")
      out >> r.battery_percent;
    else if (name == "battery_minutes:")
      out >> r.battery_minutes;
    else if (name == "flag:")
      out >> r.flag;
    else if (name == "connected:")
      out >> r.connected;
  }
  return r;
}

// A missing value, or one that is not a DWORD, gives nullopt, so WaitProductDword keeps waiting
// until the right type is written.
std::optional<uint32_t> ServiceE2eTest::Dword(std::string_view key, std::string_view name) {
  auto v = registry_->GetValue(RegRoot::kLocalMachine, key, name);
  if (!v.ok() || v->type != RegType::kDword) return std::nullopt;
  return v->dword;
}

std::optional<uint32_t> ServiceE2eTest::ProductDword(std::string_view name) {
  return Dword(common::kProductKeyPath, name);
}

// The key is created first, so a value can be set under a profile that does not exist yet.
void ServiceE2eTest::SetDword(std::string_view key, std::string_view name, uint32_t value) {
  ASSERT_TRUE(registry_->CreateKey(RegRoot::kLocalMachine, key).ok());
  ASSERT_TRUE(
      registry_->SetValue(RegRoot::kLocalMachine, key, RegValue::Dword(std::string(name), value))
          .ok());
}

void ServiceE2eTest::SetText(std::string_view key, std::string_view name, std::string_view text) {
  ASSERT_TRUE(registry_->CreateKey(RegRoot::kLocalMachine, key).ok());
  ASSERT_TRUE(registry_
                  ->SetValue(RegRoot::kLocalMachine, key,
                             RegValue::Text(std::string(name), std::string(text)))
                  .ok());
}

bool ServiceE2eTest::WaitProductDword(std::string_view name, uint32_t want) {
  return WaitFor([&] { return ProductDword(name) == want; });
}

// Maps a device path such as "\\blocker" to its file on this machine; it gives an empty string if
// the root or the path cannot be resolved.
std::string ServiceE2eTest::HostPath(std::string_view phone_path) {
  auto root = linux_backend::DeviceRoot::Open(root_);
  if (!root.ok()) return {};
  auto host = root.value()->HostPath(phone_path);
  return host.ok() ? host.value() : std::string();
}

// Reads records until ReadRecord fails; a missing file gives an empty list.
std::vector<common::HistoryRecord> ServiceE2eTest::History(std::string_view phone_path) {
  std::vector<common::HistoryRecord> records;
  auto reader = common::HistoryReader::Open(HostPath(phone_path), std::nullopt);
  common::HistoryRecord r;
  while (reader.ReadRecord(&r)) records.push_back(r);
  return records;
}

void ServiceE2eTest::AdvanceClock(long long seconds) {
  int code = -1;
  std::string out = Ctl({"clock", "advance", std::to_string(seconds)}, &code);
  ASSERT_EQ(code, 0) << out;
}

// A program's log is root_/<program>.log, and a missing file reads as an empty string.
std::string ServiceE2eTest::Log(const std::string& program) {
  std::ifstream in(root_ + "/" + program + ".log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace service_e2e
