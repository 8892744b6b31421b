/*
 * Runs the Profiles dialog and, from its buttons, the Rename profiles and Clear Profile dialogs,
 * all working directly on the five profiles' registry keys. On OK, the Profiles dialog writes the
 * auto-profile flag and the active profile, with one service notification before the write and one
 * after it. Rename writes all five names on OK. Clear Profile deletes a non-active profile's
 * history file on the host after a confirmation. Each dialog draws its own translated title strip
 * and sends help to its own topic.
 */
#include "app/options/profile_dialogs.h"

#include <unistd.h>

#include <mutex>

#include "app/options/option_templates.h"
#include "common/messages.h"
#include "common/settings.h"
#include "devicesupport/dialog_styling.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"

namespace options {
namespace {

constexpr int kTitleStripHeight = 22;
// Longest profile name the rename edits accept.
constexpr int kMaxNameChars = 20;

// Profile numbers are 1-based here; an unnamed profile gets the translated "Unnamed".
std::string ProfileName(const OptionsContext& context, int profile) {
  return common::ProfileKey(context.registry, profile)
      .ReadText("name", context.app.Translate("Unnamed"));
}

void PaintStrip(ui::Dialog& dialog, appui::AppUi& app, gfx::DeviceContext& dc,
                std::string_view title, int scroll) {
  // The title is translated here and offset by the negated scroll, so callers pass English text
  // and their scroll offset or 0.
  devicesupport::DrawTitleStrip(
      dc, app.Translate(title), kTitleStripHeight, -scroll,
      {dialog.ui().dpi(), dialog.ClientRect().width(), ui::colors::kWindow});
}

// Places controls first+1 .. first+count-1 each one step below the one before, the step being
// the control's height plus `gap` pixels.
void Stack(ui::Dialog& dialog, int first, int count, int gap) {
  for (int i = 1; i < count; ++i) {
    ui::Control* prev = dialog.GetDlgItem(first + i - 1);
    ui::Control* c = dialog.GetDlgItem(first + i);
    if (prev == nullptr || c == nullptr) continue;
    const platform::Rect p = prev->RectInParent();
    const platform::Rect r = c->RectInParent();
    // A control following one at top 10 with height 20 and gap 2 goes to top 32.
    const int top = p.top + p.height() + gap;
    c->Move({r.left, top, r.right, top + r.height()});
  }
}

bool HandleHelp(const OptionsContext& context, uint32_t msg, std::string_view topic) {
  // Every WM_HELP is consumed, with or without a help viewer, so the caller answers it with 1.
  if (msg != ui::WM_HELP) return false;
  if (context.show_help) context.show_help(topic);
  return true;
}

}  // namespace

bool AutoProfileAvailable(platform::Registry& registry) {
  // The result is computed once per registry object and kept in statics behind a mutex; a
  // different registry address computes it again.
  static std::mutex mutex;
  static platform::Registry* cached_for = nullptr;
  static bool available = true;
  std::lock_guard<std::mutex> lock(mutex);
  if (cached_for != &registry) {
    auto v = registry.GetValue(platform::RegRoot::kLocalMachine, "Comm\\Cellular\\Ril", "Packet");
    // Unavailable only when Packet exists as a DWORD equal to 1; a missing or differently typed
    // value leaves the feature available.
    available = !(v.ok() && v->type == platform::RegType::kDword && v->dword == 1);
    cached_for = &registry;
  }
  return available;
}

// --- Profiles ---

CProfilesDialog::CProfilesDialog(const OptionsContext& context)
    : appui::CMyDialog(context.app, ProfilesTemplate(), /*scrollable=*/false,
                       /*wants_input_panel=*/true),
      context_(context) {}

bool CProfilesDialog::OnInitDialog() {
  // The stored profile number 1..5 becomes radio index 0..4; the active index is also kept for
  // Clear Profile.
  active_index_ = common::ActiveProfile(context_.registry) - 1;
  selected_ = active_index_;
  auto_profile_ = common::ProductKey(context_.registry).ReadDword("autoprofile", 0) != 0;
  if (!AutoProfileAvailable(context_.registry)) {
    // Only the control is disabled; auto_profile_ keeps the stored value.
    if (ui::Control* c = GetDlgItem(kAutoProfile)) c->Enable(false);
  }
  // The five radios are stacked 1 scaled pixel apart before the base initialisation.
  Stack(*this, kProfileRadio, 5, ui().ScaleY(1));
  appui::CMyDialog::OnInitDialog();
  SetLabels();
  ui().SetInputPanel(false);  // nothing to type here, whatever the last dialog left up
  return true;
}

void CProfilesDialog::SetLabels() {
  for (int n = 1; n <= 5; ++n) {
    if (ui::Control* c = GetDlgItem(kProfileRadio + n - 1)) {
      // Each radio reads "Profile:" plus the stored name, so the labels pick up a rename when this
      // runs again.
      c->SetText(app().Translate("Profile:") + " " + ProfileName(context_, n));
    }
  }
  // Pushes selected_ and auto_profile_ back into the controls after the relabel.
  UpdateData(false);
}

void CProfilesDialog::DoDataExchange(ui::DataExchange& dx) {
  dx.Radio(kProfileRadio, selected_);
  dx.Check(kAutoProfile, auto_profile_);
}

bool CProfilesDialog::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  if (id == kRenameProfiles && code == ui::BN_CLICKED) {
    // Reading the controls first keeps the user's unsaved choices, because SetLabels after a
    // rename pushes selected_ and auto_profile_ back into them.
    UpdateData(true);
    CRenameProfilesDialog rename(context_);
    if (rename.DoModal(hwnd()) == ui::IDOK) SetLabels();
    return true;
  }
  if (id == kClearProfileData && code == ui::BN_CLICKED) {
    UpdateData(true);
    // Clear Profile gets the active index, not the selected radio, so it refuses the profile that
    // is active in the registry.
    CClearProfileDialog clear(context_, active_index_);
    clear.DoModal(hwnd());
    return true;
  }
  return appui::CMyDialog::OnCommand(id, code, from);
}

