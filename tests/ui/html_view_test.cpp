/*
 * Checks HTML layout and the HtmlView control. The static RewriteButtons turns each button input
 * into a framed link and drops other inputs before layout. Layouts filled by SetSource are then
 * checked for wrap width, button placement, hit-testing through Tap, drawing, DPI scaling,
 * ShrinkToWidth and bold width. Each pixel check first fills the bitmap white, so anything dark or
 * blue afterwards was put there by Draw. The last test makes a real HtmlView window in the UiTest
 * fixture, feeds it with AddText then EndOfSource, and drives it with pointer messages to check
 * scrolling and link taps.
 */
#include "platform/ui/controls/html_view.h"

#include <gtest/gtest.h>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/ui/control_classes.h"
#include "tests/ui/ui_fixture.h"

namespace ui {
namespace {

// A paragraph followed by a right-aligned button named cmd:10; the wrap test and the DPI test both
// lay out this same source, so they measure the same button.
constexpr char kDayWarning[] =
    "<html><body><p>Today's traffic exceeds 5 MB.</p><p align=right><input type=button "
    "name='cmd:10' value='Ok'></body></html>";

// Dark pixels in a rectangle of a picture drawn on white.
int DarkPixels(const gfx::DeviceContext& dc, const gfx::Rect& r) {
  // Counts pixels whose green channel is under 128. On white, both black text and pure blue
  // (0,0,255) have low green, so this one channel catches either ink. The bounds are half-open:
  // right and bottom are excluded.
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      if (gfx::GreenOf(dc.GetPixel(x, y)) < 128) ++n;
    }
  }
  return n;
}

// The cases check that attribute names and values match in any case, that the value is escaped
// (a<b becomes a&lt;b), that a text input vanishes while the text around it stays, that a tag
// merely starting with "input" is untouched, and that an unterminated tag passes through as
// written.
TEST(HtmlLayoutTest, ButtonsBecomeFramedLinksAndOtherInputsAreDropped) {
  struct Case {
    const char* html;
    const char* expected;
  } cases[] = {
      {"<p align=right><input type=button name='cmd:10' value='Ok'></p>",
       "<p align=right><a class=\"tb-button\" href=\"cmd:10\">Ok</a></p>"},
      {"<INPUT TYPE=\"Button\" NAME=\"x\" VALUE=\"a<b\"/>",
       "<a class=\"tb-button\" href=\"x\">a&lt;b</a>"},
      {"a<input type=text name=t>b", "ab"},
      {"<inputs>x</inputs>", "<inputs>x</inputs>"},
      {"no tags", "no tags"},
      {"unclosed <input type=button", "unclosed <input type=button"},
  };
  for (const Case& c : cases) {
    // Streaming the source makes a failing case name itself.
    EXPECT_EQ(HtmlLayout::RewriteButtons(c.html), c.expected) << c.html;
  }
}

TEST(HtmlLayoutTest, WarningTextWrapsAndItsOkButtonSitsRightAndAnswersATap) {
  HtmlLayout layout;
  layout.SetSource(kDayWarning, 120);
  EXPECT_LE(layout.width(), 120);
  auto buttons = layout.Buttons();
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].name, "cmd:10");
  const gfx::Rect& b = buttons[0].rect;
  // At a layout width of 120, a left edge past 60 puts the button in the right half.
  EXPECT_GT(b.left, 60) << "right-aligned";
  EXPECT_LE(b.right, 120);
  // The text takes two lines at this width, the button comes below them.
  int line = 13;
  // With 13-pixel lines, 2 * 13 - 2 = 24, so the button must start below about two full lines,
  // allowing two pixels of slack.
  EXPECT_GT(b.top, 2 * line - 2);
  EXPECT_GE(layout.height(), b.bottom);

  // Tap returns the name of the button under the point, and an empty string over text at (2,2) or
  // three pixels left of the button.
  EXPECT_EQ(layout.Tap((b.left + b.right) / 2, (b.top + b.bottom) / 2), "cmd:10");
  EXPECT_EQ(layout.Tap(2, 2), "");
  EXPECT_EQ(layout.Tap(b.left - 3, (b.top + b.bottom) / 2), "");

  gfx::Bitmap bitmap(120, layout.height());
  gfx::DeviceContext dc(&bitmap);
  dc.FillRect(gfx::Rect{0, 0, 120, layout.height()}, gfx::kWhite);
  layout.Draw(dc, 0, 0, gfx::Rect{0, 0, 120, layout.height()});
  // Everything above the button's top is the wrapped paragraph, so more than 40 dark pixels there
  // shows it was drawn.
  EXPECT_GT(DarkPixels(dc, gfx::Rect{0, 0, 120, b.top}), 40) << "the text is drawn";
  // The button's frame: its whole top edge is black.
  EXPECT_EQ(DarkPixels(dc, gfx::Rect{b.left, b.top, b.right, b.top + 1}), b.width());
  // Inflate(-2, -2) pulls each side in by two pixels, keeping the frame out of the count so only
  // the label is left.
  EXPECT_GT(DarkPixels(dc, b.Inflate(-2, -2)), 5) << "the button's text";
}

