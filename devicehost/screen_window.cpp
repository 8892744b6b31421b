#include "devicehost/screen_window.h"

#include <SDL.h>

#include <algorithm>

#include "devicehost/screen_window_x11.h"

namespace devicehost {

using platform::linux_backend::LinuxWindowSystem;

struct ScreenWindow::Impl {
  LinuxWindowSystem* ws = nullptr;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;
  int zoom = 1;
  bool pen_down = false;
  uint32_t poll_timer = 0;
};

int DefaultZoom(int display_width, int display_height, int screen_width, int screen_height) {
  // The screen's longer side, so that the window fits in either orientation, within nine tenths
  // of the display's shorter side (its panels and the window's frame need the rest).
  const int side = std::max(screen_width, screen_height);
  if (side <= 0) return 1;
  return std::max(1, std::min(display_width, display_height) * 9 / 10 / side);
}

std::unique_ptr<ScreenWindow> ScreenWindow::Open(LinuxWindowSystem& ws, int zoom) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->ws = &ws;
  platform::ScreenInfo info = ws.GetScreenInfo();
  if (zoom <= 0) {
    SDL_Rect usable{0, 0, info.width, info.height};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    zoom = DefaultZoom(usable.w, usable.h, info.width, info.height);
  }
  impl->zoom = zoom;
  // Whole-number scaling with the nearest pixel: every device pixel a sharp square.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  impl->window = SDL_CreateWindow("Tallyband device", SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, info.width * zoom, info.height * zoom, 0);
  if (impl->window == nullptr) {
    SDL_Quit();
    return nullptr;
  }
  impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (impl->renderer == nullptr) {
    SDL_DestroyWindow(impl->window);
    SDL_Quit();
    return nullptr;
  }
  WatchXWindow(impl->window);
  std::unique_ptr<ScreenWindow> view(new ScreenWindow(std::move(impl)));
  ScreenWindow* raw = view.get();
  // SDL delivers its events by polling; 15 ms keeps a drag smooth at little cost.
  view->impl_->poll_timer = ws.StartTimer(15, true, [raw] { raw->PollEvents(); });
  return view;
}

ScreenWindow::ScreenWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

int ScreenWindow::zoom() const { return impl_->zoom; }

ScreenWindow::~ScreenWindow() {
  impl_->ws->CancelTimer(impl_->poll_timer);
  // A window another program destroyed cannot be taken down: SDL's teardown would only fail on
  // it, after SDL has given the X errors back to Xlib's handler, which ends the process.
  if (XWindowGone()) return;
  if (impl_->texture) SDL_DestroyTexture(impl_->texture);
  SDL_DestroyRenderer(impl_->renderer);
  SDL_DestroyWindow(impl_->window);
  SDL_Quit();
}

void ScreenWindow::Present() {
  platform::ScreenView screen = impl_->ws->GetScreen();
  if (screen.pixels == nullptr) return;
  if (screen.width != impl_->width || screen.height != impl_->height) {
    // The screen turned: the window and its texture take the new size.
    if (impl_->texture) SDL_DestroyTexture(impl_->texture);
    impl_->texture = SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_RGB24,
                                       SDL_TEXTUREACCESS_STREAMING, screen.width, screen.height);
    impl_->width = screen.width;
    impl_->height = screen.height;
    SDL_SetWindowSize(impl_->window, screen.width * impl_->zoom, screen.height * impl_->zoom);
  }
  if (impl_->texture == nullptr) return;
  SDL_UpdateTexture(impl_->texture, nullptr, screen.pixels, screen.stride);
  SDL_RenderClear(impl_->renderer);
  SDL_RenderCopy(impl_->renderer, impl_->texture, nullptr, nullptr);
  SDL_RenderPresent(impl_->renderer);
}

void ScreenWindow::PollEvents() {
  // Destroyed by another program: the device is switched off as when the window is closed.
  if (XWindowGone()) {
    impl_->ws->Quit(0);
    return;
  }
  // Window pixels to the device's: each device pixel is zoom x zoom window pixels.
  const int z = impl_->zoom;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        impl_->ws->Quit(0);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
          impl_->pen_down = true;
          impl_->ws->InjectPointer(platform::WM_LBUTTONDOWN, e.button.x / z, e.button.y / z);
        }
        break;
      case SDL_MOUSEMOTION:
        if (impl_->pen_down) {
          impl_->ws->InjectPointer(platform::WM_MOUSEMOVE, e.motion.x / z, e.motion.y / z);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && impl_->pen_down) {
          impl_->pen_down = false;
          impl_->ws->InjectPointer(platform::WM_LBUTTONUP, e.button.x / z, e.button.y / z);
        }
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) Present();
        break;
      default:
        break;
    }
  }
}

}  // namespace devicehost
