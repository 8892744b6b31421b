/*
 * Asks the user once per installation whether to soft reset, and restarts the device by one of
 * three platform calls chosen from the OS version. Each call is looked up by name in a loaded
 * library, and a failed load or lookup makes SoftReset return false.
 */
#include "service/soft_reset.h"

#include "common/settings.h"
#include "platform/core/coredll.h"
#include "resources/strings.h"

namespace service {
namespace {

using ExitWindowsExFn = int32_t(uint32_t flags, uint32_t reserved);
using KernelIoControlFn = int32_t(uint32_t code, void* in, uint32_t in_size, void* out,
                                  uint32_t out_size, uint32_t* returned);

}  // namespace

// Version 5 or later restarts through the shell, 4.20 up to 4.x sets the reset power state, and
// anything older asks the kernel to reboot; for example 4.10 falls to the kernel reboot.
ResetMethod ResetMethodFor(OsVersion os) {
  if (os.major >= 5) return ResetMethod::kShellRestart;
  if (os.major == 4 && os.minor >= 20) return ResetMethod::kPowerState;
  return ResetMethod::kKernelReboot;
}

bool SoftResetOffer::AskForSoftReset(platform::Hwnd owner) {
  common::SettingsKey product = common::ProductKey(registry_);
  // The flag is written before the box appears, so a later call returns false without asking,
  // whatever the answer was.
  if (product.ReadDword("res", 0) != 0) return false;
  product.WriteDword("res", 1);
  int answer = shell_.MessageBox(owner, resources::FindString(resources::ServiceStrings(), 137),
                                 kSoftResetCaption, platform::MB_YESNO | platform::MB_ICONQUESTION);
  if (answer == platform::IDYES) SoftReset();
  return true;
}

bool SoftResetOffer::SoftReset() {
  switch (ResetMethodFor(os_)) {
    case ResetMethod::kShellRestart: {
      auto lib = libraries_.Load("aygshell.dll");
      if (!lib.ok()) return false;
      auto* exit_windows = (*lib)->FindAs<ExitWindowsExFn>("ExitWindowsEx");
      if (exit_windows == nullptr) return false;
      exit_windows(kExitWindowsReboot, 0);
      return true;
    }
    case ResetMethod::kPowerState: {
      auto lib = libraries_.Load("Coredll.dll");
      if (!lib.ok()) return false;
      auto* set_state =
          (*lib)->FindAs<platform::coredll::SetSystemPowerStateFn>("SetSystemPowerState");
      if (set_state == nullptr) return false;
      set_state(nullptr, platform::coredll::kPowerStateReset, 0);
      return true;
    }
    case ResetMethod::kKernelReboot: {
      // The kernel's control call lives in the platform library as well.
      auto lib = libraries_.Load("coredll.dll");
      if (!lib.ok()) return false;
      auto* control = (*lib)->FindAs<KernelIoControlFn>("KernelIoControl");
      if (control == nullptr) return false;
      control(kHalRebootCode, nullptr, 0, nullptr, 0, nullptr);
      return true;
    }
  }
  return false;
}

}  // namespace service
