// The item's options: the two-page sheet the Today screen opens through template 500.
#include "today/today_item.h"

namespace today {

using namespace platform;

int32_t TodayPlugin::OptionsDialogProc(Hwnd, uint32_t, WParam, LParam) { return 0; }

}  // namespace today
