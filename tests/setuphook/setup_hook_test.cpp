// The installer hook's calls on test facilities: forwarding to the chained setup library, the
// service start, the programs stopped before removal and the Today item switched off.
#include "setuphook/setup_hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/fake_libraries.h"
#include "platform/testing/fake_processes.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/memory_registry.h"

namespace setuphook {
namespace {

using namespace platform;
using platform::testing::FakeLibraries;
using platform::testing::FakeProcesses;

constexpr const char* kChained = "\\Program Files\\Tools\\CeSetup.dll";
constexpr const char* kService = "\\Program Files\\Tallyband\\Tallyvigil.exe";

// Filled by the two exported functions below; the fake library can only hold plain function
// pointers, which cannot reach the fixture, so the log is a global that the fixture constructor
// clears before each test.
std::vector<std::string> g_chained_calls;

// Logs every forwarded argument on one line in decimal, so a parent handle of 0x10 shows up as
// "16".
uint32_t ChainedInit(setup::WindowHandle parent, int32_t first, int32_t previous, const char* dir) {
  g_chained_calls.push_back("Install_Init " + std::to_string(parent) + " " + std::to_string(first) +
                            " " + std::to_string(previous) + " " + dir);
  return 7;  // not 0: the hook must go on anyway
}

// The five trailing values are joined with no separators, so 1, 2, 3, 4, 5 shows up as "12345".
uint32_t ChainedExit(setup::WindowHandle parent, const char* dir, uint16_t a, uint16_t b,
                     uint16_t c, uint16_t d, uint16_t e) {
  g_chained_calls.push_back("Install_Exit " + std::to_string(parent) + " " + dir + " " +
                            std::to_string(a) + std::to_string(b) + std::to_string(c) +
                            std::to_string(d) + std::to_string(e));
  // Returns 7 here as well, while the tests expect 0 from InstallExit, so the chained result must
  // not reach the hook's caller.
  return 7;
}

// Appends every write, so a test can compare the whole debug output or search within it.
class RecordingDebug : public DebugOutput {
 public:
  void Write(std::string_view text) override { text_ += text; }
  std::string text_;
};

class SetupHookTest : public ::testing::Test {
 protected:
  // ws_ is built from clock_, which is declared before ws_ and is therefore already constructed.
  // The "Today" window records the WParam of each WM_WININICHANGE it receives, which lets the
  // uninstall tests see the reload broadcast.
  SetupHookTest() : ws_(clock_) {
    g_chained_calls.clear();
    WindowClass wc;
    wc.name = "TodayLike";
    wc.proc = [this](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
      if (m == WM_WININICHANGE) broadcasts_.push_back(w);
      // Every other message gets the default handling, so the window behaves normally apart from
      // the recording.
      return ws_.DefWindowProc(h, m, w, l);
    };
    EXPECT_TRUE(ws_.RegisterClass(wc).ok());
    ws_.CreateWindow({.class_name = "TodayLike", .title = "Today", .style = WS_POPUP});
  }

  // Registers both exports by name under kChained; tests that skip this call run the hook with no
  // chained library present.
  void AddChained() {
    libraries_.Add(kChained, {.by_name = {{"Install_Init", reinterpret_cast<void*>(&ChainedInit)},
                                          {"Install_Exit", reinterpret_cast<void*>(&ChainedExit)}},
                              .by_ordinal = {}});
  }

  // The folder lambda reads program_files_ each time it is called, so setting that member to
  // nullopt before the hook runs makes the folder query fail.
  HookFacilities Facilities() {
    return HookFacilities{
        .program_files_folder = [this](setup::WindowHandle) { return program_files_; },
        .libraries = libraries_,
        .processes = processes_,
        .registry = &registry_,
        .windows = &ws_,
        .debug = debug_,
    };
  }

