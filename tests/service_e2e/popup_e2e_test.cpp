// The taskbar icon and the pop-up on a running device, driven as a user does: devicectl taps.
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

  tap(128, 12);
  ASSERT_TRUE(WaitFor([&] { return popup() != platform::kNoWindow; })) << Log("tallyvigil");
  EXPECT_EQ(ws_->GetWindowRect(popup()), (platform::Rect{0, 26, 240, 26 + 214}));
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
