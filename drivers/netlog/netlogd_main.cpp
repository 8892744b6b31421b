// netlogd --device DIR [--scenario FILE [--then-exit]] [--interval MS]
// The device's traffic driver ("NLG0:"). Without --scenario it reports the growth of the
// host's interface counters under the connection names device.json maps them to.
// Runs until SIGTERM or SIGINT (or, with --then-exit, until the scenario's last report).
#include <signal.h>
#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "drivers/netlog/link_follower.h"
#include "drivers/netlog/live_source.h"
#include "drivers/netlog/netlog_driver.h"
#include "drivers/netlog/scenario.h"
#include "platform/linux/device_root.h"
#include "platform/linux/linux_devices.h"
#include "platform/linux/linux_event_loop.h"
#include "platform/linux/linux_window_system.h"
#include "platform/linux/module_table.h"
#include "platform/linux/socket_device.h"
#include "platform/linux/sqlite_registry.h"

namespace {

using platform::linux_backend::DeviceRoot;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "netlogd: %s\n", why);
  std::fprintf(stderr,
               "usage: netlogd [--device DIR] [--scenario FILE [--then-exit]] [--interval MS]\n");
  return kExitUsage;
}

struct Options {
  std::string device;
  std::string scenario;
  bool then_exit = false;
  uint32_t interval_ms = 250;
};

// Sends through a window system client of its own, made anew when it lost (or never had) the
// window server, so a driver started before devicehost, or one that outlived a devicehost
// restart, still delivers. Its own loop need not run: a send handles what it waits for.
class WindowSink : public netlog::ReportSink {
 public:
  explicit WindowSink(std::string device_root) : root_(std::move(device_root)) { Connect(); }

  bool Send(uint32_t window, std::span<const unsigned char> report) override {
    // A window the client has sent to before is reached directly, server or not: while
    // devicehost restarts, the service's window still gets every report.
    if (SendTo(window, report)) return true;
    if (ws_->connected()) return false;  // the window is gone
    // The server is gone: another may serve the device by now. Looked for at most once a
    // second, not once a report, while there is none.
    auto now = std::chrono::steady_clock::now();
    if (now - last_try_ < std::chrono::seconds(1)) return false;
    Connect();
    return ws_->connected() && SendTo(window, report);
  }
  bool WindowExists(uint32_t window) { return ws_->IsWindow(window); }
  void Registered() override {
    // A registration comes from a service that has just made its window, maybe under a
    // devicehost started after this client's server died (unnoticed until a request fails):
    // the window is looked up through a new connection.
    Connect();
  }

 private:
  void Connect() {
    ws_.reset();
    ws_ = std::make_unique<platform::linux_backend::LinuxWindowSystem>(root_);
    last_try_ = std::chrono::steady_clock::now();
  }

  bool SendTo(uint32_t window, std::span<const unsigned char> report) {
    platform::CopyDataStruct data;
    data.cbData = static_cast<uint32_t>(report.size());
    data.lpData = report.data();
    return ws_->SendNotifyMessage(window, platform::WM_COPYDATA, 0,
                                  reinterpret_cast<platform::LParam>(&data));
  }

  std::string root_;
  std::unique_ptr<platform::linux_backend::LinuxWindowSystem> ws_;
  std::chrono::steady_clock::time_point last_try_;
};

// The last registered window, kept in run/ so that a driver started again (it crashed, it was
// updated) goes on reporting to the running service, which registers only once at its start.
constexpr const char* kWindowFile = "netlog.window";

void SaveRegisteredWindow(const std::string& run_dir, uint32_t window) {
  std::string path = run_dir + "/" + kWindowFile;
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char text[16];
  int n = std::snprintf(text, sizeof text, "%u\n", window);
  bool ok = ::write(fd, text, static_cast<size_t>(n)) == n;
  ::close(fd);
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::fprintf(stderr, "netlogd: cannot keep the registered window in %s\n", path.c_str());
}

