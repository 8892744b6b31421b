// The About box of Tools -> About...: the program's icon, its version and build, the maker's
// notice and OK, in a small box centred on the screen. Help in the box opens the help file's
// contents.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "appui/app_pages.h"
#include "common/localization.h"
#include "platform/gfx/dc.h"
#include "platform/ui/dialog.h"

namespace app {

inline constexpr int kAboutVersion[] = {2, 5, 1};
inline constexpr int kAboutBuild = 253;
inline constexpr const char* kAboutNotice = "Copyright Quorlane. All rights reserved.";
inline constexpr const char* kAboutHelpTopic = "Main_Contents";

// "Version 2.5.1, Build 253" in the user's language. A translation whose conversions differ
// from the English format's is not used as a format; the English one is.
std::string AboutVersionLine(const common::LocalizationTable& table);

namespace about_detail {
// The box's template, laid out for the screen's dialog units before the dialog refers to it:
// the icon's room at the top left, the two lines beside it (as tall as their wrapped text) and
// OK centred below.
struct AboutTemplate {
  AboutTemplate(ui::Ui& ui, const std::string& version_line, const std::string& notice);
  ui::DialogTemplate tmpl;
};
}  // namespace about_detail

class AboutBox : private about_detail::AboutTemplate, public ui::Dialog {
 public:
  enum Id { kIdVersion = 101, kIdNotice = 102 };
  // `version_line` as AboutVersionLine gives it; the notice is translated here.
  AboutBox(appui::AppUi& app, const std::string& version_line,
           std::function<void(std::string_view topic)> show_help);

  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  void Paint(gfx::DeviceContext& dc) override;

 private:
  std::function<void(std::string_view)> show_help_;
  std::optional<gfx::Icon> icon_;
};

}  // namespace app
