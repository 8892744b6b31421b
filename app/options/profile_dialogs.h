// The Profiles dialog (the active profile and the automatic change), and the Rename profiles
// and Clear Profile dialogs opened from it.
#pragma once

#include <array>
#include <string>

#include "app/options/options_entry.h"
#include "appui/app_pages.h"

namespace options {

// Whether the service may change the profile by itself: not when the radio layer's "Packet"
// value (HKLM "Comm\Cellular\Ril") is the DWORD 1. Read once per registry and kept.
bool AutoProfileAvailable(platform::Registry& registry);

class CProfilesDialog : public appui::CMyDialog {
 public:
  explicit CProfilesDialog(const OptionsContext& context);
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  void OnOK() override;
  void Paint(gfx::DeviceContext& dc) override;

 private:
  void SetLabels();

  const OptionsContext& context_;
  int selected_ = 0;
  int active_index_ = 0;
  int auto_profile_ = 0;
};

class CRenameProfilesDialog : public appui::CMyDialog {
 public:
  explicit CRenameProfilesDialog(const OptionsContext& context);
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;
  void Paint(gfx::DeviceContext& dc) override;

 private:
  const OptionsContext& context_;
  std::array<std::string, 5> names_;
};

class CClearProfileDialog : public appui::CMyDialog {
 public:
  // `active_index`: the active profile's index 0..4, which cannot be cleared.
  CClearProfileDialog(const OptionsContext& context, int active_index);
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  void Paint(gfx::DeviceContext& dc) override;

 private:
  void ClearSelected();

  const OptionsContext& context_;
  int active_index_;
  int selected_ = -1;
};

}  // namespace options
