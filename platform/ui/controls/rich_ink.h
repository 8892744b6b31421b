// The rich ink line: a line of text in which words may be links, loaded either with the link
// markup or as plain text (WM_SETTEXT, or the window's title). A link is written
//   <file:"\Windows\prog args"{shown text}>   or   <file:\Windows\prog{shown text}>
// and drawn underlined in the link colour. Markup that does not close shows as it was written.
// A tap on a link sends the parent WM_NOTIFY kRichInkNotifyLink; when the parent answers 0 and
// the target is the external command "\Windows\cmdmsg HWND MSG", the control posts MSG to HWND,
// as that command does (a page puts its own handle and message there to hear of the tap).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/controls/html_view.h"

namespace ui {

// Loads the line from link markup: wParam the length in bytes, lParam the UTF-8 text (need not
// end with a NUL within the length). Returns 1, or 0 without a text.
inline constexpr uint32_t kRichInkSetLinkText = WM_USER + 333;
// The view settings: lParam points to a 24-byte block (six 32-bit words), kept as given.
inline constexpr uint32_t kRichInkSetViewSettings = WM_USER + 332;

// A piece of the line: plain text, or a link with its target ("file:\Windows\cmdmsg 1 2",
// without quotes).
struct RichInkSegment {
  std::string text;
  std::string target;  // empty for plain text
  bool is_link() const { return !target.empty(); }
  bool operator==(const RichInkSegment&) const = default;
};

// The pieces of a markup text; neighbouring plain pieces are merged. Never fails: anything that
// is not a whole link is plain text.
std::vector<RichInkSegment> ParseRichInkMarkup(std::string_view markup);
// The HTML that HtmlLayout draws the pieces with; link i gets href "i".
std::string RichInkToHtml(const std::vector<RichInkSegment>& segments);

// The window and message of a target "[file:]\Windows\cmdmsg HWND MSG" (decimal, a handle
// written as a signed number too); nullopt for any other target.
struct CmdMsgTarget {
  platform::Hwnd hwnd = 0;
  uint32_t msg = 0;
  bool operator==(const CmdMsgTarget&) const = default;
};
std::optional<CmdMsgTarget> ParseCmdMsgTarget(std::string_view target);

// WM_NOTIFY code sent to the parent when a link is tapped; the struct follows. A non-zero
// answer means the parent handled the tap and the control does not run the link's command.
constexpr int kRichInkNotifyLink = 10105;
struct RichInkLinkNotify {
  NotifyHeader header;
  const char* target;  // valid during the notification only
  const char* text;
};

class RichInk : public Control {
 public:
  explicit RichInk(Ui& ui);
  ~RichInk() override;

  void SetLinkText(std::string_view markup);
  void SetPlainText(std::string_view text);
  // The pieces shown (also after the title was changed with SetWindowText).
  const std::vector<RichInkSegment>& segments();
  const std::array<uint32_t, 6>& view_settings() const { return view_settings_; }
  bool WantsFocus() const override { return false; }

  // "tap" taps the first link (the centre when there is none); the state names the links.
  platform::Status Automate(std::string_view verb, std::string_view arg) override;
  void AutomationState(std::vector<std::string>& words) const override;

  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenDown(platform::Point p) override;
  void OnPenUp(platform::Point p) override;

 private:
  void Load(std::vector<RichInkSegment> segments);
  // Brings the pieces in line with the title and lays them out at the window's width.
  void Sync();
  int LinkAt(platform::Point p);
  std::optional<platform::Point> FirstLinkPoint();

  std::vector<RichInkSegment> segments_;
  std::string shown_title_;  // the title the pieces stand for
  HtmlLayout layout_;
  std::string laid_out_html_;
  int laid_out_width_ = -1;
  int pressed_link_ = -1;
  std::array<uint32_t, 6> view_settings_{};
};

}  // namespace ui
