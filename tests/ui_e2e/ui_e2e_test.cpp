// devicectl controls / control / dialog against the sample dialog of a program on a real window
// server: the listing, a typed text, a failed check that leaves the dialog open, OK.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "tests/platform/devicectl_run.h"
#include "tests/ui/sample_dialogs.h"
#include "tests/window/window_fixture.h"

namespace {

using window_test::ClientThread;
using window_test::MakeTempDir;
using window_test::ServerThread;

// A window server and a client program run on their own threads under a temporary root. devicectl
// drives the client's sample dialog through that root.
class UiE2eTest : public ::testing::Test {
 protected:
  // The server must be up before the client connects. The Ui and the dialog are made inside
  // client_->Run, so they live on the client's thread.
  void SetUp() override {
    root_ = MakeTempDir();
    ASSERT_FALSE(root_.empty());
    server_ = std::make_unique<ServerThread>(root_);
    ASSERT_TRUE(server_->ok());
    client_ = std::make_unique<ClientThread>(root_);
    client_->Run([this](platform::WindowSystem& ws) {
      ui_ = std::make_unique<ui::Ui>(ws);
      dialog_ = std::make_unique<ui::testing::SampleDialog>(*ui_);
      return dialog_->Create(0);
    });
    // The binary directory falls back to the current one when TB_BINARY_DIR is unset.
    const char* bin = std::getenv("TB_BINARY_DIR");
    devicectl_ = std::string(bin ? bin : ".") + "/devicehost/devicectl";
  }
  void TearDown() override {
    // The dialog is destroyed before the Ui it was built on, on the same client thread.
    client_->Run([this](platform::WindowSystem&) {
      dialog_.reset();
      ui_.reset();
      return 0;
    });
    // The client goes before the server, and both go before their root is removed.
    client_.reset();
    server_.reset();
    std::filesystem::remove_all(root_);
  }
  platform::CtlRun Ctl(const std::string& args) {
    return platform::RunDevicectl(devicectl_, root_, args);
  }

  std::string root_, devicectl_;
  std::unique_ptr<ServerThread> server_;
  std::unique_ptr<ClientThread> client_;
  std::unique_ptr<ui::Ui> ui_;
  std::unique_ptr<ui::testing::SampleDialog> dialog_;
};

TEST_F(UiE2eTest, DevicectlListsTheControlsAndChangesThemAsAUser) {
  platform::CtlRun list = Ctl("controls Sample");
  ASSERT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("101\tEdit\t\"Basic\"\tenabled,visible\trect=("), std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("107\tButton\t\"Warn when exceeded\"\tenabled,visible,checked\t"),
            std::string::npos);

  // Exit status 0 is success, 1 a rejected value or a missing control or window, and 2 an unknown
  // action.
  EXPECT_EQ(Ctl("control Sample 101 text 'Night rate'").status, 0);
  EXPECT_EQ(Ctl("control Sample 111 choose Contract").status, 0);
  EXPECT_EQ(Ctl("control Sample 103 text 12a").status, 1);  // digits only
  EXPECT_EQ(Ctl("control Sample 999 tap").status, 1);       // no such control
  EXPECT_EQ(Ctl("control Sample 101 spin 1").status, 2);    // no such action
  EXPECT_EQ(Ctl("controls 'No such window'").status, 1);
  std::string kind = Ctl("controls Sample").out;
  // The list is sorted, so Contract is index 1 of the four items.
  EXPECT_NE(kind.find("111\tcombobox\t\"Contract\"\tenabled,visible,sel=1,items=4"),
            std::string::npos);

  // A failed check: the box appears (and is answered), the dialog stays open on the control.
  EXPECT_EQ(Ctl("control Sample 102 text abc").status, 0);
  EXPECT_EQ(Ctl("dialog Sample ok").status, 0);
  EXPECT_EQ(Ctl("controls Error").status, 0);  // the message box, a dialog of its own
  EXPECT_EQ(Ctl("dialog Error ok").status, 0);
  bool open = client_->Run([this](platform::WindowSystem& ws) {
    return !dialog_->ended() && ws.GetFocus() == dialog_->GetDlgItem(ui::testing::kAmount)->hwnd();
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(Ctl("control Sample 102 text 7.5").status, 0);
  EXPECT_EQ(Ctl("dialog Sample ok").status, 0);
  // The values are read on the client thread and returned to this thread as a tuple.
  auto [ended, name, amount] = client_->Run([this](platform::WindowSystem&) {
    return std::tuple{dialog_->ended(), dialog_->name, dialog_->amount};
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(name, "Night rate");
  EXPECT_DOUBLE_EQ(amount, 7.5);
}

TEST_F(UiE2eTest, DevicectlChoosesFromTheMenuBar) {
  // The menu bar is attached on the client thread, where the dialog lives.
  client_->Run([this](platform::WindowSystem&) {
    ui::MenuBar* bar = ui::MenuBar::Create(*ui_, *dialog_);
    if (bar == nullptr) return false;
    bar->AddMenu({"&Tools", {{"&Options...", 32774}, ui::MenuSeparator(), {"&About...", 32775}}});
    bar->AddButton("Cancel", ui::IDCANCEL);
    return true;
  });
  EXPECT_EQ(Ctl("dialog Sample menu Tools/About...").status, 0);
  EXPECT_EQ(Ctl("dialog Sample menu Tools/Help").status, 1);
  // A menu action without a path is a usage error, so it exits 2.
  EXPECT_EQ(Ctl("dialog Sample menu").status, 2);
  auto commands = client_->Run([this](platform::WindowSystem&) { return dialog_->commands; });
  ASSERT_FALSE(commands.empty());
  // The About item arrives at OnCommand with its id and code 0.
  EXPECT_EQ(commands.back(), (std::pair<int, int>{32775, 0}));
  // The Cancel button ends the dialog with IDCANCEL.
  EXPECT_EQ(Ctl("dialog Sample menu Cancel").status, 0);
  EXPECT_TRUE(client_->Run([this](platform::WindowSystem&) { return dialog_->ended(); }));
}

}  // namespace
