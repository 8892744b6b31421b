// The menu bar across the bottom of the screen, as the phone shows it under a sheet or a dialog:
// drop-down buttons that open a menu above the bar, and text buttons that give a command at
// once. Commands go to the owner as WM_COMMAND (id, 0). And the title bar's OK: a button at the
// right end of the taskbar that gives the active sheet or dialog IDOK.
#pragma once

#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/ui/control.h"

namespace ui {

struct MenuItem {
  std::string text;  // "&" markers are dropped and the text ends at a tab
  int command = 0;
  bool separator = false;
  bool enabled = true;
};

struct Menu {
  std::string text;
  std::vector<MenuItem> items;
};

// A menu item that is a separator line.
inline MenuItem MenuSeparator() { return MenuItem{{}, 0, true, true}; }

// The command id of a drop-down button: 0xF000 + the menu's index.
inline constexpr int kMenuButtonCommandBase = 0xF000;

class MenuPopup;

class MenuBar : public Control {
 public:
  using Control::Control;
  ~MenuBar() override;

  // Makes the bar for a top-level sheet or dialog (the owner gets its commands) and gives it to
  // the owner: it goes when the owner's window goes. Null when the window cannot be made.
  static MenuBar* Create(Ui& ui, Window& owner);

  // A drop-down button; returns its index among the buttons.
  int AddMenu(Menu menu);
  // A text button that sends `command` when tapped.
  int AddButton(std::string text, int command, bool enabled = true);
  int button_count() const { return static_cast<int>(buttons_.size()); }
  const std::string& button_text(int index) const { return buttons_.at(index).text; }
  void EnableButton(int index, bool enabled);
  gfx::Rect ButtonRect(int index) const;

  // Opens the drop-down menu of a button (closing any other); -1 closes.
  void OpenMenu(int index);
  int open_menu() const { return open_; }
  const Menu* menu(int index) const;

  // Chooses as a tap would: "Tools/Options..." (a menu's item) or "Cancel" (a text button).
  // NotFound when the path names nothing; InvalidArgument when it names a disabled entry.
  platform::Status Choose(std::string_view path);
  // The item of the open menu at a row, as a tap on it.
  void ChooseItem(int menu_index, int item_index);

  bool WantsFocus() const override { return false; }
  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;

  // "&" removed, cut at the first tab.
  static std::string DisplayText(std::string_view text);

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenDown(platform::Point p) override;
  void OnPenUp(platform::Point p) override;

 private:
  struct ButtonEntry {
    std::string text;
    int command = 0;
    bool enabled = true;
    int menu = -1;  // index into menus_, or -1 for a text button
  };
  int ButtonAt(platform::Point p) const;
  bool OwnerTakesInput() const;
  void SendCommand(int command);

  Hwnd owner_ = 0;
  std::vector<ButtonEntry> buttons_;
  std::vector<Menu> menus_;
  int open_ = -1;
  int pressed_ = -1;
  MenuPopup* popup_ = nullptr;
  friend class MenuPopup;
};

// The title bar's OK at the right end of the taskbar (Ui::AddTitleOk makes it).
Hwnd CreateTitleOkWindow(Ui& ui);
gfx::Rect TitleOkRect(Ui& ui);

// The bar's colours and font, shared with the title bar's OK.
gfx::ColorRef BarColourAt(int y, int height);
std::shared_ptr<const gfx::Font> BarFont(Ui& ui);

}  // namespace ui
