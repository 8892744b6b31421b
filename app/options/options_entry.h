// What the main application calls to show the Options sheet and the Profiles dialog: each runs
// modally over an owner window on the calling (user-interface) thread and returns when the user
// closed it. Everything they need from the program is passed in one OptionsContext.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "appui/app_pages.h"
#include "common/tariff.h"
#include "common/tariff_catalogue.h"
#include "platform/core/registry.h"

namespace options {

// The program's facilities the sheets use. References must outlive the call they are passed to.
struct OptionsContext {
  OptionsContext(appui::AppUi& app_ui, platform::Registry& settings)
      : app(app_ui), registry(settings) {}

  appui::AppUi& app;             // the framework, the translation table, the dialog fonts
  platform::Registry& registry;  // the device's registry (settings of every profile)
  platform::Hwnd owner = 0;      // the window the sheet or dialog is modal over (may be 0)
  std::string currency_symbol;   // the main application's currency symbol, for the labels
  // NotifyService: sends the registered message of this name to the running service (a
  // SendMessage, so the service has acted on it when it returns); nothing when no service runs.
  // Empty: nothing is sent.
  std::function<void(std::string_view message_name)> notify_service;
  // ShowHelp: opens the help viewer at a topic. Empty: help does nothing.
  std::function<void(std::string_view topic)> show_help;
  // Turns a phone path ("\Tallyband.dat") into the host file to delete when a profile's history
  // is cleared. Empty: Clear Profile deletes nothing.
  std::function<std::string(std::string_view phone_path)> phone_path_to_host;
  // How the Tariff page's "Update" fetches the catalogue; null uses HTTP (libcurl).
  common::CatalogueFetcher* fetcher = nullptr;
};

// What the Options sheet ended with. After OK, `tariff` and `payment_day` are the active
// profile's (already stored); the caller repaints, rebuilds its chart and tells the service
// "TallybandOptionsChanged" (the sheet does not).
struct OptionsResult {
  bool ok = false;
  common::Tariff tariff;
  int payment_day = 1;
};

// Tools -> Options...: the Options sheet with its seven pages, opened on `initial_page` (0..6).
OptionsResult RunOptionsSheet(const OptionsContext& context, int initial_page = 0);

// Tools -> Profiles...: the Profiles dialog (with Rename profiles and Clear Profile behind its
// buttons). Returns true when it ended with OK. It tells the service around its own write of the
// active profile; afterwards, whatever the result, the caller reloads the active profile's tariff
// and payment day and tells the service "TallybandOptionsChanged".
bool RunProfilesDialog(const OptionsContext& context);

}  // namespace options
