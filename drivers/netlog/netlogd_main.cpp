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
#include "drivers/netlog/netlink_links.h"
#include "drivers/netlog/netlog_driver.h"
#include "drivers/netlog/packet_trigger.h"
#include "drivers/netlog/scenario.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/devices/linux_devices.h"
#include "platform/linux/devices/socket_device.h"
#include "platform/linux/processes/module_table.h"
#include "platform/linux/processes/resident_heap.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/linux/windows/linux_event_loop.h"
#include "platform/linux/windows/linux_window_system.h"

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
  uint32_t interval_ms = 1000;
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

// A checked scenario file as the driver plays it: each report read when it is due, its program
// paths given the module handles they were given before anything was sent.
class ScenarioFileSource : public netlog::ScenarioSource {
 public:
  ScenarioFileSource(std::unique_ptr<netlog::ScenarioFile> file,
                     std::map<std::string, uint32_t> handles)
      : file_(std::move(file)), handles_(std::move(handles)) {
    Next();
  }
  const netlog::TimedReport* Peek() override { return has_next_ ? &next_ : nullptr; }
  void Next() override {
    netlog::ScenarioReport s;
    std::string error;
    has_next_ = file_->Next(&s, &error);
    if (!error.empty()) std::fprintf(stderr, "netlogd: %s\n", error.c_str());
    if (!has_next_) return;
    next_.at_ms = s.at_ms;
    next_.repeat = s.repeat;
    next_.report.direction = s.direction;
    next_.report.adapter_announcement = s.adapter;
    next_.report.bytes = s.bytes;
    next_.report.name = std::move(s.conn);
    next_.report.second_name = std::move(s.conn2);
    next_.report.second_bytes = s.bytes2;
    next_.report.program = HandleOf(s.prog);
    next_.report.second_program = HandleOf(s.prog2);
  }

 private:
  uint32_t HandleOf(const std::string& path) const {
    auto it = handles_.find(path);
    return it == handles_.end() ? 0 : it->second;
  }

  std::unique_ptr<netlog::ScenarioFile> file_;
  std::map<std::string, uint32_t> handles_;
  netlog::TimedReport next_;
  bool has_next_ = false;
};

