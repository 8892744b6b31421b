/*
 * Tests three free functions of the app shell against in-memory fakes: ShowHelp, which picks a
 * help file from the stored language and starts PegHelp.exe on it, NotifyService, which sends a
 * registered message to the service's icon window, and AnotherCopyIsInFront, which uses a named
 * mutex and the owner window to decide whether a new copy yields to a running one. Each test
 * builds its own fakes, and FakeWindowSystem is driven by a ManualClock, so nothing here touches a
 * real device.
 */
#include "app/app_shell.h"

#include <gtest/gtest.h>

#include "common/messages.h"
#include "common/settings.h"
#include "platform/testing/fake_named_mutexes.h"
#include "platform/testing/fake_processes.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/memory_registry.h"

namespace app {
namespace {

using platform::testing::FakeNamedMutexes;
using platform::testing::FakeProcesses;
using platform::testing::FakeWindowSystem;

// Each case gets a fresh registry and process fake, so exactly one start is expected per case;
// only the nullptr case leaves the language value unwritten, while "" writes an empty value.
TEST(AppShellTest, HelpOpensTheLocalisedFileOnlyForAnotherLanguage) {
  const struct {
    const char* language;  // nullptr: no value
    const char* file;
  } kCases[] = {
      {nullptr, "tallyband.htm"},
      {"", "tallyband.htm"},
      {"en", "tallyband.htm"},
      {"de", "tallyband_loc.htm"},
      {"enxxxxxxxxxx", "tallyband_loc.htm"},  // read as "enxxxxxxx": not "en"
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.language ? c.language : "(none)");
    platform::testing::MemoryRegistry registry;
    if (c.language) common::ProductKey(registry).WriteText("language", c.language);
    FakeProcesses processes;
    ShowHelp(processes, registry, "chart");
    ASSERT_EQ(processes.starts().size(), 1u);
    EXPECT_EQ(processes.starts()[0].program, "PegHelp.exe");
    // The command line is "file:", the chosen file, "#" and the topic passed to ShowHelp; for "de"
    // that gives "file:tallyband_loc.htm#chart".
    EXPECT_EQ(processes.starts()[0].command_line, std::string("file:") + c.file + "#chart");
  }
}

TEST(AppShellTest, NotifyServiceSendsTheRegisteredMessageToTheServiceWindowOnly) {
  platform::testing::ManualClock clock;
  FakeWindowSystem ws(clock);
  // Called before any taskbar or icon window exists; the count below proves this call delivered
  // nothing.
  NotifyService(ws, "TallybandOptionsChanged");  // no service: nothing, no error
  const platform::Hwnd taskbar = ws.AddTaskbar();
  platform::CreateWindowParams icon;
  icon.class_name = "TallyvigilIcon";
  icon.title = "STNotifyIcon";
  icon.parent = taskbar;
  icon.style = platform::WS_CHILD;
  // The service window is a foreign child of the fake taskbar, carrying the class and title that
  // NotifyService is expected to find.
  const platform::Hwnd service = ws.AddForeignWindow(icon);
  NotifyService(ws, "TallybandOptionsChanged");
  const uint32_t message = ws.RegisterWindowMessage("TallybandOptionsChanged");
  int received = 0;
  for (const auto& d : ws.deliveries()) {
    if (d.msg == message) {
      EXPECT_EQ(d.hwnd, service);
      // The message must be sent, not posted, so it reaches the service before NotifyService
      // returns.
      EXPECT_FALSE(d.posted);
      ++received;
    }
  }
  // Exactly one delivery across both calls: none from the call without a service, one from the
  // call with it.
  EXPECT_EQ(received, 1);
}

TEST(AppShellTest, ASecondCopyBringsTheFirstToTheFrontOrStartsAfterThreeLooks) {
  platform::testing::ManualClock clock;
  FakeWindowSystem ws(clock);
  FakeNamedMutexes mutexes;
  const char* program = "\\Program Files\\Tallyband\\Tallyband.exe";
  std::unique_ptr<platform::NamedMutex> first, second, third;
  // The first copy keeps its mutex in `first`; it must stay alive for the later calls to find the
  // name already taken.
  EXPECT_FALSE(AnotherCopyIsInFront(ws, mutexes, program, &first, 0));
  ASSERT_NE(first, nullptr);
  // The first copy has not made its window yet: the second one starts as well.
  EXPECT_FALSE(AnotherCopyIsInFront(ws, mutexes, program, &second, 0));
  platform::CreateWindowParams owner;
  owner.class_name = kOwnerWindowClass;
  owner.title = kProductName;
  const platform::Hwnd running = ws.AddForeignWindow(owner);
  // Once a window of kOwnerWindowClass titled kProductName exists, a further copy returns true and
  // that window becomes the active one.
  EXPECT_TRUE(AnotherCopyIsInFront(ws, mutexes, program, &third, 0));
  EXPECT_EQ(ws.GetActiveWindow(), running);
}

}  // namespace
}  // namespace app
