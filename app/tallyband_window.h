// The module that holds Tallyband's window (the main sheet and its pages), loaded by the program
// only when it starts without a command: the command line's report and chart run without the
// windows' code and the libraries it brings (the HTML engine, the dialogs).
#pragma once

namespace app {

// The entry point: runs the window for the device folder given with --device (null or empty:
// $DEVICE_ROOT, else ./device) and returns the program's exit code.
using WindowEntryFn = int (*)(const char* device_flag);
inline constexpr const char* kWindowModuleEntry = "tb_tallyband_window";
inline constexpr const char* kWindowModuleFile = "tb_tallyband_window.so";

}  // namespace app
