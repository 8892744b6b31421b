/*
 * Implements the combo box: a list of items with text and data, one selection index (-1 for none),
 * and an open list shown as a separate topmost popup window. ShowDropDown creates that DropList on
 * demand and keeps only its handle. The list tracks the pen over its rows and, on release, closes
 * itself through its owner and passes the chosen row to Choose. Choose is used by the list, the
 * arrow keys and automation, and it is the only path that sends CBN_SELCHANGE; SetSelection and
 * the CB_ messages change the selection silently.
 */
#include "platform/ui/controls/combo_box.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/ui/control_classes.h"

namespace ui {

// The open list of a combo box: a top-level window below (or above) it, one row per item.
class DropList : public Control {
 public:
  DropList(Ui& ui, ComboBox& owner) : Control(ui), owner_(owner) {}
  bool WantsFocus() const override { return false; }
  int row_height() const { return ui().ScaleY(18); }

 protected:
  void Paint(gfx::DeviceContext& dc) override {
    gfx::Rect r = ToGfx(ClientRect());
    dc.FillRect(r, colors::kWindow);
    dc.SelectFont(owner_.font());
    dc.SetBkMode(gfx::BkMode::kTransparent);
    int h = row_height();
    for (int i = 0; i < owner_.count(); ++i) {
      gfx::Rect row{r.left + 1, r.top + 1 + i * h, r.right - 1, r.top + 1 + (i + 1) * h};
      bool sel = i == hot_;
      if (sel) dc.FillRect(row, colors::kHighlight);
      dc.SetTextColor(sel ? colors::kHighlightText : colors::kText);
      dc.DrawText(owner_.items_[i].text, row.Inflate(-ui().ScaleX(3), 0),
                  gfx::kDtSingleLine | gfx::kDtVCenter | gfx::kDtNoPrefix);
    }
    DrawFrame(dc, r, colors::kFrame);
  }
  void OnPenDown(platform::Point p) override { Track(p); }
  void OnPenMove(platform::Point p) override { Track(p); }
  void OnPenUp(platform::Point p) override {
    Track(p);
    // The choice and the owner are read before ShowDropDown(false), since after that call this
    // object's members can no longer be read.
    int chosen = pen_inside(p) ? hot_ : -1;
    ComboBox& owner = owner_;
    owner.ShowDropDown(false);  // destroys this object
    if (chosen >= 0) owner.Choose(chosen);
  }

 private:
  void Track(platform::Point p) {
    // The 1 skips the frame's top pixel, so with 18-pixel rows a pen at y 20 is on row 1. A pen
    // outside the list, or below the last item, marks no row.
    int i = (p.y - 1) / row_height();
    int hot = (pen_inside(p) && i >= 0 && i < owner_.count()) ? i : -1;
    if (hot != hot_) {
      hot_ = hot;
      Invalidate();
    }
  }
  ComboBox& owner_;
  int hot_ = -1;

