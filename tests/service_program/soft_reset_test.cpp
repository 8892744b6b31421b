// The reset chosen by the platform's version, and the bubble records of the warnings.
#include "service/soft_reset.h"

#include <gtest/gtest.h>

#include "platform/core/coredll.h"
#include "platform/testing/fake_libraries.h"
#include "platform/testing/memory_registry.h"
#include "service/shell_notifier.h"
#include "tests/service_program/fake_shell.h"

namespace service {
namespace {

// Shared call log for the three fakes below: each fake appends one line naming the call and its
// arguments. Every test run clears it first, so a comparison sees only the calls of that run.
std::vector<std::string> g_calls;
// Fake ExitWindowsEx: logs only the flags and returns 1.
int32_t ExitWindows(uint32_t flags, uint32_t) {
  g_calls.push_back("ExitWindowsEx " + std::to_string(flags));
  return 1;
}
// Fake SetSystemPowerState: logs whether the name pointer was null and the state, then returns 0.
uint32_t PowerState(const char16_t* name, uint32_t state, uint32_t) {
  g_calls.push_back(std::string("SetSystemPowerState ") + (name ? "name " : "null ") +
                    std::to_string(state));
  return 0;
}
// Fake KernelIoControl: logs only the code and returns 1.
int32_t KernelIo(uint32_t code, void*, uint32_t, void*, uint32_t, uint32_t*) {
  g_calls.push_back("KernelIoControl " + std::to_string(code));
  return 1;
}

// Each version must make exactly one of the three calls. After the loop, aygshell.dll must be
// fully released. Without that library, version 5.2 cannot reset and SoftReset returns false.
TEST(SoftResetTest, EachPlatformVersionResetsItsOwnWay) {
  platform::testing::MemoryRegistry registry;
  testing::FakeShell shell;
  platform::testing::FakeLibraries libraries;
  // The functions are registered by library and export name, so SoftResetOffer finds them the same
  // way it would find the real exports.
  libraries.Add("aygshell.dll", {{{"ExitWindowsEx", reinterpret_cast<void*>(&ExitWindows)}}, {}});
  libraries.Add("coredll.dll", {{{"SetSystemPowerState", reinterpret_cast<void*>(&PowerState)},
                                 {"KernelIoControl", reinterpret_cast<void*>(&KernelIo)}},
                                {}});
  // Pairs a platform version with the single log line it must produce. Versions 4.21 and 4.20 both
  // expect the power-state call, and 4.10 expects the kernel call.
  struct Case {
    OsVersion os;
    std::string call;
  } cases[] = {{{5, 1}, "ExitWindowsEx 2"},
               {{4, 21}, "SetSystemPowerState null 8388608"},
               {{4, 20}, "SetSystemPowerState null 8388608"},
               {{4, 10}, "KernelIoControl 16842812"}};
  for (const Case& c : cases) {
    g_calls.clear();
    // A fresh offer for each case, so nothing chosen for one version carries into the next.
    SoftResetOffer offer(registry, shell, libraries, c.os);
    EXPECT_TRUE(offer.SoftReset());
    EXPECT_EQ(g_calls, std::vector<std::string>{c.call}) << c.os.major << "." << c.os.minor;
  }
  // The 5.1 case loaded aygshell.dll, and the expected count of 0 shows the offer released it
  // again.
  EXPECT_EQ(libraries.loaded("aygshell.dll"), 0);
  libraries.Remove("aygshell.dll");
  EXPECT_FALSE(SoftResetOffer(registry, shell, libraries, {5, 2}).SoftReset());
}

// With the shell answering yes, the first question resets. A second question with the same
// argument returns false and shows no second box, as the single box checked below proves.
TEST(SoftResetTest, AskedOnceAndYesResets) {
  platform::testing::MemoryRegistry registry;
  testing::FakeShell shell;
  platform::testing::FakeLibraries libraries;
  libraries.Add("aygshell.dll", {{{"ExitWindowsEx", reinterpret_cast<void*>(&ExitWindows)}}, {}});
  g_calls.clear();
  shell.answer = platform::IDYES;
  SoftResetOffer offer(registry, shell, libraries, {5, 2});
  EXPECT_TRUE(offer.AskForSoftReset(7));
  EXPECT_FALSE(offer.AskForSoftReset(7));
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].text,
            "Soft reset is requred to complete setup. Do You want to reset now?");
  EXPECT_EQ(g_calls, std::vector<std::string>{"ExitWindowsEx 2"});
}

// The notifier fills every field the service's bubbles share: class id, priority 0x1B1, duration
// -1, icon 106, and the sink given earlier. Removal identifies the bubble by its class id and id.
TEST(ShellNotifierTest, BubblesCarryTheServicesClassSinkAndIcon) {
  testing::FakeShell shell;
  ShellNotifier notifier(shell);
  // Set before AddNotification, so the added record carries this sink and icon.
  notifier.SetSink(0x10010, kWarningIconQvga);
  notifier.AddNotification(20004, "Traffic warning", "<html>x</html>");
  notifier.RemoveNotification(20004);
  ASSERT_EQ(shell.added.size(), 1u);
  const platform::BubbleNotification& b = shell.added[0];
  EXPECT_EQ(b.id, 20004u);
  EXPECT_EQ(b.class_id, "{144F4850-192F-4016-B647-34D25AED65E9}");
  EXPECT_EQ(b.priority, 0x1B1u);
  EXPECT_EQ(b.duration, -1);
  EXPECT_EQ(b.icon, 106u);
  EXPECT_EQ(b.sink, 0x10010u);
  EXPECT_EQ(b.title, "Traffic warning");
  ASSERT_EQ(shell.removed.size(), 1u);
  EXPECT_EQ(shell.removed[0], std::make_pair(std::string(kServiceBubbleClassId), 20004u));
}

}  // namespace
}  // namespace service
