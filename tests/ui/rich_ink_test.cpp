#include "platform/ui/controls/rich_ink.h"

#include <gtest/gtest.h>

#include "platform/ui/control_classes.h"
#include "tests/ui/ui_fixture.h"

namespace ui {
namespace {

using Segments = std::vector<RichInkSegment>;

// Plain has an empty target, Link the given one; the expected vectors compare to the parser's
// output with ==.
RichInkSegment Plain(const char* text) { return {text, {}}; }
RichInkSegment Link(const char* text, const char* target) { return {text, target}; }

// The target's quotes are stripped, spaces at the end of plain text are kept, and a stray "<"
// between two links becomes its own plain segment. The broken cases cover a missing quote, brace
// or ">", a space before "{" or after "}", empty text or target, ">" in an unquoted target, a
// newline in the text, other tags, an empty scheme and markup cut short.
TEST(RichInkMarkupTest, LinksAreFoundAndAnythingElseIsPlainText) {
  struct Case {
    const char* markup;
    Segments expected;
  } cases[] = {
      {"Select <file:\"\\Windows\\cmdmsg 123 49152\"{Custom}> to edit   ",
       {Plain("Select "), Link("Custom", "file:\\Windows\\cmdmsg 123 49152"),
        Plain(" to edit   ")}},
      {"<file:\\Windows\\prog.exe{Go}>", {Link("Go", "file:\\Windows\\prog.exe")}},
      // A quoted target may hold the characters that end the others.
      {"<file:\"a{b}>c\"{T}>.", {Link("T", "file:a{b}>c"), Plain(".")}},
      {"<file:a{A}><<file:b{B}>", {Link("A", "file:a"), Plain("<"), Link("B", "file:b")}},
      {"", {}},
      {"no markup", {Plain("no markup")}},
      // Broken markup shows as written.
      {"a <file:\"\\Windows\\cmdmsg 1 2{Custom}> b",
       {Plain("a <file:\"\\Windows\\cmdmsg 1 2{Custom}> b")}},
      {"<file:\"x\"{Custom> rest", {Plain("<file:\"x\"{Custom> rest")}},
      {"<file:\"x\"{Custom}", {Plain("<file:\"x\"{Custom}")}},
      {"<file:\"x\"{Custom} >", {Plain("<file:\"x\"{Custom} >")}},
      {"<file:\"x\" {Custom}>", {Plain("<file:\"x\" {Custom}>")}},
      {"<file:\"x\"{}>", {Plain("<file:\"x\"{}>")}},
      {"<file:{x}>", {Plain("<file:{x}>")}},
      {"<file:a>b{x}>", {Plain("<file:a>b{x}>")}},
      {"<file:\"x\"{two\nlines}>", {Plain("<file:\"x\"{two\nlines}>")}},
      {"<b>bold</b>", {Plain("<b>bold</b>")}},
      {"<:x{y}>", {Plain("<:x{y}>")}},
      {"a<", {Plain("a<")}},
      {"<", {Plain("<")}},
      {"<file:", {Plain("<file:")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseRichInkMarkup(c.markup), c.expected) << c.markup;
  }
  // A target or shown text of up to 1024 characters makes a link; a longer one is plain text.
  for (bool in_target : {true, false}) {
    for (size_t n : {1024u, 1025u}) {
      std::string part(n, 'x');
      // The long part goes either into a quoted target or into the shown text of a short unquoted
      // target.
      std::string markup = in_target ? "<file:\"" + part + "\"{y}>" : "<file:x{" + part + "}>";
      Segments got = ParseRichInkMarkup(markup);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].is_link(), n == 1024u) << in_target << " " << n;
      // When the result is plain, its one segment must be the whole markup unchanged; for a link
      // both sides are empty and the check is vacuous.
      EXPECT_EQ(got[0].is_link() ? "" : got[0].text, got[0].is_link() ? "" : markup);
    }
  }
}

TEST(RichInkMarkupTest, TheHtmlEscapesTextAndNumbersTheLinks) {
  // The escapes are <, >, & and ", and \r\n becomes \n. The link text is escaped too, and each
  // href is the link's index (0, 1) rather than its target.
  Segments s = {Plain("a<b> & \"c\"\r\n"), Link("<x>", "file:\"q\""), Link("y", "file:z")};
  EXPECT_EQ(RichInkToHtml(s),
            "a&lt;b&gt; &amp; &quot;c&quot;\n<a href=\"0\">&lt;x&gt;</a><a href=\"1\">y</a>");
}

// The command name matches in any case, with or without ".EXE", and extra spaces are allowed. A
// negative window wraps as 32 bits: -5 becomes 0xFFFFFFFB. The message must be non-negative and
// fit; 99999999999 fails. There must be exactly two numbers, and the name must be cmdmsg followed
// by a space.
TEST(RichInkMarkupTest, OnlyTheCmdMsgCommandWithAWindowAndAMessageIsACommand) {
  struct Case {
    const char* target;
    std::optional<CmdMsgTarget> expected;
  } cases[] = {
      {"file:\\Windows\\cmdmsg 123 49152", CmdMsgTarget{123, 49152}},
      {"\\WINDOWS\\CMDMSG.EXE  -5 7 ", CmdMsgTarget{0xFFFFFFFBu, 7}},
      {"file:\\Windows\\cmdmsg 4294967295 1", CmdMsgTarget{0xFFFFFFFFu, 1}},
      {"file:\\Windows\\cmdmsg 123", std::nullopt},
      {"file:\\Windows\\cmdmsg 1 2 3", std::nullopt},
      {"file:\\Windows\\cmdmsg 1 x", std::nullopt},
      {"file:\\Windows\\cmdmsg 1 -2", std::nullopt},
      {"file:\\Windows\\cmdmsg 1 99999999999", std::nullopt},
      {"file:\\Windows\\cmdmsgs 1 2", std::nullopt},
      {"file:\\Windows\\cmdmsg1 2", std::nullopt},
      {"file:\\Windows\\prog 1 2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCmdMsgTarget(c.target), c.expected) << c.target;
}

// A page holding the line: records the notifications and the messages it gets.
class RichInkTest : public testing::UiTest {
 protected:
  // The page and its line go with their windows, as a page's controls do.
  void TearDown() override {
    // page_ stays 0 if SetUp failed before creating it; in that case nothing is destroyed.
    if (page_ != 0) ws_.DestroyWindow(page_);
  }
  void SetUp() override {
    ASSERT_TRUE(ws_.RegisterClass({"RichInkTestPage",
                                   [this](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
                                     // For each WM_NOTIFY the page answers page_answer_, whatever
                                     // the code. A nonzero answer tells the line that the page
                                     // handled the link.
                                     if (msg == platform::WM_NOTIFY) {
                                       auto* n = reinterpret_cast<RichInkLinkNotify*>(l);
                                       if (n->header.code == kRichInkNotifyLink) {
                                         // Records each link notification as "target|text".
                                         notified_.push_back(std::string(n->target) + "|" +
                                                             n->text);
                                         EXPECT_EQ(n->header.id, 1036);
                                         EXPECT_EQ(n->header.from, line_);
                                       }
                                       return page_answer_;
                                     }
                                     // The registered message is counted and still passed to
                                     // DefWindowProc.
                                     if (msg == custom_message_) ++custom_messages_;
                                     return ws_.DefWindowProc(h, msg, w, l);
                                   },
                                   0xFFFFFF})
                    .ok());
    platform::CreateWindowParams p;
    p.class_name = "RichInkTestPage";
    p.style = platform::WS_VISIBLE;
    p.x = 0, p.y = 26, p.width = 240, p.height = 200;
    page_ = ws_.CreateWindow(p);
    ASSERT_NE(page_, 0u);
    // Registering the same name always yields the same id, so the markup built in TariffLine can
    // address this message.
    custom_message_ = ws_.RegisterWindowMessage("TallybandSetCustomTariff");
    platform::CreateWindowParams c;
    c.class_name = kRichInkClass;
    c.style = platform::WS_CHILD | platform::WS_VISIBLE;
    c.ex_style = 0x100000;
    c.parent = page_;
    c.x = 10, c.y = 20, c.width = 200, c.height = 20;
    line_ = ws_.CreateWindow(c);
    ASSERT_NE(line_, 0u);
    // The id 1036 set here is the one the page procedure expects in every notification header.
    ControlFromHandle(ui_, line_)->set_id(1036);
  }

  void LoadMarkup(const std::string& markup) {
    // wParam carries the length, so the markup needs no terminator; a successful load returns 1.
    // RunPending lets the repaint finish before any pixel reads.
    EXPECT_EQ(ws_.SendMessage(line_, kRichInkSetLinkText, markup.size(),
                              reinterpret_cast<LParam>(markup.data())),
              1);
    ws_.RunPending();
  }
  std::string TariffLine() {
    char buf[200];
    // The quoted target names this page's handle and the registered message, so tapping the link
    // should deliver that message to the page. The padded text fits easily in 200 characters.
    std::snprintf(buf, sizeof buf, "%s<file:\"\\Windows\\cmdmsg %d %d\"{%s}>%s", "Select ",
                  static_cast<int>(page_), static_cast<int>(custom_message_), "Custom",
                  " to edit            ");
    return buf;
  }

  // The screen rectangle of the pixels in the link colour within the line; empty when none.
  platform::Rect LinkPixels() {
    platform::Rect r = ws_.GetWindowRect(line_);
    platform::ScreenView s = ws_.GetScreen();
    // The box starts inverted (left at r.right, right at r.left), so it stays empty until the
    // first matching pixel; each match widens it, and x + 1, y + 1 keep the bounds exclusive.
    platform::Rect box{r.right, r.bottom, r.left, r.top};
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        // The screen is 3 bytes per pixel. A pixel counts as the link colour when its first two
        // bytes are under 64 and the third is over 192.
        const uint8_t* p = s.pixels + size_t(y) * s.stride + size_t(x) * 3;
        if (p[0] < 64 && p[1] < 64 && p[2] > 192) {
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                 std::max(box.bottom, y + 1)};
        }
      }
    }
    return box.empty() ? platform::Rect{} : box;
  }
  int LinkPixelsInRow(const platform::Rect& box, int y) {
    platform::ScreenView s = ws_.GetScreen();
    int n = 0;
    for (int x = box.left; x < box.right; ++x) {
      const uint8_t* p = s.pixels + size_t(y) * s.stride + size_t(x) * 3;
      if (p[0] < 64 && p[1] < 64 && p[2] > 192) ++n;
    }
    return n;
  }

