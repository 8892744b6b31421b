// The once-only question for a soft reset when the traffic driver could not be loaded, and the
// reset itself, chosen by the platform's version.
#pragma once

#include <cstdint>

#include "platform/core/library.h"
#include "platform/core/registry.h"
#include "platform/core/shell.h"
#include "platform/core/window_system.h"

namespace service {

inline constexpr const char* kSoftResetCaption = "Quorlane Tallyband";
// The restart flag of the shell's restart call, and the kernel's reboot control code.
inline constexpr uint32_t kExitWindowsReboot = 2;
inline constexpr uint32_t kHalRebootCode = 0x0101003C;

struct OsVersion {
  int major = 5;
  int minor = 2;
};

// Which way SoftReset restarts the phone.
enum class ResetMethod { kShellRestart, kPowerState, kKernelReboot };
ResetMethod ResetMethodFor(OsVersion os);

// All must outlive the object. Calls on the service thread.
class SoftResetOffer {
 public:
  SoftResetOffer(platform::Registry& registry, platform::Shell& shell,
                 platform::Libraries& libraries, OsVersion os)
      : registry_(registry), shell_(shell), libraries_(libraries), os_(os) {}

  // Asks once per installation ("res" in the product key); a Yes resets. Blocks (modal) until
  // answered. Returns whether the question was asked.
  bool AskForSoftReset(platform::Hwnd owner);
  // Restarts the device; false when the platform's call could not be found.
  bool SoftReset();

 private:
  platform::Registry& registry_;
  platform::Shell& shell_;
  platform::Libraries& libraries_;
  OsVersion os_;
};

}  // namespace service