std::optional<uint32_t> LoadRegisteredWindow(const std::string& run_dir) {
  std::ifstream in(run_dir + "/" + kWindowFile);
  uint32_t window = 0;
  if (!(in >> window) || window == 0) return std::nullopt;
  return window;
}

// Gives the program paths of a checked scenario their module handles.
platform::Result<std::vector<netlog::TimedReport>> ScenarioWithHandles(
    const std::vector<netlog::ScenarioReport>& parsed, const std::string& run_dir) {
  platform::linux_backend::ModuleTableWriter modules(run_dir);
  std::map<std::string, uint32_t> handles;
  auto handle_of = [&](const std::string& path) -> platform::Result<uint32_t> {
    auto it = handles.find(path);
    if (it != handles.end()) return it->second;
    auto h = modules.Intern(path);
    if (!h.ok()) return h.status();
    handles[path] = *h;
    return *h;
  };
  std::vector<netlog::TimedReport> reports;
  for (const netlog::ScenarioReport& s : parsed) {
    netlog::TimedReport t;
    t.at_ms = s.at_ms;
    t.repeat = s.repeat;
    t.report.direction = s.direction;
    t.report.adapter_announcement = s.adapter;
    t.report.bytes = s.bytes;
    t.report.name = s.conn;
    t.report.second_name = s.conn2;
    t.report.second_bytes = s.bytes2;
    auto prog = handle_of(s.prog);
    auto prog2 = handle_of(s.prog2);
    if (!prog.ok()) return prog.status();
    if (!prog2.ok()) return prog2.status();
    t.report.program = *prog;
    t.report.second_program = *prog2;
    reports.push_back(std::move(t));
  }
  return reports;
}

// device.json's "interfaces": {"eth0": "GPRS"}; empty when not set.
std::map<std::string, std::string> MappedInterfaces(const platform::DeviceProfile& profile) {
  std::map<std::string, std::string> mapping;
  auto it = profile.extra.find("interfaces");
  if (it == profile.extra.end()) return mapping;
  nlohmann::json map = nlohmann::json::parse(it->second, nullptr, false);
  if (!map.is_object()) return mapping;
  for (auto& [iface, conn] : map.items()) {
    if (conn.is_string()) mapping[iface] = conn.get<std::string>();
  }
  return mapping;
}

