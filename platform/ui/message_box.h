// Message boxes: a text with an icon and OK, OK/Cancel, Yes/No or Yes/No/Cancel buttons, modal
// over its owner. Ui::message_box_handler answers them instead when set.
#pragma once

#include <string_view>

#include "platform/ui/ui.h"

namespace ui {

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;

// The box's title when the caller gives none. The box's window is of the class "MessageBox"
// (control_classes.h), so the device's tools find it among the other windows.
inline constexpr char kMessageBoxTitleDefault[] = "Error";

// Shows the box and returns the id of the button chosen (IDOK, IDCANCEL, IDYES, IDNO); closing
// it without a button gives IDCANCEL (IDNO for Yes/No).
int MessageBox(Ui& ui, Hwnd owner, std::string_view text, std::string_view caption, unsigned flags);

}  // namespace ui
