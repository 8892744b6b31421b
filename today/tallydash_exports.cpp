// The entry points of Tallydash as the Today screen calls them. All state is the one
// TodayPlugin of the process, made when the shell attaches the library.
#include <memory>

#include "platform/core/library.h"
#include "today/today_item.h"

namespace {

std::unique_ptr<today::TodayPlugin> g_plugin;

}  // namespace

TB_EXPORT int32_t tb_plugin_attach(const ui::PluginPlatform* platform) {
  if (platform == nullptr) return 0;
  if (!g_plugin) g_plugin = std::make_unique<today::TodayPlugin>(*platform);
  return 1;
}

TB_EXPORT void tb_plugin_detach() { g_plugin.reset(); }

TB_EXPORT platform::Hwnd InitializeCustomItem(ui::TodayListItem* item, platform::Hwnd parent) {
  if (!g_plugin) return platform::kNoWindow;
  return g_plugin->CreateItem(item, parent, false);
}
TB_EXPORT_ORDINAL(240, InitializeCustomItem)

// Ordinal 242 has no name: the same item for a host that draws over it.
TB_EXPORT platform::Hwnd tb_ordinal_242(void*, ui::TodayListItem* item, platform::Hwnd parent) {
  if (!g_plugin) return platform::kNoWindow;
  return g_plugin->CreateItem(item, parent, true);
}

TB_EXPORT int32_t CustomItemOptionsDlgProc(platform::Hwnd dialog, uint32_t msg,
                                           platform::WParam wparam, platform::LParam lparam) {
  if (!g_plugin) return 0;
  return g_plugin->OptionsDialogProc(dialog, msg, wparam, lparam);
}
TB_EXPORT_ORDINAL(241, CustomItemOptionsDlgProc)

// A new icon on each call; the caller deletes it.
TB_EXPORT gfx::Icon* GetTabIcon() {
  if (!g_plugin) return nullptr;
  return g_plugin->TabIcon().release();
}
