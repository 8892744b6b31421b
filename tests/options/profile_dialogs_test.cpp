// The Profiles, Rename profiles and Clear Profile dialogs through the automation, with what they
// tell the service around the write of the active profile.
#include "app/options/profile_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/options/option_templates.h"
#include "tests/options/options_fixture.h"

namespace options {
namespace {

using options_test::OptionsTest;

// Adds nothing to OptionsTest. context_, ws_, notified_, boxes_ and box_answer_ come from that
// fixture, and gtest builds a new fixture object for each test.
class ProfileDialogsTest : public OptionsTest {};

// The before message still carries the old active profile (1) and the after message the new one
// (3), so the service hears about the change on both sides of the write.
TEST_F(ProfileDialogsTest, OkWritesTheChosenProfileBetweenTheTwoNotifications) {
  // Naming profile 3 lets the third radio read "Profile: Travel", while a profile without a name
  // shows "Unnamed".
  SetText(Profile(3), "name", "Travel");
  CProfilesDialog dialog(context_);
  ASSERT_TRUE(dialog.Create(0));
  ws_.RunPending();
  // Radio kProfileRadio + n stands for profile n + 1, so the first radio being checked matches
  // active=1 below.
  EXPECT_TRUE(HasState(dialog.hwnd(), kProfileRadio, "checked"));
  EXPECT_EQ(TextOf(dialog.hwnd(), kProfileRadio + 2), "Profile: Travel");
  EXPECT_EQ(TextOf(dialog.hwnd(), kProfileRadio + 1), "Profile: Unnamed");
  EXPECT_TRUE(HasState(dialog.hwnd(), kAutoProfile, "enabled"));
  // The radio buttons are stacked one pixel apart.
  const platform::Rect a = Info(dialog.hwnd(), kProfileRadio).rect;
  // Each radio's top is its predecessor's bottom plus one.
  EXPECT_EQ(Info(dialog.hwnd(), kProfileRadio + 1).rect.top, a.bottom + 1);

  Do(dialog.hwnd(), kProfileRadio + 2, "tap");
  // Checking the box with "1" is what later appears as autoprofile=1 under Base().
  Do(dialog.hwnd(), kAutoProfile, "check", "1");
  Dialog(dialog.hwnd(), "ok");
  EXPECT_TRUE(dialog.ended());
  EXPECT_EQ(notified_, (std::vector<std::string>{"GPRSProfileChangedNotifyBeforeMessage active=1",
                                                 "GPRSProfileChangedNotifyAfterMessage active=3"}));
  EXPECT_EQ(Value(Base(), "autoprofile"), "1");

  // Both go also when the profile stays the same.
  notified_.clear();
  CProfilesDialog again(context_);
  ASSERT_TRUE(again.Create(0));
  ws_.RunPending();
  // The new dialog reads back the profile the first OK stored, so the third radio comes up
  // checked.
  EXPECT_TRUE(HasState(again.hwnd(), kProfileRadio + 2, "checked"));
  Dialog(again.hwnd(), "ok");
  // Both notifications are sent even though the active profile stays 3.
  EXPECT_EQ(notified_.size(), 2u);
}

// Packet=1 under Comm\Cellular\Ril disables the auto-change box, but the box still shows the
// stored autoprofile value.
TEST_F(ProfileDialogsTest, WithPacketOneTheAutoChangeBoxIsDisabledButKeepsItsState) {
  platform::testing::MemoryRegistry other;  // the answer is kept per registry
  OptionsContext context(app_, other);
  ASSERT_TRUE(other.CreateKey(platform::RegRoot::kLocalMachine, "Comm\\Cellular\\Ril").ok());
  ASSERT_TRUE(other
                  .SetValue(platform::RegRoot::kLocalMachine, "Comm\\Cellular\\Ril",
                            platform::RegValue::Dword("Packet", 1))
                  .ok());
  // autoprofile is stored as 1 so that the checked state must come from the registry.
  ASSERT_TRUE(other.CreateKey(platform::RegRoot::kLocalMachine, Base()).ok());
  ASSERT_TRUE(other
                  .SetValue(platform::RegRoot::kLocalMachine, Base(),
                            platform::RegValue::Dword("autoprofile", 1))
                  .ok());
  CProfilesDialog dialog(context);
  ASSERT_TRUE(dialog.Create(0));
  ws_.RunPending();
  EXPECT_TRUE(HasState(dialog.hwnd(), kAutoProfile, "disabled"));
  EXPECT_TRUE(HasState(dialog.hwnd(), kAutoProfile, "checked"));
}

TEST_F(ProfileDialogsTest, RenameStoresUpToTwentyCharactersAndEmptyNamesStayEmpty) {
  CRenameProfilesDialog dialog(context_);
  ASSERT_TRUE(dialog.Create(0));
  ws_.RunPending();
  EXPECT_EQ(TextOf(dialog.hwnd(), kNameEdit), "Unnamed");
  Do(dialog.hwnd(), kNameEdit, "text", "Home");
  Do(dialog.hwnd(), kNameEdit + 1, "text", "");
  // "twenty-one characters" is 21 characters long, one over the limit of 20 that "twenty
  // characters ok" just meets.
  Do(dialog.hwnd(), kNameEdit + 4, "text", "twenty-one characters");
  Dialog(dialog.hwnd(), "ok");
  // The rejected OK writes nothing at all: profile 1 stays "Unnamed" although its edit already
  // holds "Home".
  ASSERT_EQ(boxes_.size(), 1u);  // the framework's maximum-length message
  EXPECT_FALSE(dialog.ended());
  EXPECT_EQ(Value(Profile(1), "name"), "Unnamed");
  Do(dialog.hwnd(), kNameEdit + 4, "text", "twenty characters ok");
  Dialog(dialog.hwnd(), "ok");
  EXPECT_TRUE(dialog.ended());
  // Every edit is stored on the accepted OK, and the cleared one is stored as an empty name rather
  // than "Unnamed".
  EXPECT_EQ(Value(Profile(1), "name"), "Home");
  EXPECT_EQ(Value(Profile(2), "name"), "");
  EXPECT_EQ(Value(Profile(5), "name"), "twenty characters ok");
}

TEST_F(ProfileDialogsTest, ClearProfileRefusesTheActiveProfileAndDeletesAnotherOnesFile) {
  const std::filesystem::path dir = ::testing::TempDir() + "clear_profile";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "two.dat") << "records";
  SetText(Profile(2), "filename", "\\two.dat");
  // Drops the leading backslash and joins the rest under dir, so "\two.dat" becomes dir/two.dat.
  context_.phone_path_to_host = [&](std::string_view phone) {
    return (dir / std::string(phone.substr(1))).string();
  };
  // List entry 0 is the active profile here.
  CClearProfileDialog dialog(context_, /*active_index=*/0);
  ASSERT_TRUE(dialog.Create(0));
  ws_.RunPending();
  EXPECT_EQ(Info(dialog.hwnd(), kClearList).state.back(), "items=5");
  // The clear button stays disabled until a list entry is chosen.
  EXPECT_TRUE(HasState(dialog.hwnd(), kClearProfileData, "disabled"));

