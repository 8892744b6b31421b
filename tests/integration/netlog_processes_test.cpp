// netlogd on a running device: a window registered through "NLG0:" receives every scenario
// report in order, none lost, with program handles that name their programs; in live mode it
// receives at least the bytes moved over loopback; a bad scenario is refused before anything.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/traffic_report.h"
#include "gtest/gtest.h"
#include "platform/linux/devices/linux_devices.h"
#include "platform/linux/network/connection_state.h"
#include "platform/linux/processes/module_table.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/linux/windows/linux_window_system.h"
#include "tests/child_process.h"
#include "tests/loopback_traffic.h"

namespace {

using namespace platform;
using platform::linux_backend::LinuxWindowSystem;

using test_process::kDeadline;
using test_process::WaitFor;

// A started program with its standard error in the same pipe as its output.
class Process : public test_process::ChildProcess {
 public:
  explicit Process(std::vector<std::string> args)
      : ChildProcess(std::move(args), /*merge_stderr=*/true) {}
};

class NetlogProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tb-netlog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    StartHost();
    devices_ = linux_backend::MakeDeviceManager(root_);
  }
  // devicehost, and this test's window system client with a window that keeps every report.
  void StartHost() {
    ws_.reset();
    host_ = std::make_unique<Process>(
        std::vector<std::string>{TB_DEVICEHOST, "--device", root_, "--no-startup"});
    ASSERT_TRUE(WaitFor([&] {
      ws_ = std::make_unique<LinuxWindowSystem>(root_);
      return ws_->connected() && ws_->FindWindow("HHTaskBar", "") != 0;
    })) << "devicehost did not come up";
    WindowClass sink;
    sink.name = "NetlogSink";
    sink.proc = [this](Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) -> LResult {
      if (msg != WM_COPYDATA) return ws_->DefWindowProc(hwnd, msg, wparam, lparam);
      const auto* data = reinterpret_cast<const CopyDataStruct*>(lparam);
      auto report = common::DecodeTrafficReport(
          {static_cast<const unsigned char*>(data->lpData), data->cbData});
      EXPECT_TRUE(report.ok());
      if (report.ok()) reports_.push_back(*report);
      return 0;
    };
    ASSERT_TRUE(ws_->RegisterClass(sink).ok());
    window_ = ws_->CreateWindow({.class_name = "NetlogSink", .title = "sink"});
    ASSERT_NE(window_, kNoWindow);
  }
  void StopHost() {
    ws_.reset();
    host_->Signal(SIGTERM);
    EXPECT_EQ(host_->Wait(), 0);
  }
  void TearDown() override {
    netlogd_.reset();
    ws_.reset();
    if (host_) {
      // Switched off: devicehost ends the device's programs (the Today screen's too) first.
      host_->Signal(SIGTERM);
      host_->Wait();
    }
    host_.reset();
    std::filesystem::remove_all(root_);
  }

  void StartNetlogd(std::vector<std::string> extra) {
    std::vector<std::string> args{TB_NETLOGD, "--device", root_};
    args.insert(args.end(), extra.begin(), extra.end());
    netlogd_ = std::make_unique<Process>(args);
    ASSERT_TRUE(WaitFor([&] { return devices_->Open("NLG0:", GENERIC_READ, 3).ok(); }))
        << "NLG0: did not appear";
  }
  // What the service does at registration: the window handle as the input value.
  bool Register() {
    auto nlg = devices_->Open("NLG0:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    return nlg.ok() && (*nlg)->IoControl(9, IoInput::Value(window_), {}).ok;
  }
  std::string WriteScenario(const std::string& text) {
    std::string path = root_ + "/scenario.txt";
    std::ofstream(path) << text;
    return path;
  }

  std::string root_;
  std::unique_ptr<Process> host_;
  std::unique_ptr<Process> netlogd_;
  std::unique_ptr<LinuxWindowSystem> ws_;
  std::unique_ptr<DeviceRouter> devices_;
  Hwnd window_ = kNoWindow;
  std::vector<common::TrafficReport> reports_;
};

