/*
 * Loads the window module with dlopen, tries its four C entry points by name, and opens the window
 * through them. The ScreenWindowModule keeps the module handle, the window pointer and the
 * functions. Present and zoom forward to those functions, and the destructor closes the window
 * through close_.
 */
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

#include "devicehost/screen_window_module.h"

namespace devicehost {

std::unique_ptr<ScreenWindowModule> ScreenWindowModule::Open(
    platform::linux_backend::LinuxWindowSystem& ws, int zoom) {
  std::error_code ec;
  // If the link cannot be read, self is empty and next_to is just the bare file name, which dlopen
  // then looks up on the library search path.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path next_to = self.parent_path() / kScreenWindowModule;
  void* module = nullptr;
  for (const std::string& file : {next_to.string(), std::string(TB_SCREEN_WINDOW_MODULE)}) {
    if ((module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
  }
  if (module == nullptr) {
    std::fprintf(stderr, "devicehost: no %s: %s\n", kScreenWindowModule, dlerror());
    return nullptr;
  }
  auto open = reinterpret_cast<OpenScreenWindowFn>(dlsym(module, "tb_open_screen_window"));
  auto present = reinterpret_cast<PresentScreenWindowFn>(dlsym(module, "tb_present_screen_window"));
  auto close = reinterpret_cast<CloseScreenWindowFn>(dlsym(module, "tb_close_screen_window"));
  auto zoom_of = reinterpret_cast<ScreenWindowZoomFn>(dlsym(module, "tb_screen_window_zoom"));
  // The window is opened only when all four symbols resolved, so the object never holds a null
  // function.
  void* window = open != nullptr && present != nullptr && close != nullptr && zoom_of != nullptr
                     ? open(&ws, zoom)
                     : nullptr;
  if (window == nullptr) {
    // Unloading here is safe only because no window exists.
    dlclose(module);
    return nullptr;
  }
  std::unique_ptr<ScreenWindowModule> view(new ScreenWindowModule);
  view->module_ = module;
  view->window_ = window;
  view->present_ = present;
  view->close_ = close;
  view->zoom_ = zoom_of;
  return view;
}

ScreenWindowModule::~ScreenWindowModule() {
  close_(window_);
  // The module stays loaded: SDL's libraries may keep threads and handlers until the exit.
}

void ScreenWindowModule::Present() { present_(window_); }

}  // namespace devicehost
