// The Today screen's keyboard selection: up and down move it from item to item; a selected
// plug-in first gets the move keys itself (in its own process, which leaves a key it does not
// take to the screen) and the action key.
#include "devicehost/today_screen.h"
#include "devicehost/today_screen_item.h"

namespace devicehost {

using namespace platform;

int TodayScreen::IndexOf(Hwnd hwnd) const {
  if (hwnd == kNoWindow) return -1;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->hwnd == hwnd) return static_cast<int>(i);
  }
  return -1;
}

TodayScreen::Item* TodayScreen::Selected() {
  return selected_ >= 0 && selected_ < static_cast<int>(items_.size())
             ? items_[static_cast<size_t>(selected_)].get()
             : nullptr;
}

void TodayScreen::Select(int index, uint32_t key) {
  if (Item* old = Selected(); old != nullptr && selected_ != index) {
    if (old->builtin) {
      old->line_selected = false;
      ws_.InvalidateRect(old->hwnd, nullptr, false);
    } else {
      ws_.PostMessage(old->hwnd, kTodayDeselect, 0, 0);
    }
  }
  selected_ = index;
  Item* now = Selected();
  if (now == nullptr) return;
  if (now->builtin) {
    now->line_selected = true;
    ws_.InvalidateRect(now->hwnd, nullptr, false);
  } else if (key != 0) {
    ws_.PostMessage(now->hwnd, kTodaySelect, key, 0);
  }
}

void TodayScreen::OnKey(uint32_t key) {
  Item* current = Selected();
  const bool move = key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT;
  if (current != nullptr && !current->builtin && move) {
    ws_.PostMessage(current->hwnd, kTodayNavigate, key, 0);
  } else if (key == VK_RETURN && current != nullptr && !current->builtin) {
    ws_.PostMessage(current->hwnd, kTodayAction, 0, 0);
  } else {
    MoveSelection(key);
  }
}

void TodayScreen::MoveSelection(uint32_t key) {
  if (key != VK_UP && key != VK_DOWN) return;
  const int n = static_cast<int>(items_.size()), step = key == VK_DOWN ? 1 : -1;
  int next = selected_ < 0 ? (key == VK_DOWN ? 0 : n - 1) : selected_ + step;
  // An item whose host is not there yet is passed over.
  while (next >= 0 && next < n && items_[static_cast<size_t>(next)]->hwnd == kNoWindow) next += step;
  if (next >= 0 && next < n) Select(next, key);
}

}  // namespace devicehost
