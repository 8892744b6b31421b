// Tallyband, the main application. With a command (report, chart) it writes the report or the
// chart picture and ends (command_line.h, the README); otherwise it loads its window from the
// module tb_tallyband_window.so and runs it.
//   Tallyband [--device DIR]     (a program started on the device finds it in $DEVICE_ROOT)
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/tallyband_window.h"
#include "platform/core/module_file.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (app::IsCommandLine(args) && !(args.size() == 2 && args[0] == "--device")) {
    return app::RunCommandLine(args, stdout, stderr);
  }
  std::string device_flag;
  if (args.size() >= 2 && args[0] == "--device") device_flag = args[1];
  // Anything else is the command line the device started the program with; it has none.

  // $TB_TALLYBAND_WINDOW when set, else the module next to the running program, else the one
  // this build made.
  const std::string path = platform::ModuleFile("TB_TALLYBAND_WINDOW", app::kWindowModuleFile,
                                                TB_TALLYBAND_WINDOW_BUILD_PATH);
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry = module == nullptr ? nullptr
                                 : reinterpret_cast<app::WindowEntryFn>(
                                       dlsym(module, app::kWindowModuleEntry));
  if (entry == nullptr) {
    const char* why = dlerror();
    std::fprintf(stderr, "Tallyband: %s: %s\n", path.c_str(), why != nullptr ? why : "no window");
    return 1;
  }
  return entry(device_flag.c_str());
}
