// A dialog made from a template: its controls in tab order, modal (a nested message loop until
// EndDialog) or modeless, keyboard navigation, OK and Cancel, data exchange with validation, and
// the automation requests that devicectl and tests send to it.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/controls/scroll_bar.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/modal_window.h"

namespace ui {

class DataExchange;

// Template style: a top-level dialog of the template's own size, centred (message boxes).
inline constexpr uint32_t DS_CENTER = 0x0800;

class Dialog : public ModalWindow {
 public:
  // The template must outlive the dialog's window.
  Dialog(Ui& ui, const DialogTemplate& tmpl);
  ~Dialog() override;

  // Creates the window and its controls and runs OnInitDialog; the dialog stays until
  // EndDialog (modeless). A top-level dialog fills the work area; a child (a property page) gets
  // `child_rect` in its parent. False when the window cannot be made.
  bool Create(Hwnd parent, bool child = false, platform::Rect child_rect = {});

  const DialogTemplate& dialog_template() const { return tmpl_; }
  Control* GetDlgItem(int id) const;
  template <typename T>
  T* Item(int id) const {
    return dynamic_cast<T*>(GetDlgItem(id));
  }
  // The controls in tab order (template order, then those added later).
  const std::vector<Hwnd>& controls() const { return controls_; }
  std::vector<Hwnd> ChildOrder() const override { return controls_; }
  // Adds a control made by the program (not in the template) to the tab order.
  void AdoptControl(Hwnd hwnd, int id);

  // Moves data between the members and the controls (save = controls to members) through
  // DoDataExchange. On a failed check the message box is shown, the offending control gets the
  // focus and false is returned.
  bool UpdateData(bool save = true);
  // Whether the last UpdateData failed (pages use it to stay open).
  bool exchange_failed() const { return exchange_failed_; }

  // Focus: the control to start with, and moving through the tab stops.
  void GotoControl(Hwnd control);
  void NextTabStop(bool backwards);

  // --- Vertical scrolling (pages and dialogs whose style has WS_VSCROLL) ---
  // The bar along the right edge shows while the range is larger than the page; the position is
  // kept within the range. Moving the content is the owner's part (ScrollChildren).
  void SetScrollInfo(const ScrollInfo& info);
  ScrollInfo scroll_info() const;
  bool scroll_bar_shown() const;
  // Moves every child window but the scroll bar by dy pixels (positive: down).
  void ScrollChildren(int dy);

  // Dialog units to pixels with the dialog font.
  platform::Rect MapDialogRect(int x, int y, int cx, int cy) const;

  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;
  Dialog* AutomationDialog() override { return this; }
  platform::Status AutomationAction(std::string_view verb, std::string_view arg) override;

 protected:
  // The framework's hooks, as the phone's framework calls them.
  // After the controls exist: default moves the data into the controls; true puts the focus on
  // the first tab stop.
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // WM_COMMAND from a control or a menu; true when handled.
  virtual bool OnCommand(int id, uint16_t code, Hwnd from);
  // WM_NOTIFY; true when handled (the result in *result).
  virtual bool OnNotify(int id, NotifyHeader* header, LResult* result);
  virtual void DoDataExchange(DataExchange& dx) { (void)dx; }
  // Before the message box of a failed check: pages make themselves active here.
  virtual void OnExchangeFailed(Hwnd control) { (void)control; }
  void Paint(gfx::DeviceContext& dc) override;
  bool CreateForModal(Hwnd owner) override { return Create(owner); }

  // The area the content may use; the input panel shrinks it.
  platform::Rect VisibleClientRect();
  // A top-level dialog's place on the screen as it is now (the work area, less the menu bar
  // and the input panel; centred for DS_CENTER), and moving it there.
  platform::Rect ScreenPlace();
  void FitToScreen();

 private:
  friend class PropertySheet;
  friend class PropertyPage;
  bool CreateControls();
  void PlaceScrollBar();

  const DialogTemplate& tmpl_;
  std::vector<Hwnd> controls_;
  bool exchange_failed_ = false;
  ScrollBar* scroll_bar_ = nullptr;  // owned by its window
};

}  // namespace ui
