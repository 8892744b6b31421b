// The combo box as the phone's dialogs use it: a drop-down list of texts with item data, sorted
// or in the order given, whose list opens below it on a tap. CBN_SELCHANGE tells the parent of a
// choice made by the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace ui {

class DropList;

class ComboBox : public Control {
 public:
  using Control::Control;
  ~ComboBox() override;

  // Adds at the sorted place (CBS_SORT, case-insensitive) or at the end; returns the index.
  int AddString(std::string_view text, intptr_t data = 0);
  // Inserts at an index (-1: the end), never sorted; returns the index or CB_ERR.
  int InsertString(int index, std::string_view text, intptr_t data = 0);
  bool DeleteString(int index);
  void ResetContent();
  int count() const { return static_cast<int>(items_.size()); }
  // Empty when the index is not an item's (an item that cannot be read).
  std::string ItemText(int index) const;
  bool ItemTextAt(int index, std::string* text) const;
  intptr_t ItemData(int index) const;
  bool SetItemData(int index, intptr_t data);
  int FindExact(std::string_view text) const;
  int selection() const { return selection_; }
  // Selects without notifying; -1 (or a bad index) clears the selection.
  void SetSelection(int index);
  // A choice as the user makes it: selects and sends CBN_SELCHANGE.
  void Choose(int index);

  int NaturalHeight(int) const override;
  bool dropped() const { return list_hwnd_ != 0; }
  void ShowDropDown(bool show);

  void AutomationState(std::vector<std::string>& words) const override;
  bool TextClipped() const override;
  platform::Status Automate(std::string_view verb, std::string_view arg) override;
  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenUp(platform::Point p) override;
  bool OnKey(uint32_t vk) override;
  void OnFocus(bool gained) override;

 private:
  friend class DropList;
  struct Item {
    std::string text;
    intptr_t data = 0;
  };
  std::vector<Item> items_;
  int selection_ = -1;
  Hwnd list_hwnd_ = 0;
};

}  // namespace ui
