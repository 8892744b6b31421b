// The single-line edit control: typed text with a caret, a selection, a maximum length (in
// UTF-16 units), digits only, read-only. Tells its parent EN_SETFOCUS, EN_KILLFOCUS, EN_CHANGE and
// EN_MAXTEXT.
#pragma once

#include "platform/ui/control.h"

namespace ui {

class Edit : public Control {
 public:
  using Control::Control;

  // Replaces the whole text (as WM_SETTEXT: no EN_CHANGE, caret at the end).
  void SetEditText(std::string_view text);
  void SetLimit(int max_units) { limit_ = max_units <= 0 ? kDefaultLimit : max_units; }
  int limit() const { return limit_; }
  bool read_only() const { return (style() & ES_READONLY) != 0; }
  void SetReadOnly(bool read_only);
  // Selects code points [begin, end); end -1 is the end of the text.
  void SetSel(int begin, int end);
  int caret() const { return caret_; }
  // Types text at the caret as the keys would: replaces the selection, refuses what digits-only
  // or read-only refuses, stops at the limit (EN_MAXTEXT). Returns false when something was
  // refused or cut.
  bool Type(std::string_view text);

  void AutomationState(std::vector<std::string>& words) const override;
  bool TextClipped() const override;
  platform::Status Automate(std::string_view verb, std::string_view arg) override;
  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;

  static constexpr int kDefaultLimit = 30000;

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenDown(platform::Point p) override;
  bool OnKey(uint32_t vk) override;
  void OnChar(char32_t c) override;
  void OnFocus(bool gained) override;

 private:
  std::u32string Chars() const;
  void SetChars(const std::u32string& chars, bool notify);
  bool DeleteSelection(std::u32string& chars);
  int CaretAt(int x) const;

  int limit_ = kDefaultLimit;
  int caret_ = 0;
  int sel_begin_ = 0, sel_end_ = 0;
  int scroll_ = 0;  // pixels of text left of the visible part
  bool tapped_ = false;
};

// UTF-8 <-> code points, and the length in UTF-16 units.
std::u32string ToChars(std::string_view utf8);
std::string FromChars(const std::u32string& chars);
int Utf16Length(const std::u32string& chars);

}  // namespace ui
