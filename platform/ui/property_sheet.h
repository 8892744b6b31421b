// Property sheets: pages above a tab strip at the bottom, each page created when it is first
// shown. Activation, OK and Cancel go through the pages' OnSetActive, OnKillActive, OnApply
// (OnOK) and OnCancel; a page whose data does not pass its checks keeps the sheet open on itself.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace ui {

class PropertySheet;
class TabControl;

class PropertyPage : public Dialog {
 public:
  // `caption` is the tab's text (the template's title when empty).
  PropertyPage(Ui& ui, const DialogTemplate& tmpl, std::string caption = {});

  const std::string& caption() const { return caption_; }
  void set_caption(std::string caption) { caption_ = std::move(caption); }
  PropertySheet* sheet() const { return sheet_; }

  // The page becomes the shown one; the default does nothing more.
  virtual bool OnSetActive() { return true; }
  // The page is about to be left (another tab, OK): false keeps it. The default moves the
  // controls into the data, with its checks.
  virtual bool OnKillActive() { return UpdateData(true); }
  // OK on the sheet, for every page that was created: the default calls OnOK and fails when a
  // data exchange in it failed.
  virtual bool OnApply();
  void OnOK() override {}
  void OnCancel() override {}

  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;

 protected:
  void OnExchangeFailed(Hwnd control) override;

 private:
  friend class PropertySheet;
  std::string caption_;
  PropertySheet* sheet_ = nullptr;
};

class PropertySheet : public ModalWindow {
 public:
  PropertySheet(Ui& ui, std::string caption, int initial_page = 0);
  ~PropertySheet() override;

  // The pages must outlive the sheet's window; they are shown in the order added.
  void AddPage(PropertyPage* page);
  int page_count() const { return static_cast<int>(pages_.size()); }
  PropertyPage* page(int index) const { return pages_.at(index); }
  int active_index() const { return active_; }
  PropertyPage* active_page() const { return active_ >= 0 ? pages_[active_] : nullptr; }
  void set_initial_page(int index) { initial_ = index; }
  TabControl* tab_control() const { return tabs_; }

  // Modeless: the window, the tabs and the initial page.
  bool Create(Hwnd owner);
  // DoModal returns IDOK, IDCANCEL, or -1.

  // Shows a page as a tap on its tab would: the current page may refuse to be left.
  bool SetActivePage(int index);
  // OK (the title bar's OK) and Cancel, as the user gives them.
  void PressOk();
  void PressCancel();

  // Where pages go, in the sheet's client coordinates (above the tabs; the input panel
  // shortens it).
  platform::Rect PageRect();

  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;
  Dialog* AutomationDialog() override { return active_page(); }
  platform::Status AutomationAction(std::string_view verb, std::string_view arg) override;

 protected:
  // After the window, tabs and first page exist.
  virtual bool OnInitDialog() { return true; }
  // Commands to the sheet (menu bar, buttons); true when handled.
  virtual bool OnCommand(int id, uint16_t code, Hwnd from);
  bool CreateForModal(Hwnd owner) override { return Create(owner); }
  // The pages go with the sheet.
  void DestroyAfterModal() override;

 private:
  friend class PropertyPage;
  bool ShowPage(int index);  // without asking the current page
  void Layout();
  int IndexOf(const PropertyPage* page) const;

  std::string caption_;
  std::vector<PropertyPage*> pages_;
  TabControl* tabs_ = nullptr;
  int initial_ = 0;
  int active_ = -1;
};

}  // namespace ui
