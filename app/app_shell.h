// The main application's helpers that every sheet and dialog of it uses: telling the running
// service that settings changed, opening the help viewer, and the rule that keeps one copy of
// the program on the screen.
#pragma once

#include <string>
#include <string_view>

#include "appui/notify_service.h"
#include "platform/core/named_mutex.h"
#include "platform/core/processes.h"
#include "platform/core/registry.h"
#include "platform/core/window_system.h"

namespace app {

// The product display name: the hidden owner window's title, what a second copy looks for.
inline constexpr const char* kProductName = "Quorlane Tallyband";
inline constexpr const char* kOwnerWindowClass = "QuorlaneMonitorMegaWndClass";

// Telling the service that settings changed.
using appui::NotifyService;

// "tallyband_loc.htm" when the product key's "language" is set, not empty and not "en" (read as
// at most 9 characters), else "tallyband.htm".
std::string HelpFileName(platform::Registry& registry);

// Starts the help viewer at `topic` ("PegHelp.exe" with "file:<help file>#<topic>"); nothing is
// shown when it cannot start.
void ShowHelp(platform::Processes& processes, platform::Registry& registry, std::string_view topic);

// The single-instance rule at start. Creates the mutex named after the program's path; when it
// already existed, looks three times, a second apart, for the running copy's owner window and
// brings it to the front. Returns true when this copy should end (the other one is in front).
// `mutex` receives the handle, which the program keeps open for its whole life.
bool AnotherCopyIsInFront(platform::WindowSystem& ws, platform::NamedMutexes& mutexes,
                          std::string_view program_phone_path,
                          std::unique_ptr<platform::NamedMutex>* mutex,
                          int wait_ms_between_looks = 1000);

}  // namespace app