std::string LinksText(const netlog::LiveSource& live) {
  std::string text;
  for (const auto& [conn, link] : live.Links()) {
    if (!text.empty()) text += ",";
    text += conn + ":" + (link.up ? "up" : "down");
  }
  return text.empty() ? "-" : text;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--device" && has_value) {
      options.device = argv[++i];
    } else if (arg == "--scenario" && has_value) {
      options.scenario = argv[++i];
    } else if (arg == "--then-exit") {
      options.then_exit = true;
    } else if (arg == "--interval" && has_value) {
      std::string_view v = argv[++i];
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), options.interval_ms);
      if (ec != std::errc() || end != v.data() + v.size() || options.interval_ms == 0) {
        return Usage("--interval takes a number of milliseconds above 0");
      }
    } else {
      return Usage(("unknown or incomplete option " + std::string(arg)).c_str());
    }
  }
  if (options.then_exit && options.scenario.empty()) return Usage("--then-exit needs --scenario");

  // The whole scenario is read and checked before the device is opened or anything is sent.
  std::vector<netlog::ScenarioReport> parsed;
  if (!options.scenario.empty()) {
    auto read = netlog::ReadScenarioFile(options.scenario);
    if (!read.ok()) {
      std::fprintf(stderr, "netlogd: %s\n", read.status().message().c_str());
      return kExitUsage;
    }
    parsed = std::move(read).value();
  }

  auto root = DeviceRoot::Open(DeviceRoot::Resolve(options.device));
  if (!root.ok()) {
    std::fprintf(stderr, "netlogd: %s\n", root.status().ToString().c_str());
    return kExitFailure;
  }
  const std::string run_dir = root.value()->RunDir();

  std::vector<netlog::TimedReport> scenario;
  if (!options.scenario.empty()) {
    auto with_handles = ScenarioWithHandles(parsed, run_dir);
    if (!with_handles.ok()) {
      std::fprintf(stderr, "netlogd: %s\n", with_handles.status().ToString().c_str());
      return kExitFailure;
    }
    scenario = std::move(with_handles).value();
  }

  // Blocked before any thread starts, so that only the signalfd sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

  platform::linux_backend::LinuxEventLoop loop;
  WindowSink sink(root.value()->dir());
  netlog::NetlogDriver driver(loop, sink);

  std::unique_ptr<netlog::LiveSource> live;
  std::unique_ptr<platform::linux_backend::SqliteRegistry> registry;
  std::unique_ptr<platform::linux_backend::ConnectionState> connection_state;
  std::unique_ptr<netlog::LinkFollower> links;
  if (options.scenario.empty()) {
    netlog::LiveConfig config;
    config.interfaces = MappedInterfaces(root.value()->profile());
    live = std::make_unique<netlog::LiveSource>(config);
    platform::Status started = live->Start();
    if (!started.ok()) {
      std::fprintf(stderr, "netlogd: %s\n", started.ToString().c_str());
      return kExitFailure;
    }
    driver.SetLinksText([&live] { return LinksText(*live); });
    driver.SetRegistrationHook(
        [run_dir](uint32_t window) { SaveRegisteredWindow(run_dir, window); });
    // A service registered with an earlier run of the driver still counts on its reports.
    if (auto window = LoadRegisteredWindow(run_dir); window && sink.WindowExists(*window)) {
      driver.Control(netlog::kCodeRegisterWindow, platform::IoInput::Value(*window), 0);
    }
    // The mapped interfaces' links drive the device's connection state.
    auto opened = platform::linux_backend::SqliteRegistry::Open(root.value()->RegistryPath());
    if (opened.ok()) {
      registry = std::move(opened).value();
      connection_state =
          std::make_unique<platform::linux_backend::ConnectionState>(*registry, run_dir);
      auto settings = platform::linux_backend::ParseConnectionSettings(root.value()->profile());
      links = std::make_unique<netlog::LinkFollower>(
          *connection_state,
          settings.ok() ? *settings : platform::linux_backend::DefaultConnectionSettings());
      links->Update(live->Links());
    } else {
      std::fprintf(stderr, "netlogd: the connection state is not followed: %s\n",
                   opened.status().ToString().c_str());
    }
    loop.StartTimer(options.interval_ms, true, [&] {
      for (const netlog::LiveReport& r : live->Poll()) {
        common::TrafficReport report;
        report.direction = r.sent ? common::kDirectionSent : common::kDirectionReceived;
        report.bytes = r.bytes;
        report.name = r.conn;
        driver.Offer(report);
      }
      if (links) links->Update(live->Links());
      driver.PublishStatus();  // the links may have changed without traffic
    });
  } else {
    driver.SetScenario(std::move(scenario), options.then_exit);
  }

  platform::linux_backend::SocketDeviceServer server(
      [&driver](uint32_t code, const platform::IoInput& input, uint32_t output_size) {
        return driver.Control(code, input, output_size);
      });
  platform::Status listening =
      server.Start(run_dir + "/" + platform::linux_backend::kNetlogSocketFile);
  if (!listening.ok()) {
    std::fprintf(stderr, "netlogd: %s\n", listening.ToString().c_str());
    return kExitFailure;
  }
  if (signal_fd >= 0) {
    loop.WatchFd(signal_fd, [&] {
      signalfd_siginfo info;
      while (::read(signal_fd, &info, sizeof(info)) == sizeof(info)) {
        if (info.ssi_signo != SIGPIPE) loop.Quit(0);
      }
    });
  }
  int code = loop.Run();
  server.Stop();
  if (options.then_exit) {
    std::fprintf(stderr, "netlogd: %llu reports sent, %llu not delivered\n",
                 static_cast<unsigned long long>(driver.sent()),
                 static_cast<unsigned long long>(driver.undelivered()));
  }
  return code;
}
