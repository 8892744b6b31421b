/*
 * Paints a static control, either as a bitmap centred in the client area or as word-wrapped text
 * aligned by the style's type field. With SS_NOTIFY, a pen up inside the control is sent to the
 * parent as a command.
 */
#include "platform/ui/controls/static_control.h"

namespace ui {

void StaticControl::SetBitmap(gfx::Bitmap bitmap) {
  bitmap_ = std::move(bitmap);
  Invalidate();
}

void StaticControl::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kWindow);
  // The type is an enumerated value under SS_TYPEMASK, so it is compared rather than tested bit by
  // bit.
  if ((style() & SS_TYPEMASK) == SS_BITMAP) {
    if (bitmap_) {
      // These offsets centre the bitmap. A bitmap larger than the control gets negative offsets
      // and is cropped equally on both sides.
      dc.BitBlt((r.width() - bitmap_->width()) / 2, (r.height() - bitmap_->height()) / 2,
                bitmap_->width(), bitmap_->height(), *bitmap_, 0, 0);
    }
    return;
  }
  PrepareDc(dc);
  unsigned align = (style() & SS_TYPEMASK) == SS_CENTER  ? gfx::kDtCenter
                   : (style() & SS_TYPEMASK) == SS_RIGHT ? gfx::kDtRight
                                                         : gfx::kDtLeft;
  dc.DrawText(text(), r, align | gfx::kDtWordBreak);
}

bool StaticControl::TextClipped() const {
  // A bitmap static never reports its text as clipped.
  if ((style() & SS_TYPEMASK) == SS_BITMAP) return false;
  return !TextFits(text(), ToGfx(ClientRect()), true, true);
}

void StaticControl::OnPenUp(platform::Point p) {
  // Only a pen up that is still inside the control counts as a click.
  if ((style() & SS_NOTIFY) && pen_inside(p)) NotifyCommand(0);  // STN_CLICKED
}

platform::Status StaticControl::Automate(std::string_view verb, std::string_view arg) {
  // Without SS_NOTIFY a tap would do nothing, so automation refuses it.
  if (verb == "tap" && !(style() & SS_NOTIFY)) {
    return platform::Status::InvalidArgument("this static control takes no taps");
  }
  return Control::Automate(verb, arg);
}

}  // namespace ui
