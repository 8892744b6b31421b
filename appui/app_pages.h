// The base classes every page and dialog of the main application derives from, so that they
// all behave alike on the phone's screen: each text goes through the localization table (window
// texts and combo box items), the controls get the dialog styling (Tahoma fonts, compact
// heights, even top edges), the input panel rises for chosen edits, and pages whose controls do
// not fit scroll vertically.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/localization.h"
#include "devicesupport/dialog_styling.h"
#include "platform/ui/property_sheet.h"

namespace appui {

// What the pages and dialogs of one program share: the framework, the translation table loaded
// at start (may be null: every text stays English) and the dialog fonts.
class AppUi {
 public:
  AppUi(ui::Ui& ui, const common::LocalizationTable* table)
      : ui_(ui), table_(table), fonts_(ui.dpi()) {}

  ui::Ui& ui() { return ui_; }
  devicesupport::DialogFonts& fonts() { return fonts_; }

  // The translation of a text: the table's entry for exactly this text when there is one and it
  // is not empty, else the text itself.
  std::string Translate(std::string_view text) const;

  // Translates the window text of `dialog` and of each of its direct children, and the items of
  // its combo boxes (an item keeps its index and its data; the selection is the page's to set).
  void TranslateDialog(ui::Window& dialog) const;
  // The dialog styling applied to each direct child, in child order: its font, its height
  // limit, and an even top edge on the screen for check boxes, radio buttons and group boxes.
  void ApplyStyling(ui::Window& dialog);

 private:
  ui::Ui& ui_;
  const common::LocalizationTable* table_;
  devicesupport::DialogFonts fonts_;
};

// A property sheet that ignores the input method's setting change (the sheet would lay itself
// out again for nothing); every other message goes on.
class CMyPropertySheet : public ui::PropertySheet {
 public:
  CMyPropertySheet(AppUi& app, std::string caption, int initial_page = 0)
      : ui::PropertySheet(app.ui(), std::move(caption), initial_page), app_(app) {}
  AppUi& app() { return app_; }
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 private:
  AppUi& app_;
};

// A page whose tab caption and texts are translated; OnInitDialog translates and styles the
// controls, then moves the data into them.
class CLocalizedPropertyPage : public ui::PropertyPage {
 public:
  // `caption`: the English tab caption (translated); empty takes the template's title.
  CLocalizedPropertyPage(AppUi& app, const ui::DialogTemplate& tmpl, std::string_view caption);
  AppUi& app() { return app_; }

 protected:
  bool OnInitDialog() override;

 private:
  AppUi& app_;
};

// Vertical scrolling of a page or dialog whose controls reach below its bottom edge: the range
// covers the lowest control plus ScaleY(4), the focused control is kept in view, line steps are
// ScaleY(8), page steps a page.
class PageScroller {
 public:
  // `edits_only`: only edit controls count for the lowest edge (plain dialogs).
  PageScroller(ui::Dialog& dialog, bool edits_only) : dialog_(dialog), edits_only_(edits_only) {}
  int offset() const { return offset_; }
  void set_offset(int offset) { offset_ = offset; }
  // Works out the range from where the controls are now; returns the position to show.
  int ComputeRange();
  // WM_VSCROLL: the new position for a scroll code (not yet kept in the range); none when the
  // code moves nothing.
  std::optional<int> PositionFor(int code, int track_pos) const;
  // WM_VSCROLL handled: scrolls to where the code says.
  void OnScroll(ui::WParam wparam);
  // Moves the content so that `pos` is at the top.
  void ScrollTo(int pos);

 private:
  ui::Dialog& dialog_;
  bool edits_only_;
  int offset_ = 0;
};

// The base of every page of the main application: translated texts and styling, optional
// scrolling, optional control of the input panel.
class CMyPropertyPage : public CLocalizedPropertyPage {
 public:
  CMyPropertyPage(AppUi& app, const ui::DialogTemplate& tmpl, std::string_view caption,
                  bool scrollable, bool wants_input_panel);
  bool scrollable() const { return scrollable_; }
  int scroll_offset() const { return scroller_.offset(); }
  // The edits whose focus raises the input panel (and whose leaving lowers it).
  void RaiseInputPanelFor(int edit_id) { sip_edits_.insert(edit_id); }

  bool OnSetActive() override;
  bool OnKillActive() override;
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  // Recomputes the range and shows the position it gives.
  void UpdateScrollRange();

 private:
  bool scrollable_;
  bool wants_input_panel_;
  std::set<int> sip_edits_;
  PageScroller scroller_{*this, false};
};

// Plain dialogs (profiles, renaming, clearing) with the pages' behaviour: translated texts and
// styling, optional scrolling (by their edits) and input panel.
class CMyDialog : public ui::Dialog {
 public:
  CMyDialog(AppUi& app, const ui::DialogTemplate& tmpl, bool scrollable, bool wants_input_panel);
  AppUi& app() { return app_; }
  int scroll_offset() const { return scroller_.offset(); }
  void RaiseInputPanelFor(int edit_id) { sip_edits_.insert(edit_id); }
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  void UpdateScrollRange();

 private:
  AppUi& app_;
  bool scrollable_;
  bool wants_input_panel_;
  std::set<int> sip_edits_;
  PageScroller scroller_{*this, true};
};

}  // namespace appui
