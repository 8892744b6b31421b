// The taskbar icon and the pop-up on a running device, driven as a user does: devicectl taps.
#include <array>
#include <vector>

#include "common/settings.h"
#include "tests/service_e2e/service_e2e_fixture.h"

namespace service_e2e {
namespace {

TEST_F(ServiceE2eTest, TapOnTheIconOpensThePopupBelowTheTaskbarAndTapsCloseIt) {
  SetDword(common::kProductKeyPath, "showicon", 1);
  Ctl({"conn", "up", "GPRS"});
  StartNetlog("at=0 dir=recv bytes=1000 conn=GPRS\n");
  StartService();
  const platform::Rect icon = ws_->GetWindowRect(ServiceWindow());
  ASSERT_EQ(icon, (platform::Rect{120, 5, 136, 21}));
  ASSERT_TRUE(ws_->IsWindowVisible(ServiceWindow()));
  auto popup = [&] { return ws_->FindWindow("TallyvigilPopup", ""); };
  auto tap = [&](int x, int y) {
    int code = -1;
    Ctl({"tap", std::to_string(x), std::to_string(y)}, &code);
    ASSERT_EQ(code, 0);
  };

  auto pixel = [&](int x, int y) {
    platform::ScreenView s = ws_->GetScreen();
    const uint8_t* p = s.pixels + y * s.stride + x * 3;
    return std::array<uint8_t, 3>{p[0], p[1], p[2]};
  };
  // The screen's pixels where the pop-up stands, row by row.
  const platform::Rect place{0, 26, 240, 26 + 214};
  auto area = [&] {
    platform::ScreenView s = ws_->GetScreen();
    std::vector<std::array<uint8_t, 3>> pixels;
    for (int y = place.top; y < place.bottom; ++y) {
      for (int x = place.left; x < place.right; ++x) {
        const uint8_t* p = s.pixels + y * s.stride + x * 3;
        pixels.push_back({p[0], p[1], p[2]});
      }
    }
    return pixels;
  };
  auto changed = [](const auto& before, const auto& now) {
    size_t n = 0;
    for (size_t i = 0; i < before.size(); ++i) n += before[i] != now[i];
    return n;
  };
  // The screen the pop-up opens over, once it is drawn there (the window server shows black
  // where no window has drawn yet; the Today screen's margin is light).
  ASSERT_TRUE(WaitFor([&] { return pixel(0, 100) != std::array<uint8_t, 3>{0, 0, 0}; }));
  const auto below_edge = pixel(0, 100);
  const auto below = area();
  tap(128, 12);
  ASSERT_TRUE(WaitFor([&] { return popup() != platform::kNoWindow; })) << Log("tallyvigil");
  EXPECT_EQ(ws_->GetWindowRect(popup()), place);
  // The pop-up's picture covers its place: most of it differs from the screen that was there
  // (whatever that showed; a single pixel may be white in both).
  size_t differ = 0;
  EXPECT_TRUE(WaitFor([&] { return (differ = changed(below, area())) > below.size() / 2; }))
      << differ << " of " << below.size() << " pixels changed";
  // The skin's key column is outside the window's shape: the screen below shows there (once
  // it is drawn again: a Today item that is being laid out again shows black for a moment).
  EXPECT_TRUE(WaitFor([&] { return pixel(0, 100) == below_edge; }));
  tap(128, 12);  // the second tap on the icon closes it
  ASSERT_TRUE(WaitFor([&] { return popup() == platform::kNoWindow; }));

  tap(128, 12);
  ASSERT_TRUE(WaitFor([&] { return popup() != platform::kNoWindow; }));
  tap(100, 300);  // elsewhere on the screen
  ASSERT_TRUE(WaitFor([&] { return popup() == platform::kNoWindow; }));

  // The button disconnects and closes the window.
  ASSERT_TRUE(WaitFor([&] { return RequestData(0) && RequestData(0)->connected != 0; }));
  tap(128, 12);
  ASSERT_TRUE(WaitFor([&] { return popup() != platform::kNoWindow; }));
  tap(150, 26 + 194);
  ASSERT_TRUE(WaitFor([&] { return popup() == platform::kNoWindow; }));
  EXPECT_TRUE(WaitFor([&] { return RequestData(0) && RequestData(0)->connected == 0; }));
}

}  // namespace
}  // namespace service_e2e