  friend class ComboBox;
};

ComboBox::~ComboBox() {
  // An open list is destroyed together with its combo box.
  if (list_hwnd_ != 0) ws().DestroyWindow(list_hwnd_);
}

int ComboBox::AddString(std::string_view text, intptr_t data) {
  int at = count();
  if (style() & CBS_SORT) {
    // Case-insensitive order, as the platform's sorted lists keep it.
    auto less = [](std::string_view a, std::string_view b) {
      return platform::FoldCase(a) < platform::FoldCase(b);
    };
    // upper_bound on case-folded text puts a new item after any equal ones, so duplicates keep the
    // order they were added in. Adding "banana" to "apple", "Cherry" puts it at index 1.
    auto it = std::upper_bound(items_.begin(), items_.end(), text,
                               [&](std::string_view t, const Item& i) { return less(t, i.text); });
    at = static_cast<int>(it - items_.begin());
  }
  return InsertString(at, text, data);
}

int ComboBox::InsertString(int index, std::string_view text, intptr_t data) {
  // A negative index appends; an index past the end fails with CB_ERR.
  if (index < 0) index = count();
  if (index > count()) return CB_ERR;
  items_.insert(items_.begin() + index, Item{std::string(text), data});
  // The selected item stays selected when an item is inserted at or before it: selection 2 and an
  // insert at 2 give selection 3. A selection of -1 never moves, since index is not negative by
  // now.
  if (selection_ >= index) ++selection_;
  Invalidate();
  return index;
}

bool ComboBox::DeleteString(int index) {
  if (index < 0 || index >= count()) return false;
  items_.erase(items_.begin() + index);
  // Deleting the selected item clears the selection; deleting an item before it shifts it down by
  // one.
  if (selection_ == index)
    selection_ = -1;
  else if (selection_ > index)
    --selection_;
  Invalidate();
  return true;
}

void ComboBox::ResetContent() {
  items_.clear();
  selection_ = -1;
  Invalidate();
}

bool ComboBox::ItemTextAt(int index, std::string* text) const {
  if (index < 0 || index >= count()) return false;
  *text = items_[index].text;
  return true;
}

std::string ComboBox::ItemText(int index) const {
  std::string t;
  ItemTextAt(index, &t);
  return t;
}

intptr_t ComboBox::ItemData(int index) const {
  return (index >= 0 && index < count()) ? items_[index].data : CB_ERR;
}

bool ComboBox::SetItemData(int index, intptr_t data) {
  if (index < 0 || index >= count()) return false;
  items_[index].data = data;
  return true;
}

int ComboBox::FindExact(std::string_view text) const {
  for (int i = 0; i < count(); ++i) {
    if (platform::EqualsIgnoreCase(items_[i].text, text)) return i;
  }
  return CB_ERR;
}

void ComboBox::SetSelection(int index) {
  // An out-of-range index clears the selection, so CB_SETCURSEL then returns -1.
  int sel = (index >= 0 && index < count()) ? index : -1;
  if (sel == selection_) return;
  selection_ = sel;
  Invalidate();
}

void ComboBox::Choose(int index) {
  SetSelection(index);
  NotifyCommand(CBN_SELCHANGE);
}

// The template height, which includes the open list, is ignored. The box is one text line plus
// ScaleY(3) above and below, e.g. 13 + 6 = 19 at unit scale.
int ComboBox::NaturalHeight(int) const {
  return (font() ? font()->metrics().height : ui().ScaleY(13)) + 2 * ui().ScaleY(3);
}

void ComboBox::ShowDropDown(bool show) {
  if (show == dropped()) return;
  if (!show) {
    // The handle is cleared before the window is destroyed, so the combo box no longer refers to
    // it while the destruction runs.
    Hwnd h = list_hwnd_;
    list_hwnd_ = 0;
    ws().DestroyWindow(h);
    NotifyCommand(CBN_CLOSEUP);
    Invalidate();
    return;
  }
  NotifyCommand(CBN_DROPDOWN);
  auto* list = new DropList(ui(), *this);
  list->hot_ = selection_;
  platform::Rect me = ScreenRect();
  // Between one and eight rows are shown, plus two pixels for the frame.
  int rows = std::clamp(count(), 1, 8);
  int h = rows * list->row_height() + 2;
  platform::ScreenInfo s = ui().screen();
  int y = me.bottom;
  // The list opens below the box unless that would run off the screen and the space above stays
  // clear of the taskbar. For example, with a 320-pixel screen, 8 items at 18 pixels (h 146) and
  // the box at 230 to 250, opening below would end at 396. Opening above starts at 84, which
  // clears the taskbar, so the list opens upward.
  if (y + h > s.height && me.top - h >= ui().TaskbarHeight()) y = me.top - h;
  platform::CreateWindowParams p;
  p.class_name = kDropListClass;
  p.style = platform::WS_POPUP | platform::WS_VISIBLE;
  p.ex_style = platform::WS_EX_TOPMOST;
  p.x = me.left;
  p.y = y;
  p.width = me.width();
  p.height = h;
  // If the window cannot be made, the object is freed and the box stays closed, though
  // CBN_DROPDOWN has already been sent.
  if (!list->CreateEx(p)) {
    delete list;
    return;
  }
  list->GiveToWindow();
  list_hwnd_ = list->hwnd();
  Invalidate();
}

void ComboBox::OnPenUp(platform::Point p) {
  if (pen_inside(p)) ShowDropDown(!dropped());
}

bool ComboBox::OnKey(uint32_t vk) {
  if (vk == platform::VK_LEFT && selection_ > 0) {
    Choose(selection_ - 1);
    return true;
  }
  if (vk == platform::VK_RIGHT && selection_ + 1 < count()) {
    Choose(selection_ + 1);
    return true;
  }
  if (vk == platform::VK_RETURN) {
    ShowDropDown(!dropped());
    return true;
  }
  // Left and right are consumed even at either end, so they never reach the dialog; all other keys
  // are passed on.
  return vk == platform::VK_LEFT || vk == platform::VK_RIGHT;
}

void ComboBox::OnFocus(bool gained) {
  // Losing the focus closes the list first, so CBN_CLOSEUP comes before CBN_KILLFOCUS.
  if (!gained) ShowDropDown(false);
  NotifyCommand(gained ? CBN_SETFOCUS : CBN_KILLFOCUS);
}

LResult ComboBox::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case CB_GETCOUNT:
      return count();
    case CB_GETCURSEL:
      return selection_;
    case CB_SETCURSEL:
      SetSelection(static_cast<int>(wparam));
      return selection_;
    case CB_GETITEMDATA:
      return ItemData(static_cast<int>(wparam));
    case CB_SETITEMDATA:
      return SetItemData(static_cast<int>(wparam), static_cast<intptr_t>(lparam)) ? 0 : CB_ERR;
    case CB_SHOWDROPDOWN:
      ShowDropDown(wparam != 0);
      return 1;
    default:
      return Control::WindowProc(msg, wparam, lparam);
  }
}