void CProfilesDialog::OnOK() {
  if (!UpdateData(true)) return;
  common::SettingsKey base = common::ProductKey(context_.registry);
  base.WriteDword("autoprofile", auto_profile_ != 0 ? 1 : 0);
  // The service saves the old profile's hour before the switch and reloads after it; both are
  // sent on every OK, also when the profile stays the same.
  if (context_.notify_service) context_.notify_service(common::kProfileChangedBeforeMessage);
  // A selection outside 0..4 writes no active profile, but both notifications still go out.
  if (selected_ >= 0 && selected_ < 5) {
    base.WriteDword(common::kActiveProfileValue, static_cast<uint32_t>(selected_ + 1));
  }
  // Flushed before the after-notification, so the service, which reloads at that point, finds the
  // new values stored.
  base.Flush();
  if (context_.notify_service) context_.notify_service(common::kProfileChangedAfterMessage);
  EndDialog(ui::IDOK);
}

void CProfilesDialog::Paint(gfx::DeviceContext& dc) {
  appui::CMyDialog::Paint(dc);
  PaintStrip(*this, app(), dc, "Profiles", 0);
}

ui::LResult CProfilesDialog::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  if (HandleHelp(context_, msg, "profiles")) return 1;
  return appui::CMyDialog::WindowProc(msg, wparam, lparam);
}

// --- Rename profiles ---

CRenameProfilesDialog::CRenameProfilesDialog(const OptionsContext& context)
    : appui::CMyDialog(context.app, RenameProfilesTemplate(), /*scrollable=*/true,
                       /*wants_input_panel=*/true),
      context_(context) {
  for (int i = 0; i < 5; ++i) RaiseInputPanelFor(kNameEdit + i);
}

bool CRenameProfilesDialog::OnInitDialog() {
  for (int n = 1; n <= 5; ++n) names_[n - 1] = ProfileName(context_, n);
  Stack(*this, kNameEdit, 5, ui().ScaleY(1));
  appui::CMyDialog::OnInitDialog();
  return true;
}

void CRenameProfilesDialog::DoDataExchange(ui::DataExchange& dx) {
  // Each edit is limited by the exchange to kMaxNameChars characters.
  for (int i = 0; i < 5; ++i) dx.Text(kNameEdit + i, names_[i], kMaxNameChars);
}