TEST_F(NetlogProcessesTest, EveryScenarioReportArrivesInOrder) {
  constexpr int kNumbered = 3000, kBulk = 50000;
  std::string text =
      "# first the odd ones\n"
      "at=0 dir=send bytes=1 conn=\"My GPRS\" prog=\"\\Program Files\\A\\A.exe\"\n"
      "at=0 dir=2 bytes=2 conn=x conn2=Other bytes2=22 prog2=\\Windows\\b.exe adapter=1\n";
  for (int i = 3; i <= kNumbered; ++i) {
    text += "at=0 dir=recv bytes=" + std::to_string(i) + " conn=GPRS\n";
    if (i == 1000) text += "at=0 dir=recv bytes=0 conn=bulk repeat=" + std::to_string(kBulk) + "\n";
  }
  text += "at=0.3 dir=send bytes=99999 conn=last\n";
  StartNetlogd({"--scenario", WriteScenario(text), "--then-exit"});
  ASSERT_TRUE(Register());
  const size_t total = kNumbered + kBulk + 1;
  EXPECT_TRUE(ws_->RunUntil([&] { return reports_.size() >= total; }, kDeadline));
  EXPECT_EQ(netlogd_->Wait(), 0) << netlogd_->ReadAll();
  ws_->RunPending();
  ASSERT_EQ(reports_.size(), total);

  EXPECT_EQ(reports_[0].direction, 1u);
  EXPECT_EQ(reports_[0].name, "My GPRS");
  EXPECT_EQ(reports_[1].direction, 2u);
  EXPECT_EQ(reports_[1].second_name, "Other");
  EXPECT_EQ(reports_[1].second_bytes, 22u);
  EXPECT_EQ(reports_[1].adapter_announcement, 1u);
  linux_backend::ModuleTableReader modules(root_ + "/run");
  EXPECT_EQ(modules.ModuleFileName(reports_[0].program), "\\Program Files\\A\\A.exe");
  EXPECT_EQ(modules.ModuleFileName(reports_[1].second_program), "\\Windows\\b.exe");
  EXPECT_EQ(modules.ModuleFileName(reports_[1].program), "") << "no prog: resolves to nothing";

  // The numbered reports in their order, the bulk ones all together where their line was.
  uint32_t expect = 1;
  int bulk = 0;
  for (size_t i = 0; i + 1 < reports_.size(); ++i) {
    if (reports_[i].name == "bulk") {
      ++bulk;
      EXPECT_EQ(expect, 1001u) << "bulk report out of place at " << i;
      continue;
    }
    ASSERT_EQ(reports_[i].bytes, expect) << "at " << i;
    ++expect;
  }
  EXPECT_EQ(bulk, kBulk);
  EXPECT_EQ(reports_.back().name, "last");
}

TEST_F(NetlogProcessesTest, DriverStartedBeforeTheWindowServerStillDelivers) {
  StopHost();
  StartNetlogd({"--scenario", WriteScenario("at=0 dir=send bytes=5 conn=GPRS\n"), "--then-exit"});
  StartHost();
  ASSERT_TRUE(Register());
  EXPECT_TRUE(ws_->RunUntil([&] { return reports_.size() == 1; }, kDeadline));
  EXPECT_EQ(netlogd_->Wait(), 0) << netlogd_->ReadAll();
}

TEST_F(NetlogProcessesTest, BadScenarioIsRefusedWithItsLineNumber) {
  std::string path = WriteScenario("at=0 dir=send bytes=1 conn=a\nat=1 dir=send bytes=x conn=a\n");
  Process bad({TB_NETLOGD, "--device", root_, "--scenario", path, "--then-exit"});
  EXPECT_EQ(bad.Wait(), 2);
  std::string out = bad.ReadAll();
  EXPECT_NE(out.find("scenario.txt: line 2: bytes=x"), std::string::npos) << out;
  EXPECT_FALSE(devices_->Open("NLG0:", GENERIC_READ, 3).ok()) << "never served";
}

