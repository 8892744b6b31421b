// Opens the Options sheet or the Profiles dialog on a running device, as Tools -> Options... and
// Tools -> Profiles... do, for end-to-end tests and demonstrations:
//   options_driver [--device DIR] options [PAGE] | profiles
// Prints "ok" or "cancel" and exits 0, or 1 when it cannot run. After Options OK it tells the
// service "TallybandOptionsChanged"; after the Profiles dialog, whatever its end, too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/options/options_entry.h"
#include "appui/notify_service.h"
#include "common/messages.h"
#include "common/settings.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/locale/lazy_locale.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/linux/windows/linux_window_system.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: options_driver [--device DIR] options [PAGE] | profiles\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string device_flag, what;
  int page = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
      device_flag = argv[++i];
    } else if (what.empty()) {
      what = argv[i];
    } else {
      page = std::atoi(argv[i]);
    }
  }
  if (what != "options" && what != "profiles") return Usage();
  auto root = platform::linux_backend::DeviceRoot::Open(
      platform::linux_backend::DeviceRoot::Resolve(device_flag));
  if (!root.ok()) {
    std::fprintf(stderr, "options_driver: %s\n", root.status().ToString().c_str());
    return 1;
  }
  platform::linux_backend::LinuxWindowSystem ws(root.value()->dir());
  auto registry = platform::linux_backend::SqliteRegistry::Open(root.value()->RegistryPath());
  if (!registry.ok()) {
    std::fprintf(stderr, "options_driver: %s\n", registry.status().ToString().c_str());
    return 1;
  }
  platform::linux_backend::LazyLocale locale(
      platform::linux_backend::LocaleSettings::Of(root.value()->profile()));
  ui::Ui ui(ws, &locale);
  appui::AppUi app(ui, nullptr);
  options::OptionsContext context(app, *registry.value());
  context.currency_symbol = locale.CurrencySymbol();
  context.notify_service = [&](std::string_view name) { appui::NotifyService(ws, name); };
  platform::linux_backend::DeviceRoot* device = root.value().get();
  context.phone_path_to_host = [device](std::string_view phone) {
    auto host = device->HostPath(phone);
    return host.ok() ? host.value() : std::string();
  };
  bool ok = false;
  if (what == "options") {
    ok = options::RunOptionsSheet(context, page).ok;
    if (ok) appui::NotifyService(ws, common::kOptionsChangedMessage);
  } else {
    ok = options::RunProfilesDialog(context);
    appui::NotifyService(ws, common::kOptionsChangedMessage);
  }
  std::printf("%s\n", ok ? "ok" : "cancel");
  return 0;
}