  Hwnd page_ = 0, line_ = 0;
  uint32_t custom_message_ = 0;
  LResult page_answer_ = 0;
  std::vector<std::string> notified_;
  int custom_messages_ = 0;
};

TEST_F(RichInkTest, TheLinkIsUnderlinedAndATapOnItTellsThePageAndPostsItsMessage) {
  LoadMarkup(TariffLine());
  // The window text is the segments' text with the markup removed.
  EXPECT_EQ(ws_.GetWindowText(line_), "Select Custom to edit            ");
  platform::Rect link = LinkPixels();
  ASSERT_FALSE(link.empty()) << "the link is drawn in the link colour";
  platform::Rect line = ws_.GetWindowRect(line_);
  EXPECT_GT(link.left, line.left + 20) << "after \"Select \"";
  EXPECT_LT(link.width(), 60);
  // Every pixel across the link's bottom row is link-coloured, so it is an underline rather than
  // glyph ink.
  EXPECT_EQ(LinkPixelsInRow(link, link.bottom - 1), link.width()) << "underlined";

  // A tap beside the link (on "Select") does nothing.
  ws_.Tap(line.left + 3, link.top + link.height() / 2);
  ws_.RunPending();
  EXPECT_TRUE(notified_.empty());
  EXPECT_EQ(custom_messages_, 0);

  ws_.Tap(link.left + link.width() / 2, link.top + link.height() / 2);
  ws_.RunPending();
  // The target is built the same way as in TariffLine, so a match shows the full target reached
  // the page unchanged.
  std::string target =
      "file:\\Windows\\cmdmsg " + std::to_string(page_) + " " + std::to_string(custom_message_);
  EXPECT_EQ(notified_, std::vector<std::string>{target + "|Custom"});
  EXPECT_EQ(custom_messages_, 1);

  // A page that handles the notification keeps the command from running.
  page_answer_ = 1;
  // With page_answer_ at 1 the page is still notified, but the message count stays at 1.
  ws_.Tap(link.left + link.width() / 2, link.top + link.height() / 2);
  ws_.RunPending();
  EXPECT_EQ(notified_.size(), 2u);
  EXPECT_EQ(custom_messages_, 1);

  // Pressed on the link but lifted off it: no tap.
  page_answer_ = 0;
  ws_.Pointer(platform::WM_LBUTTONDOWN, link.left + 2, link.top + link.height() / 2);
  // Pressed on the link, lifted near the line's right end: the lift is off the link, so nothing
  // fires.
  ws_.Pointer(platform::WM_LBUTTONUP, line.right - 3, link.top + link.height() / 2);
  ws_.RunPending();
  EXPECT_EQ(notified_.size(), 2u);
}

