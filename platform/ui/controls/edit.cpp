/*
 * Implements the single-line edit. The text lives in the window text as UTF-8, while the caret,
 * the selection and the scroll offset are kept as code-point and pixel positions. Each change
 * reads the text as code points (Chars), edits that copy, and writes it back through SetChars,
 * which repaints and optionally sends EN_CHANGE. Keys, characters, taps and automation all go
 * through Type, DeleteSelection or SetSel, so the limit in UTF-16 units and the digits-only and
 * read-only rules apply on every path.
 */
#include "platform/ui/controls/edit.h"

#include <algorithm>

namespace ui {

std::u32string ToChars(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) out.push_back(gfx::NextCodePoint(utf8, i));
  return out;
}

std::string FromChars(const std::u32string& chars) {
  std::string out;
  for (char32_t c : chars) {
    // Encodes by the code point's range. For U+00E9: 0xC0|(0xE9>>6)=0xC3 and
    // 0x80|(0xE9&0x3F)=0xA9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int Utf16Length(const std::u32string& chars) {
  int n = 0;
  // Code points above the BMP count as two units, so "a" followed by an emoji counts as 3.
  for (char32_t c : chars) n += c >= 0x10000 ? 2 : 1;
  return n;
}

std::u32string Edit::Chars() const { return ToChars(text()); }

void Edit::SetChars(const std::u32string& chars, bool notify) {
  ws().SetWindowText(hwnd(), FromChars(chars));
  Invalidate();
  if (notify) NotifyCommand(EN_CHANGE);
}

void Edit::SetEditText(std::string_view text) {
  std::u32string chars = ToChars(text);
  caret_ = sel_begin_ = sel_end_ = static_cast<int>(chars.size());
  scroll_ = 0;
  SetChars(chars, false);
}

void Edit::SetReadOnly(bool read_only) {
  set_style(read_only ? style() | ES_READONLY : style() & ~ES_READONLY);
  Invalidate();
}

void Edit::SetSel(int begin, int end) {
  int n = static_cast<int>(Chars().size());
  // An end that is out of range means the end of the text. begin is clamped to [0, end], so
  // SetSel(5, 2) selects the empty range 2..2. The caret always goes to end.
  if (end < 0 || end > n) end = n;
  begin = std::clamp(begin, 0, end);
  sel_begin_ = begin;
  sel_end_ = end;
  caret_ = end;
  Invalidate();
}

bool Edit::DeleteSelection(std::u32string& chars) {
  if (sel_begin_ == sel_end_) return false;
  chars.erase(sel_begin_, sel_end_ - sel_begin_);
  caret_ = sel_end_ = sel_begin_;
  return true;
}

bool Edit::Type(std::string_view typed) {
  if (read_only()) return false;
  std::u32string chars = Chars();
  // The caret is clamped in case the text is now shorter than the stored caret.
  caret_ = std::min<int>(caret_, chars.size());
  // Typing replaces the selection first, so the freed units count toward the limit. Deleting alone
  // already counts as a change and sends EN_CHANGE.
  bool changed = DeleteSelection(chars);
  bool all_taken = true;
  for (char32_t c : ToChars(typed)) {
    if ((style() & ES_NUMBER) && (c < '0' || c > '9')) {
      all_taken = false;  // the phone refuses the key
      continue;
    }
    // Control characters are dropped without making the result false.
    if (c < 0x20) continue;
    std::u32string one(1, c);
    // Stops at the first character that does not fit; nothing after it is typed. With a limit of 5
    // and four characters present, a two-unit character gives 4+2>5, which sends EN_MAXTEXT.
    if (Utf16Length(chars) + Utf16Length(one) > limit_) {
      all_taken = false;
      NotifyCommand(EN_MAXTEXT);
      break;
    }
    chars.insert(chars.begin() + caret_, c);
    ++caret_;
    changed = true;
  }
  sel_begin_ = sel_end_ = caret_;
  if (changed) SetChars(chars, true);
  return all_taken;
}

bool Edit::OnKey(uint32_t vk) {
  std::u32string chars = Chars();
  int n = static_cast<int>(chars.size());
  switch (vk) {
    case platform::VK_LEFT:
      // With a selection, Left and Right collapse it to its near edge instead of moving.
      caret_ = sel_begin_ != sel_end_ ? sel_begin_ : std::max(0, caret_ - 1);
      break;
    case platform::VK_RIGHT:
      caret_ = sel_begin_ != sel_end_ ? sel_end_ : std::min(n, caret_ + 1);
      break;
    case platform::VK_BACK:
    case 0x2E: {  // delete
      // Read-only still consumes the key but changes nothing.
      if (read_only()) return true;
      if (!DeleteSelection(chars)) {
        if (vk == platform::VK_BACK && caret_ > 0) {
          chars.erase(--caret_, 1);
        } else if (vk != platform::VK_BACK && caret_ < n) {
          chars.erase(caret_, 1);
        } else {
          // Backspace at the start or Delete at the end is consumed without a change or a
          // notification.
          return true;
        }
      }
      sel_begin_ = sel_end_ = caret_;
      SetChars(chars, true);
      return true;
    }
    case 0x24:  // home
      caret_ = 0;
      break;
    case 0x23:  // end
      caret_ = n;
      break;
    default:
      return false;
  }
  sel_begin_ = sel_end_ = caret_;
  Invalidate();
  return true;
}

void Edit::OnChar(char32_t c) {
  // Backspace is handled by OnKey, so the character that follows it is ignored.
  if (c == 8) return;  // backspace came as a key
  if (c >= 0x20) Type(FromChars(std::u32string(1, c)));
}

void Edit::OnFocus(bool gained) {
  if (gained) {
    // Tabbing in selects everything; a tap places the caret (OnPenDown, which follows).
    if (!tapped_) SetSel(0, -1);
  } else {
    // On losing focus the selection collapses to the caret.
    sel_begin_ = sel_end_ = caret_;
  }
  NotifyCommand(gained ? EN_SETFOCUS : EN_KILLFOCUS);
}

void Edit::OnPenDown(platform::Point p) {
  caret_ = sel_begin_ = sel_end_ = CaretAt(p.x);
  Invalidate();
}

int Edit::CaretAt(int x) const {
  std::u32string chars = Chars();
  if (!font()) return static_cast<int>(chars.size());
  int pos = ui().ScaleX(2) - scroll_;
  for (size_t i = 0; i < chars.size(); ++i) {
    int w = font()->GetGlyph(chars[i]).advance;
    // The caret goes before a glyph when x is left of the glyph's middle. With a margin of 2 and
    // 6-pixel glyphs, x=4 gives 0 and x=6 gives 1.
    if (x < pos + w / 2) return static_cast<int>(i);
    pos += w;
  }
  return static_cast<int>(chars.size());
}

LResult Edit::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case platform::WM_LBUTTONDOWN:
      // Set around the base handler so that the focus change it triggers can tell a tap from
      // tabbing in.
      tapped_ = true;
      {
        LResult r = Control::WindowProc(msg, wparam, lparam);
        tapped_ = false;
        return r;
      }
    case EM_LIMITTEXT:
      SetLimit(static_cast<int>(wparam));
      return 0;
    case EM_SETSEL:
      SetSel(static_cast<int>(wparam), static_cast<int>(lparam));
      return 0;
    case EM_SETREADONLY:
      SetReadOnly(wparam != 0);
      return 1;
    default:
      return Control::WindowProc(msg, wparam, lparam);
  }
}

