// The rules every registry backend keeps, run against each backend.
#include <gtest/gtest.h>

#include "tests/platform/registry_backends.h"

namespace platform {
namespace {

constexpr RegRoot kLm = RegRoot::kLocalMachine;

// Each test runs once for every backend name, each time against a fresh registry made in SetUp.
class RegistrySemanticsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    backend_ = MakeTestRegistry(GetParam());
    // ASSERT in SetUp ends the test before any test body uses a null backend.
    ASSERT_NE(backend_, nullptr);
  }
  Registry& reg() { return backend_->registry(); }

  // Names come back in the order ListValues gives them; on failure the error is recorded and the
  // list is empty.
  std::vector<std::string> ValueNames(std::string_view path) {
    std::vector<std::string> names;
    auto values = reg().ListValues(kLm, path);
    EXPECT_TRUE(values.ok()) << values.status().ToString();
    if (values.ok()) {
      for (const RegValue& v : *values) names.push_back(v.name);
    }
    return names;
  }

  std::unique_ptr<TestRegistry> backend_;
};

// A second CreateKey that differs only in case returns false (already there) and keeps the first
// spelling. Subkeys are listed in creation order, not sorted: "Tallyband", "Alpha", "beta".
TEST_P(RegistrySemanticsTest, KeysCompareCaseInsensitivelyAndKeepFirstSpelling) {
  EXPECT_EQ(reg().OpenKey(kLm, "SOFTWARE\\Quorlane").code(), ErrorCode::kNotFound);
  EXPECT_EQ(reg().CreateKey(kLm, "SOFTWARE\\Quorlane\\Tallyband").value_or(false), true);
  EXPECT_EQ(reg().CreateKey(kLm, "software\\QUORLANE\\tallyband").value_or(true), false);
  EXPECT_TRUE(reg().OpenKey(kLm, "Software\\quorlane").ok());
  EXPECT_TRUE(reg().OpenKey(kLm, "\\SOFTWARE\\Quorlane\\").ok());  // one outer backslash ignored
  ASSERT_TRUE(reg().CreateKey(kLm, "software\\quorlane\\Alpha").ok());
  ASSERT_TRUE(reg().CreateKey(kLm, "SOFTWARE\\QUORLANE\\beta").ok());
  EXPECT_EQ(reg().ListSubkeys(kLm, "software\\quorlane").value_or({}),
            (std::vector<std::string>{"Tallyband", "Alpha", "beta"}));
  // The empty path is the root, which lists the first spelling of its only child.
  EXPECT_EQ(reg().ListSubkeys(kLm, "").value_or({}), (std::vector<std::string>{"SOFTWARE"}));
  // Unicode simple folding: ß and ẞ are one name.
  ASSERT_TRUE(reg().CreateKey(kLm, "Stra\xC3\x9F" "e").ok());
  EXPECT_EQ(reg().CreateKey(kLm, "STRA\xE1\xBA\x9E" "E").value_or(true), false);
  // Roots are separate trees.
  EXPECT_EQ(reg().OpenKey(RegRoot::kCurrentUser, "SOFTWARE").code(), ErrorCode::kNotFound);
}

