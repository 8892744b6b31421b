// Libraries loaded by phone path: exports by name and by ordinal, missing files and exports,
// and the platform's own "coredll.dll".
#include "platform/core/library.h"

#include <cstring>
#include <fstream>
#include <thread>

#include "devicehost/standins/started_log.h"
#include "platform/core/coredll.h"
#include "platform/core/power.h"
#include "platform/core/setup_library.h"
#include "platform/linux/processes/coredll_standins.h"
#include "platform/linux/processes/dl_libraries.h"
#include "tests/processes/device_fixture.h"

namespace tb_test {
namespace {

using platform::ErrorCode;
using platform::linux_backend::DlLibraries;

using AddFn = int(int, int);
using OneFn = int(int);

// Each test gets the full test library build as "\Program Files\Tools\CeSetup.dll" and the bare
// build as "\Windows\iPAQUtil.dll", both loaded through one DlLibraries on the device root.
class LibraryTest : public DeviceTest {
 protected:
  void SetUp() override {
    // This runs first because it creates root_, which Install and DlLibraries both need.
    DeviceTest::SetUp();
    Install(TB_TEST_LIBRARY_FULL, "Program Files/Tools/CeSetup.dll");
    Install(TB_TEST_LIBRARY_BARE, "Windows/iPAQUtil.dll");
    libraries_.emplace(root_);
  }
  std::optional<DlLibraries> libraries_;
};

TEST_F(LibraryTest, ExportsByNameAndOrdinal) {
  auto library = libraries_->Load("\\Program Files\\Tools\\CeSetup.dll");
  ASSERT_TRUE(library.ok()) << library.status().ToString();
  // FindAs casts the export found to the given function type. It gives nullptr when the export is
  // missing.
  AddFn* add = (*library)->FindAs<AddFn>("TbTestAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  // Ordinal 7 and the name TbTestAdd resolve to the same address.
  EXPECT_EQ((*library)->FindOrdinalAs<AddFn>(7), add);  // one function, two ways in
  OneFn* nine = (*library)->FindOrdinalAs<OneFn>(9);    // an ordinal without a name
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(nine(2), 18);
  EXPECT_EQ((*library)->FindOrdinal(8), nullptr);
  EXPECT_EQ((*library)->Find("TbTestOther"), nullptr);
  EXPECT_EQ((*library)->Find("TbTestHidden"), nullptr);  // not exported
  EXPECT_EQ((*library)->Find("tbtestadd"), nullptr);     // export names match exactly
  EXPECT_EQ((*library)->Find("malloc"), nullptr);        // what it links to is not its export
  // An ordinal has a derived symbol name, its decimal number after "tb_ordinal_".
  EXPECT_EQ(platform::OrdinalSymbolName(240), "tb_ordinal_240");
}

TEST_F(LibraryTest, NamesResolveAsOnThePhone) {
  // A bare name is looked for in \Windows\, letter case does not matter, ".dll" is implied.
  for (const char* name : {"iPAQUtil.dll", "ipaqutil", "\\WINDOWS\\IPAQUTIL.DLL"}) {
    auto library = libraries_->Load(name);
    ASSERT_TRUE(library.ok()) << name << ": " << library.status().ToString();
    // name() gives back the name as it was passed, not the path it resolved to.
    EXPECT_EQ((*library)->name(), name);
    EXPECT_NE((*library)->Find("TbTestOther"), nullptr);
    // Lacking TbTestAdd shows that the bare build was loaded and not the full one.
    EXPECT_EQ((*library)->Find("TbTestAdd"), nullptr);  // the library without that export
  }
}

TEST_F(LibraryTest, MissingAndBrokenLibrariesGiveClearErrors) {
  // This file exists but cannot be loaded, so it gives kInvalidArgument rather than kNotFound.
  std::ofstream(root_ / "fs" / "Windows" / "broken.dll") << "not a library";
  struct Case {
    const char* name;
    ErrorCode code;
    const char* mentions;
  };
  // Each message must name the resolved phone path or the reason. A bare name resolves under
  // \Windows\, and a path with ".." that leaves the device root is refused.
  const Case cases[] = {
      {"\\Program Files\\Tools\\Missing.dll", ErrorCode::kNotFound, "\\Tools\\Missing.dll"},
      {"aygshell.dll", ErrorCode::kNotFound, "\\Windows\\aygshell.dll"},
      {"\\Windows\\broken.dll", ErrorCode::kInvalidArgument, "broken.dll"},
      {"", ErrorCode::kInvalidArgument, "empty"},
      {"\\..\\lib\\libc.so.6", ErrorCode::kInvalidArgument, "leaves"},
  };
  for (const Case& c : cases) {
    auto library = libraries_->Load(c.name);
    EXPECT_EQ(library.code(), c.code) << c.name << ": " << library.status().ToString();
    EXPECT_NE(library.status().message().find(c.mentions), std::string::npos)
        << library.status().ToString();
  }
}

TEST_F(LibraryTest, CoredllComesFromThePlatform) {
  // The call record keeps what earlier code in this process logged, so it is cleared first;
  // otherwise the count of two checked below would not hold.
  platform::linux_backend::ClearCoredllCalls();
  // coredll is served by the platform under any letter case, with or without a path or ".dll",
  // even though no such file is installed in fs/.
  for (const char* name : {"coredll.dll", "Coredll.dll", "\\Windows\\COREDLL.DLL", "coredll"}) {
    auto library = libraries_->Load(name);
    ASSERT_TRUE(library.ok()) << name;
    EXPECT_NE((*library)->Find("SetSystemPowerState"), nullptr) << name;
  }
  auto coredll = libraries_->Load("coredll.dll");
  ASSERT_TRUE(coredll.ok());
  auto* ras = (*coredll)->FindAs<platform::coredll::RasIOControlFn>("RasIOControl");
  ASSERT_NE(ras, nullptr);
  EXPECT_EQ(ras(nullptr, 25, nullptr, 0, nullptr, nullptr), 0u);
  auto* reset = (*coredll)->FindAs<platform::coredll::SetSystemPowerStateFn>("SetSystemPowerState");
  ASSERT_NE(reset, nullptr);
  reset(nullptr, platform::coredll::kPowerStateReset, 0);
  for (const char* call : {"CreateMsgQueue", "ReadMsgQueue", "CloseMsgQueue",
                           "RequestPowerNotifications", "StopPowerNotifications"}) {
    EXPECT_NE((*coredll)->Find(call), nullptr) << call;
  }
  EXPECT_EQ((*coredll)->Find("NoSuchCall"), nullptr);
  // Built-in export names match exactly, as file exports do.
  EXPECT_EQ((*coredll)->Find("rasiocontrol"), nullptr);

  std::vector<std::string> calls = platform::linux_backend::CoredllCalls();
  // Only the two calls made are recorded; looking up exports adds nothing.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "RasIOControl((nil), 25, 0)");
  EXPECT_EQ(calls[1], "SetSystemPowerState(null, 0x00800000, 0)");
  // Also on file for programs watched from outside.
  std::ifstream log(root_ / "run" / "calls.log");
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_NE(line.find("RasIOControl((nil), 25, 0)"), std::string::npos);

  // A facility can put a real entry point in place of a stand-in.
  static int replaced_calls = 0;
  libraries_->SetBuiltinExport(
      "coredll.dll", {"SetSystemPowerState", 0,
                      reinterpret_cast<void*>(+[](const char16_t*, uint32_t, uint32_t) -> uint32_t {
                        ++replaced_calls;
                        return 0;
                      })});
  // Loading again picks up the replaced entry; the other built-in exports stay as they were.
  auto again = libraries_->Load("coredll.dll");
  ASSERT_TRUE(again.ok());
  (*again)->FindAs<platform::coredll::SetSystemPowerStateFn>("SetSystemPowerState")(nullptr, 0, 0);
  EXPECT_EQ(replaced_calls, 1);
  EXPECT_NE((*again)->Find("RasIOControl"), nullptr);  // the rest of the table stays
}

TEST_F(LibraryTest, PowerNotificationsArriveThroughAMessageQueue) {
  namespace cd = platform::coredll;
  auto coredll = libraries_->Load("coredll.dll");
  ASSERT_TRUE(coredll.ok());
  auto* create = (*coredll)->FindAs<cd::CreateMsgQueueFn>("CreateMsgQueue");
  auto* read = (*coredll)->FindAs<cd::ReadMsgQueueFn>("ReadMsgQueue");
  auto* close_queue = (*coredll)->FindAs<cd::CloseMsgQueueFn>("CloseMsgQueue");
  auto* request = (*coredll)->FindAs<cd::RequestPowerNotificationsFn>("RequestPowerNotifications");
  auto* stop = (*coredll)->FindAs<cd::StopPowerNotificationsFn>("StopPowerNotifications");
  // The queue holds at most 3 messages of 216 bytes, which is why the read buffer is 648 = 3 × 216
  // bytes.
  cd::MsgQueueOptions options;
  options.max_messages = 3;
  options.max_message_size = 216;
  options.read_access = 1;
  cd::Handle queue = create(nullptr, &options);
  ASSERT_NE(queue, nullptr);
  // Every bit of the notification mask is set.
  cd::Handle notifications = request(queue, 0xFFFFFFFF);
  ASSERT_NE(notifications, nullptr);
  uint8_t buffer[648];
  uint32_t got = 0, flags = 0;
  // With no message, the read returns 0 after its 50 ms time-out.
  EXPECT_EQ(read(queue, buffer, sizeof buffer, &got, 50, &flags), 0);  // nothing changed yet

  // The battery changes as devicectl changes it: device.json replaced by a new file.
  auto set_power = [&](const std::string& power) {
    // The new content is written to a temporary file and then renamed over device.json, so a
    // watcher only ever sees a whole file.
    std::ofstream(root_ / "device.json.tmp") << "{\"power\": " << power << "}";
    std::filesystem::rename(root_ / "device.json.tmp", root_ / "device.json");
  };
  set_power("{\"ac\": 0, \"percent\": 79}");
  // Once a message arrives within 5000 ms, the read returns 1 and sets got to its size.
  ASSERT_EQ(read(queue, buffer, sizeof buffer, &got, 5000, &flags), 1);
  // A message is a 16-byte header followed by the power status record; its first 4 bytes hold the
  // type, checked to be 8.
  ASSERT_GE(got, 16u + platform::kPowerStatusRecordSize);
  uint32_t type;
  std::memcpy(&type, buffer, 4);
  EXPECT_EQ(type, 8u);
  platform::PowerStatus status =
      platform::DecodePowerStatusRecord(std::span<const uint8_t, platform::kPowerStatusRecordSize>(
          buffer + 16, platform::kPowerStatusRecordSize));
  // The JSON values "percent": 79 and "ac": 0 decode to 79 percent and kAcOffline.
  EXPECT_EQ(status.battery_life_percent, 79);
  EXPECT_EQ(status.ac_line_status, platform::kAcOffline);

  // A reader waiting without a time-out is woken by the queue's closing; the handle is dead.
  std::thread closer([&] {
    // The pause lets the reader below block before the queue is closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    close_queue(queue);
  });
  // 0xFFFFFFFF means wait without a time-out; the closing wakes the read, which returns 0.
  EXPECT_EQ(read(queue, buffer, sizeof buffer, &got, 0xFFFFFFFF, &flags), 0);
  closer.join();
  // Closing a second time returns 0, because the handle is already dead.
  EXPECT_EQ(close_queue(queue), 0);
  // Stopping notifications succeeds once with 1; the same handle then gives 0.
  EXPECT_EQ(stop(notifications), 1);
  EXPECT_EQ(stop(notifications), 0);
  // A maximum message size of 0 is refused, so create returns nullptr.
  options.max_message_size = 0;
  EXPECT_EQ(create(nullptr, &options), nullptr);
}

TEST_F(LibraryTest, ChainedSetupLibraryStandInRecordsItsCalls) {
  ASSERT_TRUE(standins::InstallSetupLibraryStandin(root_).ok());
  auto library = libraries_->Load("\\Program Files\\Tools\\CeSetup.dll");
  ASSERT_TRUE(library.ok()) << library.status().ToString();
  auto* init = (*library)->FindAs<platform::setup::InstallInitFn>("Install_Init");
  auto* exit = (*library)->FindAs<platform::setup::InstallExitFn>("Install_Exit");
  ASSERT_NE(init, nullptr);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ((*library)->Find("Uninstall_Init"), nullptr);
  EXPECT_EQ(init(0x10, 1, 0, "\\Program Files\\Tallyband"), 0u);
  EXPECT_EQ(exit(0x10, nullptr, 0, 1, 2, 3, 4), 0u);
  auto records = standins::ReadStartedRecords(root_);
  ASSERT_TRUE(records.ok());
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].program, "\\Program Files\\Tools\\CeSetup.dll");
  EXPECT_EQ((*records)[0].command_line,
            "Install_Init(0x00000010, 1, 0, \"\\Program Files\\Tallyband\")");
  // A null pointer argument is written as "(null)", and the first argument as eight-digit hex.
  EXPECT_EQ((*records)[1].command_line, "Install_Exit(0x00000010, (null), 0, 1, 2, 3, 4)");
}

}  // namespace
}  // namespace tb_test
