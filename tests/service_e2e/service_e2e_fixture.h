// A device in a temporary folder with devicehost, the installed Tallyvigil and netlogd, for
// tests of the service as users run it: processes are started and stopped here, the test reads
// the registry and the history files and talks to the service window like the other programs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/history_file.h"
#include "common/messages.h"
#include "common/traffic_report.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/linux/windows/linux_window_system.h"
#include "tests/child_process.h"

namespace service_e2e {

using test_process::kDeadline;
using test_process::WaitFor;
// A started program (stdout and stderr into a log file); killed and reaped when it goes out of
// scope.
using Child = test_process::ChildProcess;

class ServiceE2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // devicehost on this device; returns once its taskbar is there (ws_ is a client of it).
  void StartHost();
  // SIGKILL: devicehost ends with nothing written and nobody told.
  void KillHost();

  // netlogd with these scenario lines (empty: registered, reports nothing).
  void StartNetlog(const std::string& scenario);
  // netlogd with these options; returns once its device answers, as a device loads its drivers
  // before the programs it starts.
  void StartNetlogWith(const std::vector<std::string>& options);
  // Starts the installed Tallyvigil and waits for its window.
  void StartService();
  // SIGKILL: as a reset ends it, nothing written at the end. SIGTERM: the normal stop.
  void StopService(int sig);
  // The running service's window (kNoWindow when none).
  platform::Hwnd ServiceWindow();
  // How many windows under the taskbar are service windows.
  int ServiceWindowCount();
  // The traffic driver's status line ("window=0x... registrations=N sent=N undelivered=N
  // pending=N ..."), empty when it does not answer.
  std::string NetlogStatus();

  // Reports straight to the service window, as the driver sends them.
  void SendReport(const common::TrafficReport& report);
  void SendBlock(const std::string& bytes);
  common::TrafficReport Report(const std::string& conn, uint32_t bytes, bool sent = false);

  // devicectl on this device: its stdout (and stderr with `with_errors`), and its exit code in
  // *code. `shell_before` runs in the same shell first (a `ulimit`, say).
  std::string Ctl(const std::vector<std::string>& args, int* code = nullptr,
                  bool with_errors = false, const std::string& shell_before = "");
  // "name: value" lines of request-data PERIOD.
  std::optional<common::DataReply> RequestData(uint32_t period);

  // Registry helpers (HKLM).
  std::optional<uint32_t> Dword(std::string_view key, std::string_view name);
  std::optional<uint32_t> ProductDword(std::string_view name);
  void SetDword(std::string_view key, std::string_view name, uint32_t value);
  void SetText(std::string_view key, std::string_view name, std::string_view text);
  // Waits until the product key's value is `want`.
  bool WaitProductDword(std::string_view name, uint32_t want);

  // Records of a history file by phone path.
  std::vector<common::HistoryRecord> History(std::string_view phone_path);
  std::string HostPath(std::string_view phone_path);
  // Moves the device's clock.
  void AdvanceClock(long long seconds);
  // What a program started by the fixture wrote (devicehost, netlogd, tallyvigil).
  std::string Log(const std::string& program);

  std::string root_;
  std::unique_ptr<Child> host_;
  std::unique_ptr<Child> netlog_;
  std::unique_ptr<Child> service_;
  std::unique_ptr<platform::linux_backend::LinuxWindowSystem> ws_;
  std::unique_ptr<platform::linux_backend::SqliteRegistry> registry_;
  int service_starts_ = 0;
};

}  // namespace service_e2e
