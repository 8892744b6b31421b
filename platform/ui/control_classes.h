// The framework's window classes: their names (the platform's, since programs create some of
// them by name and the dialog styling looks at them) and how each makes its object.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace ui {

class Ui;
class Window;

inline constexpr char kDialogClass[] = "Dialog";
inline constexpr char kMessageBoxClass[] = "MessageBox";
inline constexpr char kStaticClass[] = "static";
inline constexpr char kButtonClass[] = "Button";
inline constexpr char kEditClass[] = "Edit";
inline constexpr char kComboBoxClass[] = "combobox";
inline constexpr char kDropListClass[] = "ComboLBox";
inline constexpr char kTrackbarClass[] = "msctls_trackbar32";
inline constexpr char kUpDownClass[] = "msctls_updown32";
inline constexpr char kDatePickerClass[] = "SysDateTimePick32";
inline constexpr char kMonthCalendarClass[] = "SysMonthCal32";
inline constexpr char kTabClass[] = "SysTabControl32";
inline constexpr char kScrollBarClass[] = "ScrollBar";
inline constexpr char kWaitCursorClass[] = "WaitCursor";
inline constexpr char kMenuBarClass[] = "menu_worker";
inline constexpr char kMenuPopupClass[] = "MenuPopup";
inline constexpr char kTitleOkClass[] = "TitleOk";
inline constexpr char kHtmlViewClass[] = "DISPLAYCLASS";
inline constexpr char kRichInkClass[] = "RichInk";
inline constexpr char kInputPanelClass[] = "SipWndClass";
inline constexpr char kSipPrefClass[] = "SIPPREF";

struct ControlClass {
  const char* name;
  // Makes the object for a window created by class name; empty: the creator passes one.
  std::function<Window*(Ui&)> make;
};

// Every class the framework registers.
const std::vector<ControlClass>& ControlClasses();
bool IsFrameworkClass(std::string_view name);
// The registered spelling of a class named in a template (any letter case); empty if unknown.
std::string_view CanonicalClassName(std::string_view name);

}  // namespace ui