void CRenameProfilesDialog::OnOK() {
  if (!UpdateData(true)) return;
  // All five names are written, changed or not.
  for (int n = 1; n <= 5; ++n) {
    common::ProfileKey(context_.registry, n).WriteText("name", names_[n - 1]);
  }
  // The input panel is hidden on both OK and Cancel before the dialog ends.
  ui().SetInputPanel(false);
  EndDialog(ui::IDOK);
}

void CRenameProfilesDialog::OnCancel() {
  ui().SetInputPanel(false);
  appui::CMyDialog::OnCancel();
}

void CRenameProfilesDialog::Paint(gfx::DeviceContext& dc) {
  appui::CMyDialog::Paint(dc);
  PaintStrip(*this, app(), dc, "Rename profiles", scroll_offset());
}

ui::LResult CRenameProfilesDialog::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  if (HandleHelp(context_, msg, "rename_profiles")) return 1;
  return appui::CMyDialog::WindowProc(msg, wparam, lparam);
}

// --- Clear Profile ---

CClearProfileDialog::CClearProfileDialog(const OptionsContext& context, int active_index)
    : appui::CMyDialog(context.app, ClearProfileTemplate(), /*scrollable=*/false,
                       /*wants_input_panel=*/true),
      context_(context),
      active_index_(active_index) {}

bool CClearProfileDialog::OnInitDialog() {
  appui::CMyDialog::OnInitDialog();
  if (auto* list = Item<ui::ComboBox>(kClearList)) {
    // Items are appended in profile order, so list index i is profile i + 1.
    for (int n = 1; n <= 5; ++n) list->InsertString(-1, ProfileName(context_, n));
    // Nothing is selected at first; the following read sets the clear button's enabling from that.
    list->SetSelection(-1);
  }
  UpdateData(true);
  ui().SetInputPanel(false);
  return true;
}

void CClearProfileDialog::DoDataExchange(ui::DataExchange& dx) {
  dx.ComboIndex(kClearList, selected_);
  // The clear button is enabled only while a profile is selected.
  if (ui::Control* c = GetDlgItem(kClearProfileData)) c->Enable(selected_ >= 0);
}

bool CClearProfileDialog::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  if (id == kClearList && code == ui::CBN_SELCHANGE) {
    UpdateData(true);
    return true;
  }
  if (id == kClearProfileData && code == ui::BN_CLICKED) {
    ClearSelected();
    return true;
  }
  return appui::CMyDialog::OnCommand(id, code, from);
}

void CClearProfileDialog::ClearSelected() {
  UpdateData(true);
  if (selected_ < 0) return;
  const std::string caption = app().Translate("Clear Profile");
  // selected_ and active_index_ are both 0-based list positions.
  if (selected_ == active_index_) {
    ui::MessageBox(ui(), hwnd(),
                   app().Translate("Cannot clear profile that is currently active. Activate "
                                   "another profile before clearing this one."),
                   caption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }
  if (ui::MessageBox(ui(), hwnd(),
                     app().Translate("It will erase all traffic history data for this profile. "
                                     "Do you want to continue?"),
                     caption, ui::MB_YESNO) != ui::IDYES) {
    return;
  }
  // Only the history file named by the profile's filename value is deleted; the registry keys and
  // the name stay.
  const std::optional<std::string> file =
      common::ProfileKey(context_.registry, selected_ + 1).TryReadText("filename");
  // Nothing is deleted without a stored non-empty file name or without a path converter.
  if (!file || file->empty() || !context_.phone_path_to_host) return;
  const std::string host = context_.phone_path_to_host(*file);
  // An empty host path deletes nothing; the dialog stays open after a clear.
  if (!host.empty()) (void)unlink(host.c_str());  // a missing file is not reported
}

void CClearProfileDialog::Paint(gfx::DeviceContext& dc) {
  appui::CMyDialog::Paint(dc);
  PaintStrip(*this, app(), dc, "Clear Profile", 0);
}

ui::LResult CClearProfileDialog::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  if (HandleHelp(context_, msg, "clear_profile")) return 1;
  return appui::CMyDialog::WindowProc(msg, wparam, lparam);
}

}  // namespace options