// The module handles of a checked scenario's program paths, appended to the module table.
platform::Result<std::map<std::string, uint32_t>> ProgramHandles(
    const std::vector<std::string>& programs, const std::string& run_dir) {
  platform::linux_backend::ModuleTableWriter modules(run_dir);
  std::map<std::string, uint32_t> handles;
  handles[""] = 0;  // no program
  for (const std::string& path : programs) {
    auto h = modules.Intern(path);
    if (!h.ok()) return h.status();
    handles[path] = *h;
  }
  return handles;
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

// Live mode's samples: every interval while traffic moves; after a few samples in which nothing
// moved, none until the first packet on a mapped interface (PacketTrigger) or a link or route
// change (rtnetlink's announcements), and a slow look in case both stay silent. Without the right
// to watch packets it samples every interval.
class LiveSampler {
 public:
  LiveSampler(platform::linux_backend::LinuxEventLoop& loop, netlog::NetlinkLinks& host,
              netlog::LiveSource& live, netlog::NetlogDriver& driver, netlog::LinkFollower* links,
              uint32_t interval_ms)
      : loop_(loop), host_(host), live_(live), driver_(driver), links_(links),
        interval_ms_(interval_ms) {}
  ~LiveSampler() { StopWaiting(); }

  void Start() {
    if (host_.EventFd() >= 0) {
      loop_.WatchFd(host_.EventFd(), [this] {
        if (!host_.DrainEvents()) return;
        // A link or the default route changed: looked at now, and the trigger is armed anew
        // (on the new route's interface) when things are quiet again.
        if (waiting_) StopWaiting();
        Sample();
        StartTimer(interval_ms_);
      });
    }
    StartTimer(interval_ms_);
  }

 private:
  // Samples in a row without traffic before live mode waits for a packet.
  static constexpr int kQuietSamples = 3;
  // While waiting: a look now and then, in case a packet went unseen.
  static constexpr uint32_t kWaitingLookMs = 60000;

  bool Sample() {
    bool moved = false;
    for (const netlog::LiveReport& r : live_.Poll()) {
      common::TrafficReport report;
      report.direction = r.sent ? common::kDirectionSent : common::kDirectionReceived;
      report.bytes = r.bytes;
      report.name = r.conn;
      driver_.Offer(report);
      moved = true;
    }
    if (links_) links_->Update(live_.Links());
    driver_.PublishStatus();  // the links may have changed without traffic
    quiet_ = moved ? 0 : quiet_ + 1;
    return moved;
  }

  void OnTimer() {
    bool moved = Sample();
    if (waiting_) {
      if (moved) {
        StopWaiting();
        StartTimer(interval_ms_);
      }
    } else if (quiet_ >= kQuietSamples) {
      Wait();
    }
  }

  void Wait() {
    std::vector<std::string> interfaces;
    for (const auto& [iface, conn] : live_.Mapping()) interfaces.push_back(iface);
    if (!trigger_.Arm(interfaces)) return;  // no right to watch packets: sampling goes on
    // A packet between the last sample and the arming has no one to wake: one more look.
    if (Sample()) {
      trigger_.Disarm();
      return;
    }
    waiting_ = true;
    for (int fd : trigger_.fds()) {
      loop_.WatchFd(fd, [this] {
        StopWaiting();
        Sample();
        StartTimer(interval_ms_);
      });
    }
    StartTimer(kWaitingLookMs);
  }

  void StopWaiting() {
    for (int fd : trigger_.fds()) loop_.UnwatchFd(fd);
    trigger_.Disarm();
    waiting_ = false;
  }

  void StartTimer(uint32_t period_ms) {
    if (timer_ != 0) loop_.CancelTimer(timer_);
    timer_ = loop_.StartTimer(period_ms, true, [this] { OnTimer(); });
  }

  platform::linux_backend::LinuxEventLoop& loop_;
  netlog::NetlinkLinks& host_;
  netlog::LiveSource& live_;
  netlog::NetlogDriver& driver_;
  netlog::LinkFollower* links_;
  uint32_t interval_ms_;
  netlog::PacketTrigger trigger_;
  uint32_t timer_ = 0;
  int quiet_ = 0;
  bool waiting_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  platform::linux_backend::UseResidentHeap();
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

  // The whole scenario is checked before the device is opened or anything is sent; it is read
  // again as it plays.
  std::unique_ptr<netlog::ScenarioFile> scenario_file;
  if (!options.scenario.empty()) {
    auto opened = netlog::ScenarioFile::Open(options.scenario);
    if (!opened.ok()) {
      std::fprintf(stderr, "netlogd: %s\n", opened.status().message().c_str());
      return kExitUsage;
    }
    scenario_file = std::move(opened).value();
  }

  auto root = DeviceRoot::Open(DeviceRoot::Resolve(options.device));
  if (!root.ok()) {
    std::fprintf(stderr, "netlogd: %s\n", root.status().ToString().c_str());
    return kExitFailure;
  }
  const std::string run_dir = root.value()->RunDir();

  std::unique_ptr<ScenarioFileSource> scenario;
  uint64_t scenario_total = 0;
  if (scenario_file) {
    auto handles = ProgramHandles(scenario_file->programs(), run_dir);
    if (!handles.ok()) {
      std::fprintf(stderr, "netlogd: %s\n", handles.status().ToString().c_str());
      return kExitFailure;
    }
    scenario_total = scenario_file->total();
    scenario = std::make_unique<ScenarioFileSource>(std::move(scenario_file),
                                                    std::move(handles).value());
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

  std::unique_ptr<netlog::NetlinkLinks> host;
  std::unique_ptr<netlog::LiveSource> live;
  std::unique_ptr<platform::linux_backend::SqliteRegistry> registry;
  std::unique_ptr<platform::linux_backend::ConnectionState> connection_state;
  std::unique_ptr<netlog::LinkFollower> links;
  std::unique_ptr<LiveSampler> sampler;
  if (options.scenario.empty()) {
    auto opened_host = netlog::NetlinkLinks::Open();
    if (!opened_host.ok()) {
      std::fprintf(stderr, "netlogd: %s\n", opened_host.status().ToString().c_str());
      return kExitFailure;
    }
    host = std::move(opened_host).value();
    netlog::LiveConfig config;
    config.interfaces = MappedInterfaces(root.value()->profile());
    live = std::make_unique<netlog::LiveSource>(config, *host);
    platform::Status started = live->Start();
    if (!started.ok()) {
      std::fprintf(stderr, "netlogd: %s\n", started.ToString().c_str());
      return kExitFailure;
    }
    driver.SetLinksText([&live] { return LinksText(*live); });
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
    sampler = std::make_unique<LiveSampler>(loop, *host, *live, driver, links.get(),
                                            options.interval_ms);
    sampler->Start();
  } else {
    driver.SetScenario(std::move(scenario), scenario_total, options.then_exit);
  }
  // A service registered with an earlier driver (live or scenario) still counts on its reports:
  // it registers only at its start. A scenario then plays from here.
  driver.SetRegistrationHook([run_dir](uint32_t window) { SaveRegisteredWindow(run_dir, window); });
  if (auto window = LoadRegisteredWindow(run_dir); window && sink.WindowExists(*window)) {
    driver.Control(netlog::kCodeRegisterWindow, platform::IoInput::Value(*window), 0);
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
  platform::linux_backend::TrimHeap();
  int code = loop.Run();
  server.Stop();
  if (options.then_exit) {
    std::fprintf(stderr, "netlogd: %llu reports sent, %llu not delivered\n",
                 static_cast<unsigned long long>(driver.sent()),
                 static_cast<unsigned long long>(driver.undelivered()));
  }
  return code;
}