TEST_F(RichInkTest, AutomationTapsTheLinkAndNamesIt) {
  LoadMarkup(TariffLine());
  auto* control = ControlFromHandle(ui_, line_);
  std::vector<std::string> words;
  // AutomationState names the link as "link=Custom"; Automate("tap") runs the same path as a real
  // tap, notifying and then posting.
  control->AutomationState(words);
  EXPECT_EQ(words, std::vector<std::string>{"link=Custom"});
  ASSERT_TRUE(control->Automate("tap", "").ok());
  ws_.RunPending();
  EXPECT_EQ(notified_.size(), 1u);
  EXPECT_EQ(custom_messages_, 1);
}

TEST_F(RichInkTest, PlainAndBrokenTextShowWithoutALink) {
  struct Case {
    // Each case loads text its own way; notified_ and custom_messages_ are never reset, so each
    // check covers every case so far.
    std::function<void()> load;
    const char* shown;
  } cases[] = {
      {[&] { LoadMarkup("Select <file:\"\\Windows\\cmdmsg 1 2{Custom}> to edit"); },
       "Select <file:\"\\Windows\\cmdmsg 1 2{Custom}> to edit"},
      {[&] {
         std::string text = "Plain <file:x{y}> text";
         // Markup sent through WM_SETTEXT is shown literally; only kRichInkSetLinkText parses
         // links.
         ws_.SendMessage(line_, platform::WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
         ws_.RunPending();
       },
       "Plain <file:x{y}> text"},
      // A title changed behind the control's back is shown as it is.
      {[&] {
         LoadMarkup(TariffLine());
         // Setting the window text after a load replaces the shown text, and the link goes with
         // it.
         ws_.SetWindowText(line_, "Retitled");
         ws_.InvalidateRect(line_, nullptr, true);
         ws_.RunPending();
       },
       "Retitled"},
  };
  for (const Case& c : cases) {
    c.load();
    EXPECT_EQ(ws_.GetWindowText(line_), c.shown);
    EXPECT_TRUE(LinkPixels().empty()) << c.shown;
    platform::Rect line = ws_.GetWindowRect(line_);
    // Taps every 4 pixels across the middle row; with no link drawn, none of them may fire.
    for (int x = line.left + 1; x < line.right; x += 4) ws_.Tap(x, line.top + line.height() / 2);
    ws_.RunPending();
    EXPECT_TRUE(notified_.empty()) << c.shown;
    EXPECT_EQ(custom_messages_, 0) << c.shown;
  }
  // A length shorter than the text cuts it; none at all loads nothing.
  std::string text = "Cut <file:a{here}> never";
  // A length of 4 keeps only "Cut ", so the link after it is never seen.
  ws_.SendMessage(line_, kRichInkSetLinkText, 4, reinterpret_cast<LParam>(text.c_str()));
  EXPECT_EQ(ws_.GetWindowText(line_), "Cut ");
  // A null pointer loads nothing, returns 0 and leaves the text as it was.
  EXPECT_EQ(ws_.SendMessage(line_, kRichInkSetLinkText, 4, 0), 0);
  EXPECT_EQ(ws_.GetWindowText(line_), "Cut ");
}

TEST_F(RichInkTest, ViewSettingsAreKept) {
  uint32_t block[6] = {4, 0, 0, 0, 4, 0};
  // A block of six 32-bit words is accepted (returns 1) and kept as it was sent.
  EXPECT_EQ(ws_.SendMessage(line_, kRichInkSetViewSettings, 0, reinterpret_cast<LParam>(block)), 1);
  auto* ink = static_cast<RichInk*>(ControlFromHandle(ui_, line_));
  EXPECT_EQ(ink->view_settings(), (std::array<uint32_t, 6>{4, 0, 0, 0, 4, 0}));
}

}  // namespace
}  // namespace ui
