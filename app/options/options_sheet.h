// The Options sheet: seven pages that edit the active profile's tariff, connection and warnings
// and the icon and pop-up settings, each saved by its own page on OK (a page never shown saves
// nothing), and the page base that draws the "Options for Profile:" strip.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/options/options_entry.h"
#include "appui/app_pages.h"
#include "common/tariff.h"

namespace options {

class COptionsSheet;

// The "for:" list (price unit) and the "Data block size:" list: list position <-> stored code.
inline constexpr std::array<int, 9> kUnitByPosition = {0, 4, 1, 7, 5, 6, 2, 3, 8};
inline constexpr std::array<int, 13> kBlockByPosition = {0, 12, 1, 11, 2, 8, 4, 9, 10, 5, 6, 3, 7};
// The position of a code, or 0 (the first item) when the list has no such code.
int UnitPosition(int unit);
int BlockPosition(int block);

// Replaces the first "%s" of a (translated) format with `arg`; a format without one is kept.
std::string FormatOne(std::string_view format, std::string_view arg);

// The base of the seven pages: the title strip with the profile's name, moving with the scroll.
class COptionsPage : public appui::CMyPropertyPage {
 public:
  COptionsPage(COptionsSheet& sheet, const ui::DialogTemplate& tmpl, std::string_view caption,
               bool scrollable);
  COptionsSheet& options() { return sheet_; }
  const OptionsContext& context();
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void EnableItem(int id, bool enable);
  void ShowItem(int id, bool show);
  int MessageBox(std::string_view english_text, unsigned flags);

 private:
  COptionsSheet& sheet_;
};

class COptionsSheet : public appui::CMyPropertySheet {
 public:
  // Loads the active profile's tariff settings and name (before any page exists).
  COptionsSheet(const OptionsContext& context, int initial_page);
  ~COptionsSheet() override;

  const OptionsContext& context() const { return context_; }
  platform::Registry& registry() const { return context_.registry; }

  // The working state the pages share.
  common::Tariff tariff;
  int current_tariff_id = 0;
  int payment_day = 1;
  std::string profile_name;

  // Loads catalogue entry `id` into the working tariff (defaults when missing or unreadable).
  void LoadCatalogueEntry(int id);
  // Writes "currenttariffid", "paymentday" and "currenttariff" to the active profile's key.
  void SaveTariffSettings();
  // The two tariff pages, when they were created (for moving data on both).
  COptionsPage* tariff_page() const;
  COptionsPage* details_page() const;
  COptionsPage* options_page(int index) const { return pages_.at(index).get(); }

  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;

 private:
  void LoadTariffSettings();

  const OptionsContext& context_;
  std::array<std::unique_ptr<COptionsPage>, 7> pages_;
};

// The help topics of the pages, by index.
const char* OptionsHelpTopic(int page_index);

}  // namespace options