// The second layout uses options with twice the DPI and a 22-pixel default font, and is laid out
// at twice the width, 400 against 200. Width must come within a fifth of double: a 40-pixel button
// must grow to 72..88. Height gets a third because row heights round.
TEST(HtmlLayoutTest, ButtonsScaleWithTheDpi) {
  HtmlLayout at96;
  at96.SetSource(kDayWarning, 200);
  HtmlLayout at192(
      HtmlLayout::Options{.default_face = "Tahoma", .default_font_px = 22, .dpi = 192});
  at192.SetSource(kDayWarning, 400);
  ASSERT_EQ(at96.Buttons().size(), 1u);
  ASSERT_EQ(at192.Buttons().size(), 1u);
  const gfx::Rect small = at96.Buttons()[0].rect;
  const gfx::Rect large = at192.Buttons()[0].rect;
  EXPECT_NEAR(large.width(), 2 * small.width(), small.width() / 5);
  EXPECT_NEAR(large.height(), 2 * small.height(), small.height() / 3);  // cells round
}

// The first ShrinkToWidth narrows a 300-pixel layout to the text "Hi", so the width must end up
// between 6 and 39.
TEST(HtmlLayoutTest, ShrinkToWidthTakesTheWidestLine) {
  HtmlLayout layout;
  layout.SetSource("<p>Hi</p>", 300);
  layout.ShrinkToWidth(300);
  EXPECT_GT(layout.width(), 5);
  EXPECT_LT(layout.width(), 40);
  // A text longer than the limit keeps the limit.
  layout.SetSource("<p>a long line of words that does not fit in fifty pixels</p>", 50);
  // This text wraps at 50, so the width stays within the limit and the several lines make the
  // layout taller than 30.
  layout.ShrinkToWidth(50);
  EXPECT_LE(layout.width(), 50);
  EXPECT_GT(layout.height(), 30);
}

TEST(HtmlLayoutTest, BoldIsWiderThanNormal) {
  HtmlLayout normal, bold;
  normal.SetSource("<p>Bold runs wider on the line</p>", 400);
  normal.ShrinkToWidth(400);
  bold.SetSource("<p><b>Bold runs wider on the line</b></p>", 400);
  bold.ShrinkToWidth(400);
  // Both layouts are shrunk to their single line, so content_width compares the rendered length of
  // the same words.
  EXPECT_GT(bold.content_width(), normal.content_width());
}

TEST(HtmlLayoutTest, ALinkIsUnderlined) {
  HtmlLayout layout;
  layout.SetSource("<p><a href=x>Linked</a></p>", 100);
  gfx::Bitmap bitmap(100, layout.height());
  gfx::DeviceContext dc(&bitmap);
  dc.FillRect(gfx::Rect{0, 0, 100, layout.height()}, gfx::kWhite);
  layout.Draw(dc, 0, 0, gfx::Rect{0, 0, 100, layout.height()});
  // Some row holds a run of the link colour as long as the word.
  int longest = 0;
  for (int y = 0; y < layout.height(); ++y) {
    int run = 0;
    for (int x = 0; x < 100; ++x) {
      // Any other colour resets the run, so only contiguous blue counts.
      run = dc.GetPixel(x, y) == gfx::Rgb(0, 0, 255) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_GT(longest, 25);
}

// A report longer than its view: the pen drags it up and down, a drag is no tap, and a link that
// was below the view answers a tap once it is scrolled into view.
class HtmlViewScrollTest : public testing::UiTest {};

TEST_F(HtmlViewScrollTest, ATallDocumentScrollsWithThePenAndTapsFollowIt) {
  platform::CreateWindowParams params;
  params.class_name = kHtmlViewClass;
  params.style = platform::WS_VISIBLE;
  params.x = 0;
  params.y = 100;
  params.width = 200;
  params.height = 60;
  // The view is 200 by 60 at screen y 100, far shorter than 30 lines plus the link, so max_scroll
  // must exceed 100.
  const Hwnd hwnd = ws_.CreateWindow(params);
  auto* view = dynamic_cast<HtmlView*>(ui_.FromHandle(hwnd));
  ASSERT_NE(view, nullptr);
  std::vector<std::string> links;
  view->on_link = [&](const std::string& name) { links.push_back(name); };
  std::string html = "<html><body>";
  for (int i = 0; i < 30; ++i) html += "line " + std::to_string(i) + "<br>";
  html += "<a href=end>the end</a></body></html>";
  view->AddText(html);
  view->EndOfSource();
  ASSERT_GT(view->max_scroll(), 100);
  EXPECT_EQ(view->scroll_position(), 0);

  // The pen goes down at y 150 and lifts at 110, 40 pixels higher, and the position becomes
  // exactly 40. The content follows the pen one to one, and because the pen moved, no link fires.
  ws_.Pointer(platform::WM_LBUTTONDOWN, 50, 150);
  ws_.Pointer(platform::WM_MOUSEMOVE, 50, 130);
  ws_.Pointer(platform::WM_LBUTTONUP, 50, 110);
  ws_.RunPending();
  EXPECT_EQ(view->scroll_position(), 40);
  EXPECT_TRUE(links.empty());

  // 1 << 20 is 1048576, far past the end, so the position is clamped to max_scroll.
  view->ScrollTo(1 << 20);  // held at the end
  EXPECT_EQ(view->scroll_position(), view->max_scroll());
  // The link is now on the view's last line.
  const int last_line_y = 100 + 60 - 8;
  // Tap takes screen coordinates: 152 is 8 pixels above the view's bottom edge at 160, inside the
  // last line where "the end" now sits.
  ws_.Tap(20, last_line_y);
  ws_.RunPending();
  EXPECT_EQ(links, std::vector<std::string>{"end"});
  ws_.DestroyWindow(hwnd);
}

}  // namespace
}  // namespace ui
