/*
 * Asks for a file name in a fixed phone folder and turns it into a phone path and a host path.
 * OnOK trims, checks and completes the name, maps it to the host through the device root and asks
 * before replacing an existing file. The two paths are set, and the dialog ends with IDOK, only
 * when every step passes.
 */
#include "app/save_file_dialog.h"

#include <sys/stat.h>

#include "devicesupport/dialog_styling.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"

namespace app {
namespace {

// Every chosen file is in this phone folder; the template shows it as fixed text.
constexpr const char* kFolder = "\\My Documents\\";

const ui::DialogTemplate& Template() {
  using ui::kButtonClass, ui::kEditClass, ui::kStaticClass;
  static const ui::DialogTemplate kTemplate = {
      900,
      "Save As",
      180,
      90,
      0,
      {
          {-1, kStaticClass, "Name:", ui::SS_LEFT, 4, 24, 38, 10},
          {SaveFileDialog::kIdName, kEditClass, "", platform::WS_TABSTOP, 44, 22, 130, 12},
          {-1, kStaticClass, "Folder:", ui::SS_LEFT, 4, 40, 38, 10},
          {-1, kStaticClass, "My Documents", ui::SS_LEFT, 44, 40, 130, 10},
          {-1, kStaticClass, "Type:", ui::SS_LEFT, 4, 54, 38, 10},
          {SaveFileDialog::kIdType, kStaticClass, "Text Files (*.txt)", ui::SS_LEFT, 44, 54, 130,
           10},
          {ui::IDOK, kButtonClass, "OK", ui::BS_DEFPUSHBUTTON | platform::WS_TABSTOP, 40, 70, 60,
           14},
          {ui::IDCANCEL, kButtonClass, "Cancel", ui::BS_PUSHBUTTON | platform::WS_TABSTOP, 110, 70,
           60, 14},
      }};
  return kTemplate;
}

}  // namespace

SaveFileDialog::SaveFileDialog(appui::AppUi& app, platform::linux_backend::DeviceRoot& device,
                               std::string extension)
    : appui::CMyDialog(app, Template(), /*scrollable=*/false, /*wants_input_panel=*/true),
      device_(device),
      extension_(std::move(extension)) {
  RaiseInputPanelFor(kIdName);
}

bool SaveFileDialog::OnInitDialog() { return appui::CMyDialog::OnInitDialog(); }

// The title strip says what the form is for, as on the pages.
void SaveFileDialog::Paint(gfx::DeviceContext& dc) {
  appui::CMyDialog::Paint(dc);
  devicesupport::ScreenInfo screen;
  screen.dpi = ui().dpi();
  screen.width = ui().screen().width;
  devicesupport::DrawTitleStrip(dc, app().Translate("Save As"), 23, 0, screen);
}

// The name field takes at most 200 characters.
void SaveFileDialog::DoDataExchange(ui::DataExchange& dx) { dx.Text(kIdName, name, 200); }

void SaveFileDialog::OnOK() {
  if (!UpdateData(true)) return;
  std::string file = name;
  while (!file.empty() && file.back() == ' ') file.pop_back();
  if (file.empty() || file.find_first_of("\\/:*?\"<>|") != std::string::npos) {
    ui::MessageBox(ui(), hwnd(), app().Translate("The file name is not valid."),
                   app().Translate("Save As"), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }
  // The extension is added only when the name has no dot: "report" becomes "report.txt", while
  // "data.csv" stays as it is.
  if (file.find('.') == std::string::npos) file += "." + extension_;
  const std::string phone = kFolder + file;
  // The phone path is mapped to a file on the host; a failure shows its message and keeps the
  // dialog open.
  auto host = device_.HostPath(phone);
  if (!host.ok()) {
    ui::MessageBox(ui(), hwnd(), host.status().message(), app().Translate("Save As"),
                   ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }
  struct stat st;
  // An existing host file, found with stat, needs a Yes before it is replaced.
  if (::stat(host.value().c_str(), &st) == 0) {
    const std::string question = file + "\n" + app().Translate("already exists. Replace it?");
    if (ui::MessageBox(ui(), hwnd(), question, app().Translate("Save As"),
                       ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) {
      return;
    }
  }
  // Set only here, so after IDOK they name the checked file.
  phone_path_ = phone;
  host_path_ = host.value();
  EndDialog(ui::IDOK);
}

}  // namespace app