  Do(dialog.hwnd(), kClearList, "choose", "0");
  EXPECT_TRUE(HasState(dialog.hwnd(), kClearProfileData, "enabled"));
  Do(dialog.hwnd(), kClearProfileData, "tap");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            "Cannot clear profile that is currently active. Activate another profile before "
            "clearing this one.");
  EXPECT_TRUE(std::filesystem::exists(dir / "two.dat"));

  // Entry 1 is profile 2, the one with a file. Answering IDNO to the question keeps the file.
  Do(dialog.hwnd(), kClearList, "choose", "1");
  box_answer_ = ui::IDNO;
  Do(dialog.hwnd(), kClearProfileData, "tap");
  EXPECT_TRUE(std::filesystem::exists(dir / "two.dat"));
  box_answer_ = ui::IDYES;
  Do(dialog.hwnd(), kClearProfileData, "tap");
  // Each tap on entry 1 adds exactly one box, the question, so there are three in all, and the
  // deletion itself shows nothing.
  EXPECT_EQ(boxes_.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir / "two.dat"));
  EXPECT_FALSE(dialog.ended());  // the dialog stays open
  // A profile without a file: nothing to delete, nothing said.
  Do(dialog.hwnd(), kClearList, "choose", "2");
  // Only one box more, as for each tap before it.
  Do(dialog.hwnd(), kClearProfileData, "tap");
  EXPECT_EQ(boxes_.size(), 4u);
  // Removes the temporary directory so later runs start without it.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace options
