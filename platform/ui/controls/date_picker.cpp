/*
 * Implements the date picker and the month calendar that drops down from it, with the date
 * arithmetic both of them use. The picker holds the date and the handle of an open calendar
 * window; a tap or Return creates a MonthCalendar as a topmost popup under the picker, and a tap
 * or Escape closes it again through the picker. A day tapped in the calendar first closes the
 * popup, which destroys the calendar, and then reaches the picker as Choose, which notifies the
 * parent.
 */
#include "platform/ui/controls/date_picker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/control_classes.h"

namespace ui {

int DaysInMonth(int year, int month) {
  // Index 0 is January; February's 28 is replaced by 29 in leap years.
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  // Adding 12 before the modulo maps month 0 to December and month 13 to January.
  return kDays[(month - 1 + 12) % 12];
}

int DayOfWeek(const Date& d) {
  // Days since 1970-01-01 (a Thursday) by the civil calendar.
  int y = d.year - (d.month <= 2 ? 1 : 0);
  // Rounds the 400-year era toward minus infinity for negative years.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int mp = (d.month + 9) % 12;
  int doy = (153 * mp + 2) / 5 + d.day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long days = static_cast<long>(era) * 146097 + doe - 719468;
  // Days since the epoch, shifted so that 0 is Sunday. For 1970-01-01: y=1969, era=4, yoe=369,
  // mp=10, doy=306, doe=135080, days=0, and (0+7+4)%7 gives 4, a Thursday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

bool ParseIsoDate(std::string_view text, Date* date) {
  int y, m, d;
  char tail;
  std::string s(text);
  // Exactly ten characters are required, and a count of 3 means no character followed the day.
  if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
    return false;
  // The fixed positions of the separators are checked on top of the scan, because %d also reads
  // signs. The day must exist in that month, and years before 1601 are refused.
  if (s[4] != '-' || s[7] != '-' || y < 1601 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) {
    return false;
  }
  *date = {y, m, d};
  return true;
}

std::string IsoDate(const Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

namespace {
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

platform::LocalTime ToLocal(const Date& d) {
  platform::LocalTime t;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  t.day_of_week = DayOfWeek(d);
  return t;
}
}  // namespace

DatePicker::~DatePicker() {
  if (calendar_ != 0) ws().DestroyWindow(calendar_);
}

void DatePicker::SetDate(const Date& d) {
  if (d == date_) return;
  date_ = d;
  Invalidate();
}

// The notification is sent even when the date is unchanged, although SetDate then skips the
// repaint.
void DatePicker::Choose(const Date& d) {
  SetDate(d);
  DateTimeChange change;
  change.date = date_;
  NotifyParent(DTN_DATETIMECHANGE, &change.header);
}

std::string DatePicker::DateText() const {
  // Without a locale the ISO form is shown.
  if (platform::Locale* l = ui().locale()) return l->FormatDate(ToLocal(date_), "");
  return IsoDate(date_);
}

void DatePicker::ShowCalendar(bool show) {
  if (show == dropped()) return;
  if (!show) {
    // calendar_ is cleared before the window is destroyed, so dropped() already reads false while
    // the calendar goes away.
    Hwnd h = calendar_;
    calendar_ = 0;
    ws().DestroyWindow(h);
    // The focus comes back from the calendar.
    if (hwnd() != 0 && ws().GetFocus() != hwnd()) ui().SetFocus(hwnd());
    Invalidate();
    return;
  }
  // If creation fails, the object is deleted here and calendar_ stays 0. Once GiveToWindow has
  // run, destroying the window is what ends the object.
  auto* cal = new MonthCalendar(ui(), this, date_);
  platform::Rect me = ScreenRect();
  platform::ScreenInfo s = ui().screen();
  int w = std::min(s.width, ui().ScaleX(180)), h = ui().ScaleY(150);
  // Keeps the popup's left edge on screen. For example, on a 240-pixel-wide screen with a
  // 180-pixel popup, x is clamped to 0..60.
  int x = std::clamp(me.left, 0, std::max(0, s.width - w));
  int y = me.bottom;
  // When the popup does not fit below the picker it opens above it, but never higher than the
  // taskbar height.
  if (y + h > s.height) y = std::max(ui().TaskbarHeight(), me.top - h);
  platform::CreateWindowParams p;
  p.class_name = kMonthCalendarClass;
  p.style = platform::WS_POPUP | platform::WS_VISIBLE;
  p.ex_style = platform::WS_EX_TOPMOST;
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  if (!cal->CreateEx(p)) {
    delete cal;
    return;
  }
  cal->GiveToWindow();
  calendar_ = cal->hwnd();
  ui().SetFocus(calendar_);
  Invalidate();
}

void DatePicker::OnPenUp(platform::Point p) {
  if (pen_inside(p)) ShowCalendar(!dropped());
}

bool DatePicker::OnKey(uint32_t vk) {
  if (vk == platform::VK_RETURN) {
    ShowCalendar(true);
    return true;
  }
  return false;
}

void DatePicker::OnFocus(bool gained) { NotifyParent(gained ? NM_SETFOCUS : NM_KILLFOCUS); }

void DatePicker::AutomationState(std::vector<std::string>& words) const {
  words.push_back("date=" + IsoDate(date_));
}

platform::Status DatePicker::Automate(std::string_view verb, std::string_view arg) {
  if (verb != "date") return Control::Automate(verb, arg);
  if (!enabled() || !visible())
    return platform::Status::InvalidArgument("the control is disabled or hidden");
  Date d;
  if (!ParseIsoDate(arg, &d)) {
    return platform::Status::InvalidArgument("date must be YYYY-MM-DD, a day that exists");
  }
  if (!focused()) ui().SetFocus(hwnd());
  Choose(d);
  return platform::Status::Ok();
}

bool DatePicker::TextClipped() const {
  return !TextFits(DateText(), BoxTextRect(ui(), ToGfx(ClientRect())), false, false);
}

void DatePicker::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kWindow);
  DrawFrame(dc, r, enabled() ? colors::kShadow : colors::kGrayText);
  // The arrow button is at most half the control's width.
  int bw = std::min(r.width() / 2, ui().ScaleX(13));
  gfx::Rect button{r.right - bw, r.top + 1, r.right - 1, r.bottom - 1};
  dc.FillRect(button, dropped() ? colors::kText : colors::kFace);
  DrawDownArrow(dc, button.Inflate(-ui().ScaleX(3), -ui().ScaleY(5)),
                dropped() ? colors::kWindow : TextColour());
  PrepareDc(dc);
  gfx::Rect t{r.left + 1, r.top + 1, button.left, r.bottom - 1};
  if (focused()) {
    dc.FillRect(t, colors::kHighlight);
    dc.SetTextColor(colors::kHighlightText);
  }
  dc.DrawText(DateText(), t.Inflate(-ui().ScaleX(2), 0),
              gfx::kDtSingleLine | gfx::kDtVCenter | gfx::kDtNoPrefix);
}

MonthCalendar::MonthCalendar(Ui& ui, DatePicker* picker, Date shown)
    : Control(ui), picker_(picker), shown_(shown), selected_(shown) {}

void MonthCalendar::ShowMonth(int year, int month) {
  if (month < 1) {
    month = 12;
    --year;
  } else if (month > 12) {
    month = 1;
    ++year;
  }
  // Keeps the marked day within the new month. Going from January 31 to February 2023 gives day
  // min(31, 28) = 28.
  shown_ = {year, month, std::min(shown_.day, DaysInMonth(year, month))};
  Invalidate();
}

gfx::Rect MonthCalendar::CellRect(int index) const {
  platform::Rect c = ClientRect();
  int top = header_height() + ui().ScaleY(16);
  // Seven columns and six rows below the header and the day-name row. Leftover width is split on
  // both sides. For example, a width of 180 gives cw=25 and a left offset of 2.
  int cw = c.width() / 7, ch = (c.height() - top) / 6;
  int col = index % 7, row = index / 7;
  int left = (c.width() - 7 * cw) / 2;
  return {left + col * cw, top + row * ch, left + (col + 1) * cw, top + (row + 1) * ch};
}

void MonthCalendar::OnPenUp(platform::Point p) {
  platform::Rect c = ClientRect();
  if (p.y < header_height()) {
    // The outer 24 scaled pixels of the title row step back or forward one month. Taps elsewhere
    // in the title do nothing.
    if (p.x < ui().ScaleX(24))
      ShowMonth(shown_.year, shown_.month - 1);
    else if (p.x >= c.width() - ui().ScaleX(24))
      ShowMonth(shown_.year, shown_.month + 1);
    return;
  }
  int first = DayOfWeek({shown_.year, shown_.month, 1});
  for (int i = 0; i < 42; ++i) {
    if (!CellRect(i).Contains({p.x, p.y})) continue;
    // Cells before the first weekday and after the last day give days outside the month and are
    // ignored. If the month starts on a Wednesday (first=3), cell 3 is day 1.
    int day = i - first + 1;
    if (day < 1 || day > DaysInMonth(shown_.year, shown_.month)) return;
    Date chosen{shown_.year, shown_.month, day};
    // The picker and the chosen date are copied to locals before the calendar is destroyed,
    // because this object's members cannot be read afterwards.
    DatePicker* picker = picker_;
    picker->ShowCalendar(false);  // destroys this object
    picker->Choose(chosen);
    return;
  }
}

bool MonthCalendar::OnKey(uint32_t vk) {
  if (vk == platform::VK_ESCAPE) {
    picker_->ShowCalendar(false);
    return true;
  }
  // Every key is consumed while the calendar is open; only Escape acts.
  return true;
}

void MonthCalendar::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kWindow);
  dc.SelectFont(picker_->font());
  dc.SetBkMode(gfx::BkMode::kTransparent);
  // Title row: the month on the highlight colour with the arrows.
  gfx::Rect head{r.left, r.top, r.right, r.top + header_height()};
  dc.FillRect(head, colors::kHighlight);
  dc.SetTextColor(colors::kHighlightText);
  std::string title =
      std::string(kMonthNames[shown_.month - 1]) + " " + std::to_string(shown_.year);
  dc.DrawText(title, head, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  int a = ui().ScaleX(6);
  gfx::Rect left{head.left + a, head.top + a, head.left + 3 * a, head.bottom - a};
  gfx::Rect right{head.right - 3 * a, head.top + a, head.right - a, head.bottom - a};
  {
    // Left and right pointing triangles.
    int h = left.height() | 1, mid = h / 2;
    for (int i = 0; i < h; ++i) {
      int len = mid - std::abs(i - mid) + 1;
      dc.FillRect({left.left + (left.width() - len), left.top + i, left.right, left.top + i + 1},
                  colors::kHighlightText);
      dc.FillRect({right.left, right.top + i, right.left + len, right.top + i + 1},
                  colors::kHighlightText);
    }
  }
  dc.SetTextColor(colors::kText);
  static const char* const kDays[] = {"S", "M", "T", "W", "T", "F", "S"};
  for (int i = 0; i < 7; ++i) {
    gfx::Rect cell = CellRect(i);
    gfx::Rect name{cell.left, head.bottom, cell.right, head.bottom + ui().ScaleY(16)};
    dc.DrawText(kDays[i], name, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  }
  // A one-pixel line separates the day names from the grid.
  dc.FillRect({r.left + a, head.bottom + ui().ScaleY(15), r.right - a,
               head.bottom + ui().ScaleY(15) + std::max(1, ui().ScaleY(1))},
              colors::kShadow);
  int first = DayOfWeek({shown_.year, shown_.month, 1});
  int days = DaysInMonth(shown_.year, shown_.month);
  for (int day = 1; day <= days; ++day) {
    // Day d sits in cell first+d-1, so the month's first day lands in its weekday's column.
    gfx::Rect cell = CellRect(first + day - 1);
    bool sel =
        shown_.year == selected_.year && shown_.month == selected_.month && day == selected_.day;
    if (sel) dc.FillRect(cell, colors::kHighlight);
    dc.SetTextColor(sel ? colors::kHighlightText : colors::kText);
    dc.DrawText(std::to_string(day), cell, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  }
  DrawFrame(dc, r, colors::kFrame);
}

}  // namespace ui
