// A service's accounting on a manual clock, an in-memory registry, a fake connection layer and
// history files in a temporary folder, with recorders for bubbles and host calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/history_file.h"
#include "common/localization.h"
#include "common/settings.h"
#include "common/traffic_report.h"
#include "platform/core/network.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/testing/fake_network.h"
#include "platform/testing/fault_registry.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/memory_registry.h"
#include "service/accounting.h"
#include "tests/common/texts_fake_locale.h"

namespace service::testing {

struct Bubble {
  uint32_t id;
  std::string title;
  std::string html;
};

class RecordingNotifier : public Notifier {
 public:
  void AddNotification(uint32_t id, const std::string& title, const std::string& html) override {
    added.push_back({id, title, html});
  }
  void RemoveNotification(uint32_t id) override { removed.push_back(id); }
  std::vector<Bubble> added;
  std::vector<uint32_t> removed;
};

class RecordingHost : public ServiceHost {
 public:
  std::string ProgramPath(uint32_t program) override {
    auto it = programs.find(program);
    return it == programs.end() ? std::string() : it->second;
  }
  void QuietPeriodNotice() override { ++quiet_notices; }
  void LevelsChanged() override { ++levels_changed; }
  void RequestQuit() override { ++quit_requests; }
  std::map<uint32_t, std::string> programs;
  int quiet_notices = 0;
  int levels_changed = 0;
  int quit_requests = 0;
};

class ServiceTest : public ::testing::Test {
 public:
  // 2024-05-15 12:20 in Berlin (10:20 UTC), a Wednesday.
  static constexpr platform::UtcSeconds kStart = 1715768400;

 protected:
  ServiceTest();
  ~ServiceTest() override;

  // The UTC instant of a local time in the fixture's zone.
  platform::UtcSeconds Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
  // Builds the accounting (Construct) and runs its start.
  void StartService();
  // Ends the service as a reset does: nothing is flushed.
  void StopService() { acc_.reset(); }
  // Ticks of the one-second timer, each one second later.
  void Ticks(int n);

  common::TrafficReport Report(const std::string& name, uint32_t bytes, uint32_t direction = 0,
                               uint32_t program = 0);
  void Send(const std::string& name, uint32_t bytes, uint32_t direction = 0) {
    acc_->OnTrafficReport(Report(name, bytes, direction));
  }

  // Registry helpers on HKEY_LOCAL_MACHINE.
  void SetText(std::string_view path, std::string_view name, std::string_view text);
  void SetDword(std::string_view path, std::string_view name, uint32_t value);
  std::optional<uint32_t> Dword(std::string_view path, std::string_view name);
  std::optional<uint32_t> ProductDword(std::string_view name) {
    return Dword(common::kProductKeyPath, name);
  }
  void SetProfileText(int profile, std::string_view name, std::string_view text) {
    SetText(common::ProfileKeyPath(profile), name, text);
  }
  void SetProfileDword(int profile, std::string_view name, uint32_t value) {
    SetDword(common::ProfileKeyPath(profile), name, value);
  }
  // The platform's list of cellular connections that are up.
  void SetCellular(std::string_view descriptions);
  // The records of a profile's history file.
  std::vector<common::HistoryRecord> History(int profile);
  // The host file that holds a phone path.
  std::string HostPath(std::string_view phone_path) const;

  TrafficTotals Totals(std::string_view key, std::string_view app) {
    return acc_->cache().GetTotals(key, app);
  }

  std::filesystem::path root_;
  platform::testing::ManualClock clock_{kStart};
  std::unique_ptr<platform::TzdbTimeZone> zone_;
  common::testing::NumberLocale locale_;
  platform::testing::MemoryRegistry registry_;
  // What the accounting writes through: faults are injected here, the test reads registry_.
  platform::testing::FaultRegistry faults_{registry_};
  platform::testing::FakeNetwork network_;
  std::unique_ptr<common::HistoryStore> history_;
  common::LocalizationTable texts_{common::LocalizationRules::kService};
  RecordingNotifier notifier_;
  RecordingHost host_;
  std::unique_ptr<Accounting> acc_;
};

}  // namespace service::testing