// A scenario path that is no scenario is bad usage, refused at once: a device is not read
// without end, a missing file is named.
TEST_F(NetlogProcessesTest, UnusableScenarioFileIsBadUsage) {
  for (std::string path : {std::string("/dev/zero"), root_ + "/missing.txt"}) {
    Process bad({TB_NETLOGD, "--device", root_, "--scenario", path, "--then-exit"});
    EXPECT_EQ(bad.Wait(std::chrono::seconds(10)), 2) << path;
    bad.Signal(SIGKILL);  // still reading: ended here, so that its output ends
    bad.Wait();
    std::string out = bad.ReadAll();
    EXPECT_EQ(out.rfind("netlogd: " + path + ": ", 0), 0u) << out;
    EXPECT_FALSE(devices_->Open("NLG0:", GENERIC_READ, 3).ok()) << "never served";
  }
}

TEST_F(NetlogProcessesTest, LiveLoopbackTrafficIsReported) {
  ASSERT_TRUE(test_traffic::MapLoopback(root_, "LOOP"));
  StartNetlogd({"--interval", "20"});
  ASSERT_TRUE(Register());
  // lo is up, so its connection is listed as up for the device's programs.
  auto registry = linux_backend::SqliteRegistry::Open(root_ + "/registry.db");
  ASSERT_TRUE(registry.ok());
  linux_backend::ConnectionState state(**registry, root_ + "/run");
  EXPECT_TRUE(WaitFor([&] {
    auto loop = state.Find("LOOP");
    return loop.ok() && loop->has_value();
  }));

  // Move a known number of bytes over a TCP connection on loopback.
  constexpr size_t kBytes = 2 * 1024 * 1024;
  ASSERT_EQ(test_traffic::MoveOverLoopback(kBytes), kBytes);

  auto sum = [&](bool sent) {
    uint64_t total = 0;
    for (const auto& r : reports_) {
      if (r.name == "LOOP" && r.sent() == sent) total += r.bytes;
    }
    return total;
  };
  EXPECT_TRUE(ws_->RunUntil([&] { return sum(true) >= kBytes && sum(false) >= kBytes; }, kDeadline))
      << "sent " << sum(true) << " received " << sum(false);
  for (const auto& r : reports_) EXPECT_EQ(r.program, 0u) << "no attribution: the system's";

  netlogd_->Signal(SIGTERM);
  EXPECT_EQ(netlogd_->Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/run/netlog.sock"));
}

// A driver with nothing to report sleeps until the first packet (it samples no counters then), and
// still reports a transfer as it starts, not at its next look a minute later.
TEST_F(NetlogProcessesTest, AQuietDriverWakesForATransfer) {
  ASSERT_TRUE(test_traffic::MapLoopback(root_, "LOOP"));
  StartNetlogd({});  // samples every second while traffic moves
  ASSERT_TRUE(Register());
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));  // three quiet samples: asleep
  ws_->RunUntil([] { return false; }, std::chrono::milliseconds(100));  // what came before
  const size_t before = reports_.size();

  constexpr size_t kBytes = 100 * 1024;
  ASSERT_EQ(test_traffic::MoveOverLoopback(kBytes), kBytes);
  auto sent = [&] {
    uint64_t total = 0;
    for (size_t i = before; i < reports_.size(); ++i) {
      if (reports_[i].sent()) total += reports_[i].bytes;
    }
    return total;
  };
  // Without the wake-up the first report would come with the look a minute later.
  EXPECT_TRUE(ws_->RunUntil([&] { return sent() >= kBytes; }, std::chrono::seconds(3)))
      << "sent " << sent();
}

}  // namespace