void Edit::AutomationState(std::vector<std::string>& words) const {
  if (read_only()) words.push_back("readonly");
}

platform::Status Edit::Automate(std::string_view verb, std::string_view arg) {
  if (verb != "text") return Control::Automate(verb, arg);
  if (!enabled() || !visible())
    return platform::Status::InvalidArgument("the control is disabled or hidden");
  if (read_only()) return platform::Status::InvalidArgument("the edit is read-only");
  if (style() & ES_NUMBER) {
    // The whole argument is checked before anything changes, so a refused value leaves the text
    // untouched.
    for (char c : arg) {
      if (c < '0' || c > '9')
        return platform::Status::InvalidArgument("the edit takes digits only");
    }
  }
  if (Utf16Length(ToChars(arg)) > limit_) {
    return platform::Status::InvalidArgument("the edit takes at most " + std::to_string(limit_) +
                                             " characters");
  }
  // As a user: tap into the field, select what is there and type over it.
  if (!focused()) ui().SetFocus(hwnd());
  SetSel(0, -1);
  if (arg.empty()) {
    std::u32string chars = Chars();
    // An empty argument clears the field by deleting the full selection.
    if (DeleteSelection(chars)) SetChars(chars, true);
  } else {
    Type(arg);
  }
  return platform::Status::Ok();
}

bool Edit::TextClipped() const {
  // The value shows whole between the margins, inside the frame.
  gfx::Rect r = ToGfx(ClientRect());
  return !TextFits(text(), r.Inflate(-ui().ScaleX(2), -1), false, false);
}

void Edit::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kWindow);
  DrawFrame(dc, r, enabled() ? colors::kShadow : colors::kGrayText);
  PrepareDc(dc);
  if (!font()) return;
  std::u32string chars = Chars();
  int margin = ui().ScaleX(2);
  int inner = std::max(1, r.width() - 2 * margin);
  // Keep the caret in view.
  int caret_x = font()->TextWidth(FromChars(chars.substr(0, caret_)));
  // Scrolls so that the caret stays within the inner width. For inner=100 and caret_x=130, scroll
  // becomes 30.
  if (caret_x - scroll_ > inner) scroll_ = caret_x - inner;
  if (caret_x < scroll_) scroll_ = caret_x;
  int total = font()->TextWidth(FromChars(chars));
  // Takes back scroll that would leave empty space on the right. For total=80 and scroll=30,
  // scroll becomes 0.
  if (total - scroll_ < inner) scroll_ = std::max(0, total - inner);
  int h = font()->metrics().height;
  int y = r.top + (r.height() - h) / 2;
  int x0 = r.left + margin - scroll_;
  dc.SelectClipRegion(gfx::Region(gfx::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}));
  int sb = std::min(sel_begin_, static_cast<int>(chars.size()));
  int se = std::min(sel_end_, static_cast<int>(chars.size()));
  // The selection is drawn in three runs with the highlight behind the middle run. The caret is
  // drawn only when nothing is selected and the field is editable.
  if (focused() && sb < se) {
    int a = font()->TextWidth(FromChars(chars.substr(0, sb)));
    int b = font()->TextWidth(FromChars(chars.substr(0, se)));
    dc.FillRect({x0 + a, y, x0 + b, y + h}, colors::kHighlight);
    dc.TextOut(x0, y, FromChars(chars.substr(0, sb)));
    dc.SetTextColor(colors::kHighlightText);
    dc.TextOut(x0 + a, y, FromChars(chars.substr(sb, se - sb)));
    dc.SetTextColor(TextColour());
    dc.TextOut(x0 + b, y, FromChars(chars.substr(se)));
  } else {
    dc.TextOut(x0, y, FromChars(chars));
    if (focused() && !read_only()) {
      dc.FillRect({x0 + caret_x, y, x0 + caret_x + std::max(1, ui().ScaleX(1)), y + h},
                  colors::kText);
    }
  }
  // Clears the clip so that later drawing on the context is not cut to the frame.
  dc.SelectClipRegion(std::nullopt);
}

}  // namespace ui