  std::optional<std::string> program_files_ = "\\Program Files";
  FakeLibraries libraries_;
  FakeProcesses processes_;
  platform::testing::MemoryRegistry registry_;
  platform::testing::ManualClock clock_;
  platform::testing::FakeWindowSystem ws_;
  RecordingDebug debug_;
  std::vector<WParam> broadcasts_;
};

// Each hook call loads the chained library and releases it again, so after both calls there are
// two loads and none is left loaded. Only InstallExit starts the service.
TEST_F(SetupHookTest, InstallForwardsToTheChainedLibraryReleasesItAndStartsTheService) {
  AddChained();
  HookFacilities f = Facilities();
  EXPECT_EQ(InstallInit(f, 0x10, 1, 0, "\\Program Files\\Tallyband"), 0u);
  EXPECT_EQ(libraries_.loaded(kChained), 0);
  EXPECT_TRUE(processes_.starts().empty());
  EXPECT_EQ(InstallExit(f, 0x10, "\\Program Files\\Tallyband", 1, 2, 3, 4, 5), 0u);
  EXPECT_EQ(libraries_.loads(kChained), 2);
  EXPECT_EQ(libraries_.loaded(kChained), 0);
  // Both calls are forwarded in order with their arguments unchanged.
  EXPECT_EQ(g_chained_calls,
            (std::vector<std::string>{"Install_Init 16 1 0 \\Program Files\\Tallyband",
                                      "Install_Exit 16 \\Program Files\\Tallyband 12345"}));
  auto starts = processes_.starts();
  ASSERT_EQ(starts.size(), 1u);
  // The service starts through the shell, shown, with an empty command line.
  EXPECT_EQ(starts[0].program, kService);
  EXPECT_EQ(starts[0].command_line, "");
  EXPECT_TRUE(starts[0].shell);
  EXPECT_EQ(starts[0].show, ShowState::kShow);
  // The debug text gives both built paths and then the folder, with exactly these separators.
  EXPECT_EQ(debug_.text_, std::string("\r\n cesetup path: ") + kChained + ", gprs path: " +
                              kService + " \r\n program files path: \\Program Files");
}

TEST_F(SetupHookTest, WithoutTheChainedLibraryBothInstallCallsGoOnAndTheServiceStillStarts) {
  HookFacilities f = Facilities();
  // Without the library, InstallInit still returns 0 and writes a note naming the path it tried to
  // load.
  EXPECT_EQ(InstallInit(f, 0, 1, 0, "\\Program Files\\Tallyband"), 0u);
  EXPECT_NE(debug_.text_.find(std::string("\r\n No CESetup.dll program files path: ") + kChained),
            std::string::npos)
      << debug_.text_;
  EXPECT_EQ(InstallExit(f, 0, "\\Program Files\\Tallyband", 0, 0, 0, 0, 0), 0u);
  ASSERT_EQ(processes_.starts().size(), 1u);
  EXPECT_EQ(processes_.starts()[0].program, kService);

  // A library without the exports is loaded, released, and skipped just the same.
  libraries_.Add(kChained, {});
  // With the library present but exporting nothing, both calls still return 0. The library ends
  // unloaded, and a second start joins the one recorded earlier in this test.
  EXPECT_EQ(InstallInit(f, 0, 1, 0, "x"), 0u);
  EXPECT_EQ(InstallExit(f, 0, "x", 0, 0, 0, 0, 0), 0u);
  EXPECT_EQ(libraries_.loaded(kChained), 0);
  EXPECT_EQ(processes_.starts().size(), 2u);
}

// When the folder query fails, both paths stay empty. Nothing is loaded or forwarded, and any
// service start has an empty program path.
TEST_F(SetupHookTest, AFailedFolderQueryLeavesBothPathsEmpty) {
  AddChained();
  program_files_ = std::nullopt;
  HookFacilities f = Facilities();
  EXPECT_EQ(InstallInit(f, 0, 1, 0, "x"), 0u);
  EXPECT_EQ(InstallExit(f, 0, "x", 0, 0, 0, 0, 0), 0u);
  EXPECT_EQ(libraries_.loads(kChained), 0);
  EXPECT_TRUE(g_chained_calls.empty());
  // The debug line shows both paths empty, with nothing between the separators.
  EXPECT_TRUE(debug_.text_.starts_with("\r\n cesetup path: , gprs path:  \r\n")) << debug_.text_;
  for (const auto& start : processes_.starts()) EXPECT_EQ(start.program, "");
}

// Of the five processes, only the service and the main program at their exact paths are ended. A
// name that differs in case and folder is left running. A process whose open is refused also stays
// running, and UninstallInit still returns 0.
TEST_F(SetupHookTest, UninstallEndsOnlyTheProgramsOfExactlyThoseNames) {
  ProcessId service = processes_.AddRunning(kService);
  ProcessId app = processes_.AddRunning("\\Program Files\\Tallyband\\Tallyband.exe");
  ProcessId other_case = processes_.AddRunning("\\Temp\\tallyvigil.exe");
  ProcessId denied = processes_.AddRunning("\\Other\\Tallyband.exe");
  ProcessId unrelated = processes_.AddRunning("\\Windows\\netlogd.exe");
  processes_.DenyOpen(denied);
  HookFacilities f = Facilities();
  EXPECT_EQ(UninstallInit(f, 0, "\\Program Files\\Tallyband"), 0u);
  EXPECT_FALSE(processes_.IsRunning(service));
  EXPECT_FALSE(processes_.IsRunning(app));
  EXPECT_TRUE(processes_.IsRunning(other_case));
  EXPECT_TRUE(processes_.IsRunning(denied));
  EXPECT_TRUE(processes_.IsRunning(unrelated));
  // Every termination the hook performs passes kStillActive as the exit code.
  for (const auto& t : processes_.terminations()) EXPECT_EQ(t.exit_code, kStillActive);
  EXPECT_EQ(UninstallExit(f, 0), 0u);
}

// Only a DWORD equal to exactly 1 counts as switched on. The value 0, the value 2, the text "1"
// and a missing key all lead to no write and no broadcast.
TEST_F(SetupHookTest, UninstallSwitchesTheTodayItemOffOnlyWhenItWasOn) {
  struct Case {
    const char* name;
    std::optional<RegValue> stored;  // nullopt: no key at all
    bool switched_off;
  };
  const Case cases[] = {
      {"enabled", RegValue::Dword(kTodayEnabled, 1), true},
      {"already off", RegValue::Dword(kTodayEnabled, 0), false},
      {"other number", RegValue::Dword(kTodayEnabled, 2), false},
      {"text", RegValue::Text(kTodayEnabled, "1"), false},
      {"no key", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)registry_.DeleteKey(RegRoot::kLocalMachine, kTodayItemKey);
    // Each case starts with no key and an empty broadcast log, so no case depends on the one
    // before.
    broadcasts_.clear();
    if (c.stored) {
      ASSERT_TRUE(registry_.CreateKey(RegRoot::kLocalMachine, kTodayItemKey).ok());
      ASSERT_TRUE(registry_.SetValue(RegRoot::kLocalMachine, kTodayItemKey, *c.stored).ok());
    }
    // The stamp is taken after the setup writes, so any write made by the hook changes it.
    uint64_t stamp = registry_.ChangeStamp();
    HookFacilities f = Facilities();
    EXPECT_EQ(UninstallInit(f, 0, "x"), 0u);
    auto now = registry_.GetValue(RegRoot::kLocalMachine, kTodayItemKey, kTodayEnabled);
    if (c.switched_off) {
      ASSERT_TRUE(now.ok());
      EXPECT_EQ(now.value().dword, 0u);
      // Exactly one broadcast goes out, and its WParam is kTodayReload.
      EXPECT_EQ(broadcasts_, std::vector<WParam>{kTodayReload});
    } else {
      EXPECT_EQ(registry_.ChangeStamp(), stamp) << "nothing may be written";
      EXPECT_TRUE(broadcasts_.empty());
      if (!c.stored) {
        // A missing key must not be created while the value is checked.
        EXPECT_FALSE(registry_.OpenKey(RegRoot::kLocalMachine, kTodayItemKey).ok());
      }
    }
  }
}

}  // namespace
}  // namespace setuphook