// Writing "ACTIVEPROFILEID" through path "k" replaces the existing value: its type and data
// change, but the listed name and its first place stay. The empty name is the key's default value
// and counts as an ordinary entry.
TEST_P(RegistrySemanticsTest, ValuesKeepSpellingAndCreationOrderWhenReplaced) {
  ASSERT_TRUE(reg().CreateKey(kLm, "K").ok());
  ASSERT_TRUE(reg().SetValue(kLm, "K", RegValue::Dword("activeProfileId", 1)).ok());
  ASSERT_TRUE(reg().SetValue(kLm, "K", RegValue::Text("Name", "Gr\xC3\xBC\xC3\x9F" "e")).ok());
  ASSERT_TRUE(reg().SetValue(kLm, "K", RegValue::Dword("", 7)).ok());  // the default value
  // Replacing changes value and type, not spelling or place.
  ASSERT_TRUE(reg().SetValue(kLm, "k", RegValue::Text("ACTIVEPROFILEID", "two")).ok());
  EXPECT_EQ(ValueNames("K"), (std::vector<std::string>{"activeProfileId", "Name", ""}));
  auto v = reg().GetValue(kLm, "k", "activeprofileid");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, RegValue::Text("activeProfileId", "two"));
  EXPECT_EQ(reg().GetValue(kLm, "K", "name").value_or({}),
            RegValue::Text("Name", "Gr\xC3\xBC\xC3\x9F" "e"));
  EXPECT_EQ(reg().GetValue(kLm, "K", "").value_or({}), RegValue::Dword("", 7));
  // The largest DWORD goes through unchanged.
  ASSERT_TRUE(reg().SetValue(kLm, "K", RegValue::Dword("max", 0xFFFFFFFFu)).ok());
  EXPECT_EQ(reg().GetValue(kLm, "K", "MAX").value_or({}).dword, 0xFFFFFFFFu);
  // A deleted and re-created value goes to the end.
  ASSERT_TRUE(reg().DeleteValue(kLm, "K", "NAME").ok());
  ASSERT_TRUE(reg().SetValue(kLm, "K", RegValue::Text("name", "x")).ok());
  EXPECT_EQ(ValueNames("K"), (std::vector<std::string>{"activeProfileId", "", "max", "name"}));
}

