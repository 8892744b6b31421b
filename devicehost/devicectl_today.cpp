// devicectl today-options NAME: opens the options of a Today item, as the Today settings do.
#include <cstdio>

#include "devicehost/devicectl.h"
#include "devicehost/today_protocol.h"

namespace devicehost {
namespace {

// The item is looked up by its name on the running Today screen, which is found by its window
// class.
int RunTodayOptions(CtlContext& ctx, const std::vector<std::string>& args) {
  const char* usage = "devicectl today-options NAME   (the item's name under Today\\Items)";
  // An empty name is refused here, since the length it would send is zero.
  if (args.size() != 1 || args[0].empty()) return ctx.Usage("needs the item's name", usage);
  auto ws = ctx.Windows();
  if (!ws.ok()) return ctx.Fail(ws.status());
  platform::Hwnd screen = platform::kNoWindow;
  // Only the children of each top-level window are searched, not the top-level windows themselves;
  // if several match, the last one found is used.
  for (platform::Hwnd top : ws.value()->TopLevelWindows()) {
    for (platform::Hwnd h = ws.value()->GetWindow(top, platform::GW_CHILD); h != 0;
         h = ws.value()->GetWindow(h, platform::GW_HWNDNEXT)) {
      if (ws.value()->GetClassName(h) == kTodayScreenClass) screen = h;
    }
  }
  if (screen == platform::kNoWindow) return ctx.Fail("the Today screen is not running");
  // The name goes without a terminating zero: cbData is its byte count and dwData tags the block
  // as an options request.
  platform::CopyDataStruct cds{kTodayOptionsRequest, static_cast<uint32_t>(args[0].size()),
                               args[0].data()};
  // A zero result is read as the screen having no item of that name with options.
  if (ws.value()->SendMessage(screen, platform::WM_COPYDATA, 0,
                              reinterpret_cast<platform::LParam>(&cds)) == 0) {
    return ctx.Fail("the Today screen has no item " + args[0] + " with options");
  }
  return kExitOk;
}

const CtlCommandRegistration kTodayOptions({"today-options",
                                            "devicectl today-options NAME   (open a Today "
                                            "item's options)",
                                            RunTodayOptions});

}  // namespace
}  // namespace devicehost
