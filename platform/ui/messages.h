// The framework's control messages, styles and notification codes, with the numbers the phone's
// platform gives them, so that a number sent by another program means the same here.
#pragma once

#include <cstdint>

#include "platform/core/window_messages.h"
#include "platform/core/window_system.h"

namespace ui {

using platform::WM_USER;

// Control ids of the standard commands.
inline constexpr int IDOK = 1;
// These ids come back from dialogs and message boxes as results. They also travel as the low word
// of WM_COMMAND.
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Generic messages.
inline constexpr uint32_t WM_SETREDRAW = 0x000B;
// The font messages use the platform's numbers, so a font set by another program's message is
// understood here.
inline constexpr uint32_t WM_SETFONT = 0x0030;
inline constexpr uint32_t WM_GETFONT = 0x0031;
inline constexpr uint32_t WM_HELP = 0x0053;

// Buttons.
inline constexpr uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr uint32_t BS_CHECKBOX = 0x2;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr uint32_t BS_RADIOBUTTON = 0x4;
inline constexpr uint32_t BS_GROUPBOX = 0x7;
inline constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
inline constexpr uint32_t BS_OWNERDRAW = 0xB;
// The low four bits pick the button kind; flags such as BS_BITMAP and BS_NOTIFY sit above them and
// combine with any kind.
inline constexpr uint32_t BS_TYPEMASK = 0xF;
inline constexpr uint32_t BS_BITMAP = 0x80;
inline constexpr uint32_t BS_NOTIFY = 0x4000;
inline constexpr uint32_t BM_GETCHECK = 0x00F0;
inline constexpr uint32_t BM_SETCHECK = 0x00F1;
inline constexpr uint32_t BM_CLICK = 0x00F5;
// A button click's notification code is 0, the same as a command from a key or a menu. Handlers
// that test for code == 0, like the property sheet's OK and Cancel, therefore accept both.
inline constexpr uint16_t BN_CLICKED = 0;
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

// Statics.
inline constexpr uint32_t SS_LEFT = 0x0;
inline constexpr uint32_t SS_CENTER = 0x1;
inline constexpr uint32_t SS_RIGHT = 0x2;
inline constexpr uint32_t SS_BITMAP = 0xE;
// This mask is five bits wide, so SS_BITMAP (0xE) falls inside it, while SS_NOTIFY lies above it.
inline constexpr uint32_t SS_TYPEMASK = 0x1F;
inline constexpr uint32_t SS_NOTIFY = 0x100;

// Edits.
inline constexpr uint32_t ES_CENTER = 0x1;
inline constexpr uint32_t ES_RIGHT = 0x2;
inline constexpr uint32_t ES_MULTILINE = 0x4;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x80;
inline constexpr uint32_t ES_READONLY = 0x800;
inline constexpr uint32_t ES_NUMBER = 0x2000;
inline constexpr uint32_t EM_SETSEL = 0x00B1;
inline constexpr uint32_t EM_LIMITTEXT = 0x00C5;
inline constexpr uint32_t EM_SETREADONLY = 0x00CF;
// Edit notifications arrive in the high word of WM_COMMAND, and the edit's id arrives in the low
// word.
inline constexpr uint16_t EN_SETFOCUS = 0x0100;
inline constexpr uint16_t EN_KILLFOCUS = 0x0200;
inline constexpr uint16_t EN_CHANGE = 0x0300;
inline constexpr uint16_t EN_MAXTEXT = 0x0501;

// Combo boxes.
inline constexpr uint32_t CBS_DROPDOWN = 0x2;
inline constexpr uint32_t CBS_DROPDOWNLIST = 0x3;
inline constexpr uint32_t CBS_SORT = 0x100;
inline constexpr uint32_t CB_GETCOUNT = 0x0146;
inline constexpr uint32_t CB_GETCURSEL = 0x0147;
inline constexpr uint32_t CB_SETCURSEL = 0x014E;
inline constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;
inline constexpr uint32_t CB_GETITEMDATA = 0x0150;
inline constexpr uint32_t CB_SETITEMDATA = 0x0151;
// The error value of the combo-box messages, such as CB_GETCURSEL.
inline constexpr int CB_ERR = -1;
inline constexpr uint16_t CBN_SELCHANGE = 1;
inline constexpr uint16_t CBN_SETFOCUS = 3;
inline constexpr uint16_t CBN_KILLFOCUS = 4;
inline constexpr uint16_t CBN_DROPDOWN = 7;
inline constexpr uint16_t CBN_CLOSEUP = 8;

// Trackbars.
inline constexpr uint32_t TBM_GETPOS = WM_USER;
inline constexpr uint32_t TBM_GETRANGEMIN = WM_USER + 1;
inline constexpr uint32_t TBM_GETRANGEMAX = WM_USER + 2;
inline constexpr uint32_t TBM_SETPOS = WM_USER + 5;
inline constexpr uint32_t TBM_SETRANGEMIN = WM_USER + 7;
inline constexpr uint32_t TBM_SETRANGEMAX = WM_USER + 8;
// Codes that a trackbar reports to its parent.
inline constexpr uint32_t TB_THUMBPOSITION = 4;
inline constexpr uint32_t TB_ENDTRACK = 8;

// Up-down controls.
inline constexpr uint32_t UDS_SETBUDDYINT = 0x2;
inline constexpr uint32_t UDS_ALIGNRIGHT = 0x4;
inline constexpr uint32_t UDS_AUTOBUDDY = 0x10;
inline constexpr uint32_t UDS_ARROWKEYS = 0x20;
inline constexpr uint32_t UDS_NOTHOUSANDS = 0x80;
inline constexpr uint32_t UDM_SETPOS = WM_USER + 103;
inline constexpr uint32_t UDM_GETPOS = WM_USER + 104;
inline constexpr uint32_t UDM_SETRANGE32 = WM_USER + 111;

// Scroll bars: WM_VSCROLL's low word.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_ENDSCROLL = 8;

// The common-control version message (answered, not acted on).
inline constexpr uint32_t CCM_SETVERSION = 0x2007;

// WM_NOTIFY codes.
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_SETFOCUS = -7;
inline constexpr int NM_KILLFOCUS = -8;
inline constexpr int DTN_DATETIMECHANGE = -759;
// The property sheet answers TCN_SELCHANGE by showing the tab's page.
inline constexpr int TCN_SELCHANGE = -551;

// The input panel's setting change (WM_SETTINGCHANGE's wParam) and the input method change.
inline constexpr uint32_t SPI_SETSIPINFO = 224;
inline constexpr uint32_t SPI_SETCURRENTIM = 226;

// The header every WM_NOTIFY's lParam points to.
struct NotifyHeader {
  // The window that sent the notification; the property sheet compares it with its tab control's
  // handle.
  platform::Hwnd from = 0;
  int id = 0;
  int code = 0;
};

// The code goes in the high 16 bits and the id in the low 16 bits. For example, MakeCommand(2,
// 0x0300) is 0x03000002, and MakeCommand(IDOK, BN_CLICKED) is just 1.
inline constexpr platform::WParam MakeCommand(int id, uint16_t code) {
  return static_cast<platform::WParam>((static_cast<uint32_t>(code) << 16) |
                                       (static_cast<uint32_t>(id) & 0xFFFF));
}
// The id comes back as its low 16 bits, so it is always 0 to 65535; an id of -1 passed to
// MakeCommand reads back as 65535.
inline constexpr int CommandId(platform::WParam w) { return static_cast<int>(w & 0xFFFF); }
inline constexpr uint16_t CommandCode(platform::WParam w) {
  return static_cast<uint16_t>((w >> 16) & 0xFFFF);
}

}  // namespace ui
