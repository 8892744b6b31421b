// The HTML view: a small HTML document laid out by litehtml and drawn on a gfx::DeviceContext
// with the device's fonts. HtmlLayout is the document alone (anything that draws can use it);
// HtmlView is the control around it, fed in pieces as the platform's HTML control is.
//
// Buttons: an <input type=button name=N value=V> is shown as a framed button with V; a tap on
// it reports N, as a tap on a link reports its href.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/dc.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/control.h"

namespace ui {

// Text with the characters that HTML gives a meaning (< > & ") written as entities.
std::string HtmlEscape(std::string_view text);

class HtmlLayout {
 public:
  struct Options {
    std::string default_face = "Tahoma";
    int default_font_px = 11;  // the body text's em size in pixels
    int dpi = 96;
  };
  HtmlLayout();
  explicit HtmlLayout(Options options);
  ~HtmlLayout();
  HtmlLayout(const HtmlLayout&) = delete;
  HtmlLayout& operator=(const HtmlLayout&) = delete;

  // Parses the whole source (UTF-8) and lays it out at `width` pixels.
  void SetSource(std::string_view html, int width);
  // Lays the document out again at `width`.
  void Layout(int width);
  // Lays the document out at the narrowest width that needs no more lines than `max_width`
  // does: the width of its widest line.
  void ShrinkToWidth(int max_width);
  // The width laid out at and the content's height.
  int width() const;
  // The widest line of the last layout.
  int content_width() const;
  int height() const;

  // Draws the document with its top-left at (x, y) of the context.
  void Draw(gfx::DeviceContext& dc, int x, int y, const gfx::Rect& clip) const;
  // A pen down and up at a document position: the name of the button or the href of the link
  // tapped, or empty.
  std::string Tap(int x, int y);
  // The rectangles (document coordinates) of the buttons, in source order, with their names.
  struct Button {
    std::string name;
    gfx::Rect rect;
  };
  std::vector<Button> Buttons() const;

  // The source with the <input type=button> elements turned into the framed links the layout
  // draws (exposed for tests).
  static std::string RewriteButtons(std::string_view html);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// WM_NOTIFY code sent to the parent when a button or link is tapped; the struct follows.
constexpr int kHtmlNotifyLink = -1000;
struct HtmlLinkNotify {
  NotifyHeader header;
  const char* name;  // valid during the notification only
};

class HtmlView : public Control {
 public:
  explicit HtmlView(Ui& ui);
  ~HtmlView() override;

  // Text arrives in pieces; nothing is shown until EndOfSource.
  void AddText(std::string_view piece);
  void EndOfSource();
  // Clears the document.
  void Clear();
  // Sizes the window's width down to the widest line (its height to the content).
  void ShrinkToWidth();
  const HtmlLayout& layout() const { return layout_; }
  bool WantsFocus() const override { return false; }
  // A document taller than the view scrolls: the pen dragged up or down moves it (a drag is no
  // tap), and a thin bar on the right shows where the view is. 0 is the top.
  int scroll_position() const { return scroll_; }
  int max_scroll() const;
  void ScrollTo(int position);
  // Called with a tapped button's name or link's href (also sent to the parent as WM_NOTIFY).
  std::function<void(const std::string&)> on_link;

  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenDown(platform::Point p) override;
  void OnPenMove(platform::Point p) override;
  void OnPenUp(platform::Point p) override;

 private:
  HtmlLayout layout_;
  std::string pending_;
  bool complete_ = false;
  int scroll_ = 0;
  int drag_start_y_ = 0;
  int drag_start_scroll_ = 0;
  bool dragged_ = false;
};

}  // namespace ui
