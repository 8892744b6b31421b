// devicectl request-data/bubbles/answer: ask the running service for its figures as the Today
// item does, and see and answer what the shell shows (bubbles, message boxes).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/messages.h"
#include "devicehost/devicectl.h"
#include "platform/core/text.h"
#include "platform/core/window_tree.h"
#include "platform/linux/shell/shell_protocol.h"
#include "platform/linux/windows/linux_window_system.h"

namespace devicehost {
namespace {

using platform::Hwnd;
using platform::linux_backend::LinuxWindowSystem;

// The range in the usage text is the one RunRequestData checks: PERIOD is parsed as a whole number
// and must fit in 32 unsigned bits, so values other than 0, 1 and 2 are still accepted and sent
// on.
constexpr const char* kRequestUsage =
    "devicectl request-data PERIOD   (ask the service for the figures of a period: 0 day, 1 week, "
    "2 month, other: session)";
constexpr const char* kBubblesUsage =
    "devicectl bubbles [ok ID]   (list the shell's bubbles and every program's waiting message "
    "boxes; ok presses a bubble's button)";
constexpr const char* kAnswerUsage =
    "devicectl answer yes|no|ok   (answer the first message box that bubbles lists)";

// A window of this process that keeps the WM_COPYDATA blocks it receives.
Hwnd ReplyWindow(LinuxWindowSystem& ws, std::vector<std::pair<uint64_t, std::string>>* got) {
  platform::WindowClass wc;
  wc.name = "DevicectlReply";
  // The procedure handles WM_COPYDATA only. Each block is appended to got as (dwData, bytes),
  // copied at cbData length so embedded zero bytes are kept, and the message is answered with 1.
  // Every other message goes to DefWindowProc.
  wc.proc = [&ws, got](Hwnd h, uint32_t m, platform::WParam w,
                       platform::LParam l) -> platform::LResult {
    if (m != platform::WM_COPYDATA) return ws.DefWindowProc(h, m, w, l);
    const auto* data = reinterpret_cast<const platform::CopyDataStruct*>(l);
    got->emplace_back(data->dwData,
                      std::string(static_cast<const char*>(data->lpData), data->cbData));
    return 1;
  };
  // A failed class registration returns kNoWindow, and both callers report it as "cannot create a
  // window".
  if (!ws.RegisterClass(wc).ok()) return platform::kNoWindow;
  return ws.CreateWindow(
      {.class_name = wc.name, .title = "devicectl", .style = platform::WS_POPUP});
}

int RunRequestData(CtlContext& ctx, const std::vector<std::string>& args) {
  long long period;
  // For example, "2" passes, while "-1", "4294967296" and "two" give the usage error, so the later
  // cast to LParam always carries a value that fits in 32 unsigned bits.
  if (args.size() != 1 || !ParseInteger(args[0], &period) || period < 0 || period > 0xFFFFFFFFll) {
    return ctx.Usage("request-data needs a PERIOD from 0 to 4294967295", kRequestUsage);
  }
  auto ws = ctx.Windows();
  if (!ws.ok()) return ctx.Fail(ws.status());
  platform::WindowSystemTree tree(**ws);
  auto service = common::FindServiceWindow(tree);
  if (!service) return ctx.Fail("the service is not running (no \"STNotifyIcon\" window)");
  std::vector<std::pair<uint64_t, std::string>> got;
  Hwnd me = ReplyWindow(**ws, &got);
  if (me == platform::kNoWindow) return ctx.Fail("cannot create a window");
  // The request's message number is looked up by registering the shared name from common, not
  // taken from a fixed constant.
  uint32_t request = (*ws)->RegisterWindowMessage(common::kRequestDataMessage);
  (*ws)->SendMessage(*service, request, me, static_cast<platform::LParam>(period));
  // The answer arrives while the request waits; nothing comes after it returned.
  if (got.empty()) return ctx.Fail("the service did not answer");
  // Only the first block received is decoded; any further blocks in got are ignored.
  const std::string& block = got.front().second;
  auto reply =
      common::DecodeDataReply({reinterpret_cast<const unsigned char*>(block.data()), block.size()});
  if (!reply.ok()) return ctx.Fail(reply.status());
  // %.17g prints cost with enough significant digits to read the same double back.
  std::printf(
      "period: %u\ntraffic: %u\ncost: %.17g\nspeed: %u\nbattery_percent: %d\n"
      "battery_minutes: %d\nflag: %d\nconnected: %d\n",
      reply->period, reply->traffic, reply->cost, reply->speed, reply->battery_percent,
      reply->battery_minutes, reply->flag, reply->connected);
  return kExitOk;
}

// One line of text as printed: line breaks and tabs shown as \n and \t.
std::string OneLine(const std::string& text) {
  // Escaping these three characters keeps each printed bubble or box on one tab-separated line, so
  // a caption "a<TAB>b" prints as the four characters a, \, t, b.
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// A message box of the framework: its program draws it (a window of the class "MessageBox"),
// where the shell draws its own boxes. Both kinds are listed and answered alike.
struct ProgramBox {
  // The top-level "MessageBox" window itself; RunAnswer formats it as a handle for AskDialog.
  Hwnd window;
  std::string caption;
  // The text of the first "static" child only; later static children are not read.
  std::string text;
  // Labels in child-window order, matched exactly against a Choice's button.
  std::vector<std::string> buttons;  // "OK", "Yes", "No", "Cancel"
};

// The framework's boxes on the screen, oldest first (handles grow with each new window).
std::vector<ProgramBox> ProgramBoxes(platform::WindowSystem& ws) {
  std::vector<ProgramBox> boxes;
  for (Hwnd h : ws.TopLevelWindows()) {
    // The class name must equal "MessageBox" exactly, while child classes below are compared
    // ignoring case. Hidden boxes are skipped.
    if (ws.GetClassName(h) != "MessageBox" || !ws.IsWindowVisible(h)) continue;
    ProgramBox box{h, ws.GetWindowText(h), "", {}};
    for (Hwnd c = ws.GetWindow(h, platform::GW_CHILD); c != 0;
         c = ws.GetWindow(c, platform::GW_HWNDNEXT)) {
      std::string cls = ws.GetClassName(c);
      if (platform::EqualsIgnoreCase(cls, "static") && box.text.empty()) {
        box.text = ws.GetWindowText(c);
      } else if (platform::EqualsIgnoreCase(cls, "Button")) {
        box.buttons.push_back(ws.GetWindowText(c));
      }
    }
    boxes.push_back(std::move(box));
  }
  // Sorting by handle puts the lowest handle first, and RunAnswer answers boxes.front().
  std::sort(boxes.begin(), boxes.end(),
            [](const ProgramBox& a, const ProgramBox& b) { return a.window < b.window; });
  return boxes;
}

int RunBubbles(CtlContext& ctx, const std::vector<std::string>& args) {
  using namespace platform::linux_backend;
  // Accepted forms are no arguments, or exactly the two words "ok ID".
  if (!args.empty() && !(args.size() == 2 && args[0] == "ok")) {
    return ctx.Usage("bubbles takes nothing, or ok ID", kBubblesUsage);
  }
  auto ws = ctx.Windows();
  if (!ws.ok()) return ctx.Fail(ws.status());
  if (FindShellWindow(**ws) == platform::kNoWindow)
    return ctx.Fail("the shell has no bubbles (old devicehost?)");
  std::vector<std::pair<uint64_t, std::string>> got;
  Hwnd me = ReplyWindow(**ws, &got);
  if (me == platform::kNoWindow) return ctx.Fail("cannot create a window");
  // The kList request carries this process's reply window as a 32-bit value. got is checked
  // straight after, so the shell's WM_COPYDATA reply must arrive before SendShellRequest returns.
  SendShellRequest(**ws, ShellOp::kList, EncodeU32(me));
  if (got.empty()) return ctx.Fail("the shell did not answer");
  auto state = DecodeShellState(
      {reinterpret_cast<const uint8_t*>(got.front().second.data()), got.front().second.size()});
  if (!state) return ctx.Fail("the shell's answer is damaged");
  // Bubbles print as "ID<TAB>title<TAB>html". The shell's boxes come before the framework's, which
  // is the order in which RunAnswer tries them.
  if (args.empty()) {
    for (const auto& b : state->bubbles) {
      std::printf("%u\t%s\t%s\n", b.id, OneLine(b.title).c_str(), OneLine(b.html).c_str());
    }
    for (const auto& m : state->boxes) {
      std::printf("box\t%s\t%s\n", OneLine(m.caption).c_str(), OneLine(m.text).c_str());
    }
    for (const ProgramBox& m : ProgramBoxes(**ws)) {
      std::printf("box\t%s\t%s\n", OneLine(m.caption).c_str(), OneLine(m.text).c_str());
    }
    return kExitOk;
  }
  long long id;
  // The ID must fit in 32 unsigned bits so that the cast in the comparison below is exact;
  // "4294967296" is a usage error rather than matching bubble 0.
  if (!ParseInteger(args[1], &id) || id < 0 || id > 0xFFFFFFFFll)
    return ctx.Usage("bad ID", kBubblesUsage);
  for (const auto& b : state->bubbles) {
    if (b.id != static_cast<uint32_t>(id)) continue;
    // The command to press is taken from the bubble's html, so a bubble whose html yields none
    // cannot be pressed.
    auto command = HtmlCommand(b.html);
    if (!command) return ctx.Fail("bubble " + args[1] + " has no button");
    BubbleRef ref{b.id, b.class_id, *command};
    // Only a reply of exactly 1 counts as pressed; every other value fails.
    if (SendShellRequest(**ws, ShellOp::kPress, EncodeBubbleRef(ref)) != 1) {
      return ctx.Fail("the shell refused");
    }
    return kExitOk;
  }
  // Reached when no bubble in the list fetched above has the ID.
  return ctx.Fail("no bubble " + args[1]);
}

int RunAnswer(CtlContext& ctx, const std::vector<std::string>& args) {
  using namespace platform::linux_backend;
  // Each choice maps the command-line word to the answer code the shell gets and to the button
  // label looked for on a framework box.
  struct Choice {
    const char* word;
    int answer;
    const char* button;  // its label on a box of the framework
  };
  static constexpr Choice kChoices[] = {
      {"yes", platform::IDYES, "Yes"}, {"no", platform::IDNO, "No"}, {"ok", platform::IDOK, "OK"}};
  // answer stays 0 unless args is exactly one of the three words, so 0 marks an unknown or missing
  // word.
  int answer = 0;
  const char* button = "";
  for (const Choice& c : kChoices) {
    if (args.size() == 1 && args[0] == c.word) {
      answer = c.answer;
      button = c.button;
    }
  }
  if (answer == 0) return ctx.Usage("answer needs yes, no or ok", kAnswerUsage);
  std::vector<ProgramBox> boxes;
  {
    // This ws lives only in this block and is released before AskDialog, which gets its own from
    // ctx.
    auto ws = ctx.Windows();
    if (!ws.ok()) return ctx.Fail(ws.status());
    // The shell's boxes come first, as `bubbles` lists them.
    if (SendShellRequest(**ws, ShellOp::kAnswer, EncodeU32(static_cast<uint32_t>(answer))) == 1) {
      return kExitOk;
    }
    boxes = ProgramBoxes(**ws);
  }
  if (boxes.empty()) return ctx.Fail("no message box is waiting");
  // A framework box is answered as a tap on its button.
  const ProgramBox& box = boxes.front();
  // For example, "answer no" on a box whose only button is "OK" fails here and no tap is sent.
  if (std::find(box.buttons.begin(), box.buttons.end(), button) == box.buttons.end()) {
    return ctx.Fail("the message box \"" + box.caption + "\" has no " + button + " button");
  }
  char handle[16];
  // A handle 0x1A2B is written as "0x00001A2B", the text that AskDialog resolves back to the
  // window.
  std::snprintf(handle, sizeof(handle), "0x%08X", box.window);
  // The answer code is sent as the control id to tap, so the box's button is addressed by the code
  // (IDNO for "no").
  return AskDialog(ctx, handle, {"control", std::to_string(answer), "tap"});
}

const CtlCommandRegistration kRequestData({"request-data", kRequestUsage, RunRequestData});
const CtlCommandRegistration kBubbles({"bubbles", kBubblesUsage, RunBubbles});
const CtlCommandRegistration kAnswer({"answer", kAnswerUsage, RunAnswer});

}  // namespace
}  // namespace devicehost
