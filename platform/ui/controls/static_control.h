// The static control: a text (left, centred or right, broken into lines) or a bitmap.
#pragma once

#include <optional>

#include "platform/ui/control.h"

namespace ui {

class StaticControl : public Control {
 public:
  using Control::Control;
  // A bitmap static shows this picture at its own size, centred (SS_BITMAP).
  void SetBitmap(gfx::Bitmap bitmap);
  bool WantsFocus() const override { return false; }
  platform::Status Automate(std::string_view verb, std::string_view arg) override;
  bool TextClipped() const override;

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenUp(platform::Point p) override;

 private:
  std::optional<gfx::Bitmap> bitmap_;
};

}  // namespace ui
