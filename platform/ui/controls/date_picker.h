// The date picker: a date shown in the user's short date form, with a month calendar that drops
// down on a tap. A date chosen by the user reaches the parent as DTN_DATETIMECHANGE.
#pragma once

#include "platform/ui/control.h"
#include "platform/ui/data_exchange.h"

namespace ui {

// DTN_DATETIMECHANGE's lParam.
struct DateTimeChange {
  NotifyHeader header;
  uint32_t flags = 0;  // 0: a valid date
  Date date;
};

int DaysInMonth(int year, int month);
// 0 = Sunday.
int DayOfWeek(const Date& d);
bool ParseIsoDate(std::string_view text, Date* date);
std::string IsoDate(const Date& d);

class MonthCalendar;

class DatePicker : public Control {
 public:
  using Control::Control;
  ~DatePicker() override;
  const Date& date() const { return date_; }
  // No notification (as DTM_SETSYSTEMTIME).
  void SetDate(const Date& d);
  // A date chosen by the user: set, then DTN_DATETIMECHANGE.
  void Choose(const Date& d);
  bool dropped() const { return calendar_ != 0; }
  void ShowCalendar(bool show);
  Hwnd calendar() const { return calendar_; }

  void AutomationState(std::vector<std::string>& words) const override;
  bool TextClipped() const override;
  platform::Status Automate(std::string_view verb, std::string_view arg) override;

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenUp(platform::Point p) override;
  bool OnKey(uint32_t vk) override;
  void OnFocus(bool gained) override;

 private:
  std::string DateText() const;
  Date date_;
  Hwnd calendar_ = 0;
};

// The month calendar: a month's days in a grid with the month's name and arrows to the months
// before and after. Owned by a date picker while it is open.
class MonthCalendar : public Control {
 public:
  MonthCalendar(Ui& ui, DatePicker* picker, Date shown);
  const Date& shown() const { return shown_; }
  void ShowMonth(int year, int month);

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenUp(platform::Point p) override;
  bool OnKey(uint32_t vk) override;

 private:
  gfx::Rect CellRect(int index) const;  // 0..41, the six weeks of the grid
  int header_height() const { return ui().ScaleY(20); }
  DatePicker* picker_;
  Date shown_;  // the month shown, and the day marked
  Date selected_;
};

}  // namespace ui
