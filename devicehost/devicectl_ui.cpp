// devicectl's dialog automation: controls, control, dialog. The program that owns the dialog
// answers; devicectl sends it the request as WM_COPYDATA and waits for the reply on a window of
// its own (the reply comes before an action that opens another dialog goes on).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "devicehost/devicectl.h"
#include "platform/ui/automation.h"

namespace devicehost {
namespace {

using platform::Hwnd;
using platform::linux_backend::LinuxWindowSystem;

constexpr char kControlsUsage[] = "devicectl controls WINDOW";
constexpr char kControlUsage[] =
    "devicectl control WINDOW ID text TEXT | choose ITEM | check 0|1 | tap | date YYYY-MM-DD | "
    "pos N";
constexpr char kDialogUsage[] = "devicectl dialog WINDOW ok | cancel | page N | menu PATH";

}  // namespace

// This function resolves WINDOW, registers a reply window class, sends the encoded words, and then
// pumps messages until the reply comes or 10 seconds pass.
int AskDialog(CtlContext& ctx, const std::string& window, const std::vector<std::string>& words) {
  auto ws = ctx.Windows();
  if (!ws.ok()) return ctx.Fail(ws.status());
  LinuxWindowSystem& w = **ws;
  Hwnd target = ui::FindWindowByHandleOrTitle(w, window);
  if (target == 0) return ctx.Fail("no window " + window);
  bool answered = false;
  std::string answer;
  platform::WindowClass wc;
  wc.name = "DevicectlUiReply";
  // Only WM_COPYDATA blocks tagged kAutomationReplyTag count as the answer and are answered with
  // 1. Other tags get 0, and other messages go to DefWindowProc.
  wc.proc = [&](Hwnd h, uint32_t m, platform::WParam wp, platform::LParam l) -> platform::LResult {
    if (m != platform::WM_COPYDATA) return w.DefWindowProc(h, m, wp, l);
    const auto* data = reinterpret_cast<const platform::CopyDataStruct*>(l);
    if (data->dwData != ui::kAutomationReplyTag) return 0;
    answer.assign(static_cast<const char*>(data->lpData), data->cbData);
    answered = true;
    return 1;
  };
  if (!w.RegisterClass(wc).ok()) return ctx.Fail("cannot register a window class");
  Hwnd me =
      w.CreateWindow({.class_name = wc.name, .title = "devicectl", .style = platform::WS_POPUP});
  if (me == platform::kNoWindow) return ctx.Fail("cannot create a window");
  std::string request = ui::EncodeWords(words);
  platform::CopyDataStruct cds{ui::kAutomationRequestTag, static_cast<uint32_t>(request.size()),
                               request.data()};
  // SendNotifyMessage carries the request, and RunUntil below collects the reply, so this process
  // keeps dispatching to its reply window while the dialog acts.
  if (!w.SendNotifyMessage(target, platform::WM_COPYDATA, me,
                           reinterpret_cast<platform::LParam>(&cds))) {
    return ctx.Fail("window " + window + " went away");
  }
  // RunUntil runs the loop until answered is set or 10 seconds pass.
  if (!w.RunUntil([&] { return answered; }, std::chrono::seconds(10))) {
    return ctx.Fail("window " + window + " did not answer (not a dialog of the framework?)");
  }
  // The first character of the reply is a status. For example, "0<text>" prints <text> and
  // succeeds, while "1no control 5" fails with "no control 5", and an empty or one-character
  // failing reply fails with "failed".
  if (answer.empty() || answer[0] != '0') {
    return ctx.Fail(answer.size() > 1 ? answer.substr(1) : std::string("failed"));
  }
  std::fputs(answer.c_str() + 1, stdout);
  return kExitOk;
}

namespace {

int RunControls(CtlContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1) return ctx.Usage("controls needs a window", kControlsUsage);
  return AskDialog(ctx, args[0], {"controls"});
}

int RunControl(CtlContext& ctx, const std::vector<std::string>& args) {
  long long id;
  // The id is parsed here and later re-printed in decimal by std::to_string, so the dialog always
  // receives a plain number.
  if (args.size() < 3 || !ParseInteger(args[1], &id))
    return ctx.Usage("control needs a window, a control id and an action", kControlUsage);
  const std::string& verb = args[2];
  bool takes_value =
      verb == "text" || verb == "choose" || verb == "check" || verb == "date" || verb == "pos";
  // tap must come with nothing after it, and the five value verbs with exactly one value, as in
  // "control W 5 check 1"; any other verb is refused.
  if (verb == "tap" ? args.size() != 3 : (!takes_value || args.size() != 4))
    return ctx.Usage("unknown action or missing value: " + verb, kControlUsage);
  std::vector<std::string> words = {"control", std::to_string(id), verb};
  if (args.size() == 4) words.push_back(args[3]);
  return AskDialog(ctx, args[0], words);
}

int RunDialog(CtlContext& ctx, const std::vector<std::string>& args) {
  if (args.size() < 2) return ctx.Usage("dialog needs a window and an action", kDialogUsage);
  const std::string& verb = args[1];
  bool plain = verb == "ok" || verb == "cancel";
  bool valued = verb == "page" || verb == "menu";
  // ok and cancel take no value, page and menu take exactly one, and any other verb is refused.
  if ((plain && args.size() != 2) || (valued && args.size() != 3) || (!plain && !valued))
    return ctx.Usage("unknown action or missing value: " + verb, kDialogUsage);
  std::vector<std::string> words = {"dialog", verb};
  if (valued) words.push_back(args[2]);
  return AskDialog(ctx, args[0], words);
}

const CtlCommandRegistration kControls({"controls", kControlsUsage, RunControls});
const CtlCommandRegistration kControl({"control", kControlUsage, RunControl});
const CtlCommandRegistration kDialog({"dialog", kDialogUsage, RunDialog});

}  // namespace
}  // namespace devicehost
