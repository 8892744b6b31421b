#include "app/app_shell.h"

#include <chrono>
#include <thread>

#include "common/messages.h"
#include "common/settings.h"

namespace app {
namespace {

// The language value is read into 20 bytes: at most 9 characters and the terminator.
constexpr size_t kLanguageChars = 9;

}  // namespace

std::string HelpFileName(platform::Registry& registry) {
  std::optional<std::string> language = common::ProductKey(registry).TryReadText("language");
  if (language && language->size() > kLanguageChars) language->resize(kLanguageChars);
  if (language && !language->empty() && *language != "en") return "tallyband_loc.htm";
  return "tallyband.htm";
}

void ShowHelp(platform::Processes& processes, platform::Registry& registry,
              std::string_view topic) {
  const std::string command = "file:" + HelpFileName(registry) + "#" + std::string(topic);
  (void)processes.Start("PegHelp.exe", command);
}

bool AnotherCopyIsInFront(platform::WindowSystem& ws, platform::NamedMutexes& mutexes,
                          std::string_view program_phone_path,
                          std::unique_ptr<platform::NamedMutex>* mutex, int wait_ms_between_looks) {
  auto created = mutexes.Create(platform::SingleInstanceMutexName(program_phone_path),
                                /*initially_owned=*/false);
  if (!created.ok()) return false;  // without the mutex the rule cannot hold; start anyway
  *mutex = std::move(created).value();
  if (!(*mutex)->existed()) return false;
  for (int look = 0; look < 3; ++look) {
    const platform::Hwnd other = ws.FindWindow("", kProductName);
    if (other != platform::kNoWindow) {
      // The owner comes to the front with the windows it owns (the sheet and its dialogs).
      ws.SetForegroundWindow(other);
      for (platform::Hwnd h : ws.TopLevelWindows()) {
        if (ws.GetWindow(h, platform::GW_OWNER) == other) ws.SetForegroundWindow(h);
      }
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms_between_looks));
  }
  return false;
}

}  // namespace app
