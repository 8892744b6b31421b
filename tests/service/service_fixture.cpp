/*
 * Sets up the world each service test runs in: a fresh temporary folder, the Berlin time zone, a
 * history store whose phone paths land under that folder, and the fake network's "GPRS" access
 * point. StartService builds the accounting over these shared fakes, so the same registry and
 * history files survive a restart between StopService and the next StartService. Registry helpers
 * write to registry_ directly, while the accounting writes through faults_. Ticks moves the manual
 * clock before each tick.
 */
#include "tests/service/service_fixture.h"

#include <unistd.h>

#include <algorithm>

namespace service::testing {

using platform::RegRoot;
using platform::RegValue;

ServiceTest::ServiceTest() {
  // The process id plus a counter gives each fixture its own folder, even when several test
  // processes run at once; remove_all clears anything left from an earlier run.
  static int counter = 0;
  root_ = std::filesystem::temp_directory_path() /
          ("tb_service_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_);
  // Berlin puts the daylight-saving tests on its real 23- and 25-hour days.
  zone_ = std::move(platform::TzdbTimeZone::Create("Europe/Berlin")).value();
  // The store maps each phone path through HostPath, so history files are written under root_/fs.
  history_ = std::make_unique<common::HistoryStore>(
      registry_, "\\Program Files\\Tallyband",
      [this](std::string_view phone) { return HostPath(phone); });
  network_.SetAccessPoint("GPRS", "internet.apn");
}

ServiceTest::~ServiceTest() {
  // The accounting goes first, before its folder; the error_code overload keeps a failed removal
  // from throwing in the destructor.
  acc_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::string ServiceTest::HostPath(std::string_view phone_path) const {
  std::string rel(phone_path);
  // For example "\\Data\\p1.dat" becomes "/Data/p1.dat" and is joined to the folder as
  // root_/fs/Data/p1.dat; the leading backslash supplies the separator.
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return (root_ / "fs").string() + rel;
}

platform::UtcSeconds ServiceTest::Local(int y, int mo, int d, int h, int mi, int s) {
  platform::LocalTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return zone_->FromLocal(t);
}

void ServiceTest::StartService() {
  // Each call replaces any earlier accounting without a flush, the way a reset does.
  acc_ = std::make_unique<Accounting>(AccountingDeps{clock_, *zone_, locale_, faults_, network_,
                                                     *history_, texts_, notifier_, host_});
  acc_->Start();
}

void ServiceTest::Ticks(int n) {
  for (int i = 0; i < n; ++i) {
    // The clock moves before each tick, so Ticks(5) from kStart ends at kStart + 5.
    clock_.Advance(1);
    acc_->Tick();
  }
}

common::TrafficReport ServiceTest::Report(const std::string& name, uint32_t bytes,
                                          uint32_t direction, uint32_t program) {
  common::TrafficReport r;
  r.name = name;
  r.bytes = bytes;
  r.direction = direction;
  r.program = program;
  return r;
}

void ServiceTest::SetText(std::string_view path, std::string_view name, std::string_view text) {
  // These are ASSERTs inside a void helper: a failure ends only the helper, and the calling test
  // goes on.
  ASSERT_TRUE(registry_.CreateKey(RegRoot::kLocalMachine, path).ok());
  ASSERT_TRUE(registry_
                  .SetValue(RegRoot::kLocalMachine, path,
                            RegValue::Text(std::string(name), std::string(text)))
                  .ok());
}

void ServiceTest::SetDword(std::string_view path, std::string_view name, uint32_t value) {
  ASSERT_TRUE(registry_.CreateKey(RegRoot::kLocalMachine, path).ok());
  ASSERT_TRUE(
      registry_.SetValue(RegRoot::kLocalMachine, path, RegValue::Dword(std::string(name), value))
          .ok());
}

std::optional<uint32_t> ServiceTest::Dword(std::string_view path, std::string_view name) {
  auto v = registry_.GetValue(RegRoot::kLocalMachine, path, name);
  // Gives nullopt when the value is missing and also when it is not a dword.
  if (!v.ok() || v->type != platform::RegType::kDword) return std::nullopt;
  return v->dword;
}

void ServiceTest::SetCellular(std::string_view descriptions) {
  SetText(platform::kCellularStateKey, platform::kStateDescriptions, descriptions);
}

std::vector<common::HistoryRecord> ServiceTest::History(int profile) {
  common::HistoryReader reader = history_->OpenHistory(profile, false);
  std::vector<common::HistoryRecord> out;
  common::HistoryRecord r;
  while (reader.ReadRecord(&r)) out.push_back(r);
  return out;
}

}  // namespace service::testing