// Each failing call must leave the tree as it was, as the final listing of the root shows.
TEST_P(RegistrySemanticsTest, MissingKeysAndValuesAreNotFoundAndChangeNothing) {
  ASSERT_TRUE(reg().CreateKey(kLm, "K").ok());
  EXPECT_EQ(reg().GetValue(kLm, "K", "nope").code(), ErrorCode::kNotFound);
  EXPECT_EQ(reg().GetValue(kLm, "Missing", "x").code(), ErrorCode::kNotFound);
  EXPECT_EQ(reg().SetValue(kLm, "Missing", RegValue::Dword("x", 1)).code(), ErrorCode::kNotFound);
  EXPECT_EQ(reg().OpenKey(kLm, "Missing").code(), ErrorCode::kNotFound);  // not created by Set
  EXPECT_EQ(reg().DeleteValue(kLm, "K", "nope").code(), ErrorCode::kNotFound);
  EXPECT_EQ(reg().DeleteKey(kLm, "K\\Missing").code(), ErrorCode::kNotFound);
  EXPECT_EQ(reg().ListValues(kLm, "Missing").code(), ErrorCode::kNotFound);
  EXPECT_EQ(reg().ListSubkeys(kLm, "Missing").code(), ErrorCode::kNotFound);
  EXPECT_EQ(reg().Flush(kLm, "Missing").code(), ErrorCode::kNotFound);
  EXPECT_TRUE(reg().Flush(kLm, "K").ok());
  // The empty path is refused for deletion, as are an empty path component and a 256-character
  // name.
  EXPECT_EQ(reg().DeleteKey(kLm, "").code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(reg().CreateKey(kLm, "a\\\\b").code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(reg().CreateKey(kLm, std::string(256, 'k')).code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(reg().ListSubkeys(kLm, "").value_or({}), (std::vector<std::string>{"K"}));
}

TEST_P(RegistrySemanticsTest, DeleteKeyRemovesTheWholeTree) {
  ASSERT_TRUE(reg().CreateKey(kLm, "A\\B\\C").ok());
  ASSERT_TRUE(reg().CreateKey(kLm, "A\\Bx").ok());
  ASSERT_TRUE(reg().SetValue(kLm, "A\\B\\C", RegValue::Dword("v", 1)).ok());
  ASSERT_TRUE(reg().SetValue(kLm, "A\\B", RegValue::Dword("v", 2)).ok());
  // The delete matches case-insensitively and takes the whole subtree, yet leaves the sibling
  // "Bx", which only shares a prefix.
  ASSERT_TRUE(reg().DeleteKey(kLm, "a\\b").ok());
  EXPECT_EQ(reg().OpenKey(kLm, "A\\B\\C").code(), ErrorCode::kNotFound);
  EXPECT_EQ(reg().ListSubkeys(kLm, "A").value_or({}), (std::vector<std::string>{"Bx"}));
  // Re-created, the key is empty: nothing of the old tree comes back.
  ASSERT_TRUE(reg().CreateKey(kLm, "A\\B\\C").ok());
  // The fallback holds one element, so an error gives size 1 and fails the check.
  EXPECT_EQ(reg().ListValues(kLm, "A\\B\\C").value_or({RegValue()}).size(), 0u);
  EXPECT_EQ(reg().ListValues(kLm, "A\\B").value_or({RegValue()}).size(), 0u);
}

// Only the inequality of stamps is tested, not how much they move; opening and reading must leave
// the stamp unchanged.
TEST_P(RegistrySemanticsTest, ChangeStampMovesOnWritesOnly) {
  uint64_t s0 = reg().ChangeStamp();
  ASSERT_TRUE(reg().CreateKey(kLm, "K").ok());
  uint64_t s1 = reg().ChangeStamp();
  EXPECT_NE(s1, s0);
  ASSERT_TRUE(reg().OpenKey(kLm, "K").ok());
  (void)reg().GetValue(kLm, "K", "x");
  EXPECT_EQ(reg().ChangeStamp(), s1);
  ASSERT_TRUE(reg().SetValue(kLm, "K", RegValue::Dword("x", 1)).ok());
  uint64_t s2 = reg().ChangeStamp();
  EXPECT_NE(s2, s1);
  ASSERT_TRUE(reg().DeleteKey(kLm, "K").ok());
  EXPECT_NE(reg().ChangeStamp(), s2);
}

// "kept" updates "Kept" in place, and new names are appended in the order given.
TEST_P(RegistrySemanticsTest, SeveralValuesAreWrittenAsOneChangeOrNotAtAll) {
  ASSERT_TRUE(reg().CreateKey(kLm, "K").ok());
  ASSERT_TRUE(reg().SetValue(kLm, "K", RegValue::Dword("Kept", 1)).ok());
  const RegValue good[] = {RegValue::Dword("kept", 2), RegValue::Text("New", "n"),
                           RegValue::Dword("Other", 3)};
  uint64_t s0 = reg().ChangeStamp();
  ASSERT_TRUE(reg().SetValues(kLm, "K", good).ok());
  EXPECT_NE(reg().ChangeStamp(), s0);
  EXPECT_EQ(ValueNames("K"), (std::vector<std::string>{"Kept", "New", "Other"}));
  EXPECT_EQ(reg().GetValue(kLm, "K", "KEPT").value_or({}), RegValue::Dword("Kept", 2));

  // A value that cannot be stored refuses all of them.
  const RegValue bad[] = {RegValue::Dword("Kept", 9), RegValue::Dword(std::string(16384, 'n'), 1)};
  // The 16384-character name cannot be stored, so "Kept" keeps 2 instead of 9.
  EXPECT_FALSE(reg().SetValues(kLm, "K", bad).ok());
  EXPECT_EQ(reg().GetValue(kLm, "K", "Kept").value_or({}), RegValue::Dword("Kept", 2));
  EXPECT_EQ(reg().SetValues(kLm, "Missing", good).code(), ErrorCode::kNotFound);

  // Values written as they are stored change nothing: watchers are not told.
  uint64_t s1 = reg().ChangeStamp();
  ASSERT_TRUE(reg().SetValues(kLm, "K", good).ok());
  ASSERT_TRUE(reg().SetValue(kLm, "K", RegValue::Text("new", "n")).ok());
  EXPECT_EQ(reg().ChangeStamp(), s1);
  ASSERT_TRUE(reg().SetValue(kLm, "K", RegValue::Text("new", "2")).ok());
  EXPECT_NE(reg().ChangeStamp(), s1);
}

// One instance per backend name, with the name in the test's label.
INSTANTIATE_TEST_SUITE_P(Backends, RegistrySemanticsTest,
                         ::testing::ValuesIn(TestRegistryBackends()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace platform