void ComboBox::AutomationState(std::vector<std::string>& words) const {
  words.push_back("sel=" + std::to_string(selection_));
  words.push_back("items=" + std::to_string(count()));
}

platform::Status ComboBox::Automate(std::string_view verb, std::string_view arg) {
  if (verb != "choose") return Control::Automate(verb, arg);
  if (!enabled() || !visible())
    return platform::Status::InvalidArgument("the control is disabled or hidden");
  int index = -1;
  // Exact, case-sensitive text is tried first. Only then is an all-digit argument read as an
  // index, so an item named "3" wins over index 3. Fewer than nine digits keep stoi within int
  // range.
  for (int i = 0; i < count() && index < 0; ++i) {
    if (items_[i].text == arg) index = i;
  }
  if (index < 0 && !arg.empty() && arg.find_first_not_of("0123456789") == std::string_view::npos &&
      arg.size() < 9) {
    index = std::stoi(std::string(arg));
    if (index >= count()) index = -1;
  }
  if (index < 0) return platform::Status::InvalidArgument("no item \"" + std::string(arg) + "\"");
  // As a user: tap the box, tap the item.
  if (!focused()) ui().SetFocus(hwnd());
  // Choose notifies even when the item was already selected.
  Choose(index);
  return platform::Status::Ok();
}

bool ComboBox::TextClipped() const {
  if (selection_ < 0) return false;
  // Measured in the same text area Paint uses, with prefixes off because Paint draws with
  // kDtNoPrefix.
  return !TextFits(items_[selection_].text, BoxTextRect(ui(), ToGfx(ClientRect())), false, false);
}

void ComboBox::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kWindow);
  gfx::ColorRef frame = enabled() ? colors::kShadow : colors::kGrayText;
  DrawFrame(dc, r, frame);
  // This width must match BoxTextRect's, which TextClipped measures against.
  int bw = std::min(r.width() / 2, ui().ScaleX(13));
  gfx::Rect button{r.right - bw, r.top + 1, r.right - 1, r.bottom - 1};
  dc.FillRect(button, dropped() ? colors::kText : colors::kFace);
  DrawDownArrow(dc, button.Inflate(-ui().ScaleX(3), -ui().ScaleY(5)),
                dropped() ? colors::kWindow : (enabled() ? colors::kText : colors::kGrayText));
  PrepareDc(dc);
  gfx::Rect t{r.left + 1, r.top + 1, button.left, r.bottom - 1};
  if (focused()) {
    dc.FillRect(t, colors::kHighlight);
    dc.SetTextColor(colors::kHighlightText);
  }
  if (selection_ >= 0) {
    dc.DrawText(items_[selection_].text, t.Inflate(-ui().ScaleX(2), 0),
                gfx::kDtSingleLine | gfx::kDtVCenter | gfx::kDtNoPrefix);
  }
}

}  // namespace ui
