// devicectl's window, screen and input commands: windows, send, screenshot, tap, down, move, up,
// key, rotate. They talk to the device's running devicehost.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "devicehost/devicectl.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/image.h"
#include "platform/linux/windows/linux_window_system.h"

namespace devicehost {

namespace {

using platform::Hwnd;
using platform::linux_backend::LinuxWindowSystem;

// The program's file name as the host knows it ("Tallyvigil.exe"), or "?" when it is gone.
std::string ProcessName(uint32_t pid) {
  // This reads the name from /proc/PID/comm: only the first line, at most 63 characters, with its
  // newline removed. A missing file or an empty name gives "?".
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
  if (f == nullptr) return "?";
  char name[64] = {};
  if (std::fgets(name, sizeof(name), f) == nullptr) name[0] = '\0';
  std::fclose(f);
  std::string s(name);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s.empty() ? "?" : s;
}

// The tree is printed depth-first, two spaces of indent per level. A window that is gone by the
// time of Query is skipped together with its children.
void PrintTree(LinuxWindowSystem& ws, Hwnd hwnd, int depth) {
  auto rec = ws.Query(hwnd);
  if (!rec) return;
  // The rect is printed as its two corners, so x=0 and width=240 print a right edge of 240.
  std::printf("%*s0x%08x  class=\"%s\"  title=\"%s\"  pid=%u (%s)  rect=(%d,%d)-(%d,%d)%s%s\n",
              depth * 2, "", rec->hwnd, rec->class_name.c_str(), rec->title.c_str(), rec->pid,
              ProcessName(rec->pid).c_str(), rec->screen_x, rec->screen_y,
              rec->screen_x + rec->width, rec->screen_y + rec->height,
              (rec->style & platform::WS_VISIBLE) ? "" : "  hidden",
              (rec->ex_style & platform::WS_EX_TOPMOST) ? "  topmost" : "");
  for (Hwnd c = ws.GetWindow(hwnd, platform::GW_CHILD); c != 0;
       c = ws.GetWindow(c, platform::GW_HWNDNEXT)) {
    PrintTree(ws, c, depth + 1);
  }
}

int RunWindows(CtlContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return ctx.Usage("windows takes no arguments", "devicectl windows");
  auto ws = ctx.Windows();
  if (!ws.ok()) return ctx.Fail(ws.status());
  // Every top-level window starts a tree at depth 0.
  for (Hwnd top : ws.value()->TopLevelWindows()) PrintTree(*ws.value(), top, 0);
  return kExitOk;
}

// A message by number or by name: WM_xxx of the common ones, or a registered name.
bool ParseMessage(LinuxWindowSystem& ws, const std::string& text, uint32_t* msg) {
  // Only these common names are fixed here; any other non-numeric text is taken as a registered
  // message's name.
  static const std::map<std::string, uint32_t> kNames = {
      {"WM_CLOSE", platform::WM_CLOSE},
      {"WM_TIMER", platform::WM_TIMER},
      {"WM_PAINT", platform::WM_PAINT},
      {"WM_USER", platform::WM_USER},
      {"WM_ACTIVATE", platform::WM_ACTIVATE},
      {"WM_CANCELMODE", platform::WM_CANCELMODE},
      {"WM_SETTINGCHANGE", platform::WM_SETTINGCHANGE},
      {"WM_WININICHANGE", platform::WM_WININICHANGE},
      {"WM_COMMAND", platform::WM_COMMAND},
      {"WM_DESTROY", platform::WM_DESTROY},
      {"WM_NULL", platform::WM_NULL}};
  long long v;
  // A number is tried first, so "16" is message 16 even though a name could be registered with
  // that text. Numbers outside 0..4294967295 fall through to the name lookups.
  if (ParseInteger(text, &v) && v >= 0 && v <= 0xFFFFFFFFll) {
    *msg = static_cast<uint32_t>(v);
    return true;
  }
  if (auto it = kNames.find(text); it != kNames.end()) {
    *msg = it->second;
    return true;
  }
  *msg = ws.RegisterWindowMessage(text);
  // Only a zero result from RegisterWindowMessage makes the message unknown.
  return *msg != 0;
}

int RunSend(CtlContext& ctx, const std::vector<std::string>& args) {
  const char* usage =
      "devicectl send HWND MSG WPARAM LPARAM   (MSG: number, WM_xxx or a registered name)";
  long long hwnd, wparam, lparam;
  if (args.size() != 4 || !ParseInteger(args[0], &hwnd) || !ParseInteger(args[2], &wparam) ||
      !ParseInteger(args[3], &lparam)) {
    return ctx.Usage("send needs a window, a message and two numbers", usage);
  }
  auto ws = ctx.Windows();
  if (!ws.ok()) return ctx.Fail(ws.status());
  uint32_t msg;
  if (!ParseMessage(*ws.value(), args[1], &msg))
    return ctx.Usage("unknown message: " + args[1], usage);
  // The handle is checked first, so a stale handle gives "no window" instead of a result line.
  if (!ws.value()->IsWindow(static_cast<Hwnd>(hwnd))) {
    return ctx.Fail("no window " + args[0]);
  }
  platform::LResult r = ws.value()->SendMessage(static_cast<Hwnd>(hwnd), msg,
                                                static_cast<platform::WParam>(wparam), lparam);
  // The result is printed as a signed decimal number.
  std::printf("%lld\n", static_cast<long long>(r));
  return kExitOk;
}

int RunScreenshot(CtlContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1)
    return ctx.Usage("screenshot needs a file", "devicectl screenshot FILE.png");
  auto ws = ctx.Windows();
  if (!ws.ok()) return ctx.Fail(ws.status());
  platform::ScreenView screen = ws.value()->GetScreen();
  if (screen.pixels == nullptr) return ctx.Fail("the screen cannot be read");
  // Each row is copied into a packed bitmap at 3 bytes per pixel, stepping through the screen by
  // stride, which can be longer than width times 3.
  gfx::Bitmap copy(screen.width, screen.height);
  for (int y = 0; y < screen.height; ++y) {
    std::memcpy(copy.row(y), screen.pixels + size_t(y) * screen.stride, size_t(screen.width) * 3);
  }
  platform::Status s = gfx::WritePng(copy, args[0]);
  if (!s.ok()) return ctx.Fail(s);
  return kExitOk;
}

// Each message in the list is injected in order at the same point; a tap is a down followed by an
// up, and down, move and up one at a time let a drag be driven step by step.
int Pointer(CtlContext& ctx, const std::vector<std::string>& args, const char* usage,
            std::vector<uint32_t> messages) {
  long long x, y;
  if (args.size() != 2 || !ParseInteger(args[0], &x) || !ParseInteger(args[1], &y)) {
    return ctx.Usage("needs X and Y in screen pixels", usage);
  }
  auto ws = ctx.Windows();
  if (!ws.ok()) return ctx.Fail(ws.status());
  for (uint32_t m : messages) {
    // The coordinates are parsed as long long and narrowed to int for injection. A failed
    // injection stops at once, and the later messages are not sent.
    if (!ws.value()->InjectPointer(m, static_cast<int>(x), static_cast<int>(y))) {
      return ctx.Fail("devicehost went away");
    }
  }
  return kExitOk;
}

int RunTap(CtlContext& ctx, const std::vector<std::string>& args) {
  return Pointer(ctx, args, "devicectl tap X Y",
                 {platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP});
}
int RunDown(CtlContext& ctx, const std::vector<std::string>& args) {
  return Pointer(ctx, args, "devicectl down X Y", {platform::WM_LBUTTONDOWN});
}
int RunMove(CtlContext& ctx, const std::vector<std::string>& args) {
  return Pointer(ctx, args, "devicectl move X Y", {platform::WM_MOUSEMOVE});
}
int RunUp(CtlContext& ctx, const std::vector<std::string>& args) {
  return Pointer(ctx, args, "devicectl up X Y", {platform::WM_LBUTTONUP});
}

int RunKey(CtlContext& ctx, const std::vector<std::string>& args) {
  // enter and action both send VK_RETURN, and the two soft keys are sent as F1 and F2.
  static const std::map<std::string, uint32_t> kKeys = {
      {"left", platform::VK_LEFT},     {"right", platform::VK_RIGHT},
      {"up", platform::VK_UP},         {"down", platform::VK_DOWN},
      {"enter", platform::VK_RETURN},  {"action", platform::VK_RETURN},
      {"escape", platform::VK_ESCAPE}, {"back", platform::VK_BACK},
      {"tab", platform::VK_TAB},       {"space", platform::VK_SPACE},
      {"softkey1", platform::VK_F1},   {"softkey2", platform::VK_F2}};
  const char* usage =
      "devicectl key NAME   (left right up down enter action escape back tab space softkey1 "
      "softkey2, or a virtual key number)";
  if (args.size() != 1) return ctx.Usage("key needs a key name", usage);
  uint32_t vk;
  long long v;
  if (auto it = kKeys.find(args[0]); it != kKeys.end()) {
    vk = it->second;
  } else if (ParseInteger(args[0], &v) && v > 0 && v < 256) {
    vk = static_cast<uint32_t>(v);
  } else {
    return ctx.Usage("unknown key: " + args[0], usage);
  }
  auto ws = ctx.Windows();
  if (!ws.ok()) return ctx.Fail(ws.status());
  // Each key is pressed and then released; if the press fails, no release is sent.
  if (!ws.value()->InjectKey(vk, true) || !ws.value()->InjectKey(vk, false)) {
    return ctx.Fail("devicehost went away");
  }
  return kExitOk;
}

int RunRotate(CtlContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return ctx.Usage("rotate takes no arguments", "devicectl rotate");
  auto ws = ctx.Windows();
  if (!ws.ok()) return ctx.Fail(ws.status());
  // The size printed is read after the turn, so it reflects the new orientation.
  if (!ws.value()->Rotate()) return ctx.Fail("devicehost went away");
  platform::ScreenInfo info = ws.value()->GetScreenInfo();
  std::printf("%dx%d\n", info.width, info.height);
  return kExitOk;
}

// Each registration pairs a command word with its usage text and handler.
const CtlCommandRegistration kWindows({"windows", "devicectl windows   (the window tree)",
                                       RunWindows});
const CtlCommandRegistration kSend({"send", "devicectl send HWND MSG WPARAM LPARAM", RunSend});
const CtlCommandRegistration kScreenshot({"screenshot", "devicectl screenshot FILE.png",
                                          RunScreenshot});
const CtlCommandRegistration kTap({"tap", "devicectl tap X Y", RunTap});
const CtlCommandRegistration kDown({"down", "devicectl down X Y", RunDown});
const CtlCommandRegistration kMove({"move", "devicectl move X Y", RunMove});
const CtlCommandRegistration kUp({"up", "devicectl up X Y", RunUp});
const CtlCommandRegistration kKey({"key", "devicectl key NAME", RunKey});
const CtlCommandRegistration kRotate({"rotate",
                                      "devicectl rotate   (turn the screen by 90 degrees)",
                                      RunRotate});

}  // namespace

}  // namespace devicehost
