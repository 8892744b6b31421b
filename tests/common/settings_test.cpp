/*
 * Checks how SettingsKey reads, writes and flushes values against a stack of three registries:
 * calls go through reg_, which records flushes, then through faults_, which can fail chosen
 * operations, and finally into mem_, the in-memory store. Tests drive SettingsKey and the profile
 * helpers through reg_ and then inspect mem_ directly to see what was really stored. The
 * flush-recording wrapper shows whether a SettingsKey wrote through on close. The rules covered
 * are when a missing value is created with its default, when a stored value is left alone, and how
 * out-of-range profile ids are treated.
 */
#include "common/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/fault_registry.h"
#include "platform/testing/memory_registry.h"

namespace common {
namespace {

using platform::Registry;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;
using platform::Result;
using platform::Status;

constexpr RegRoot kHklm = RegRoot::kLocalMachine;
// Kept as a std::string so it compares directly with the recorded flush paths and serves as the
// path for Stored and Store.
const std::string kProduct(kProductKeyPath);

// Records which keys were flushed on the way to the registry below.
class FlushRecorder : public platform::testing::RegistryWrapper {
 public:
  using RegistryWrapper::RegistryWrapper;
  // Records the path before forwarding, so a flush counts as attempted even when the fault layer
  // below makes it fail.
  Status Flush(RegRoot r, std::string_view p) override {
    flushed.emplace_back(p);
    return RegistryWrapper::Flush(r, p);
  }
  std::vector<std::string> flushed;
};

class SettingsTest : public ::testing::Test {
 protected:
  // Reads mem_ directly, bypassing injected faults and flush recording, so a check sees what is
  // actually stored.
  Result<RegValue> Stored(std::string_view path, std::string_view name) {
    return mem_.GetValue(kHklm, path, name);
  }
  // The key is created first because SetValue needs an existing key; an ASSERT failure here ends
  // only this helper, not the calling test.
  void Store(std::string_view path, const RegValue& v) {
    ASSERT_TRUE(mem_.CreateKey(kHklm, path).ok());
    ASSERT_TRUE(mem_.SetValue(kHklm, path, v).ok());
  }

  // Members are built in declaration order, so mem_ exists before faults_ wraps it and faults_
  // before reg_ wraps that; reordering them would hand a wrapper an unconstructed target.
  platform::testing::MemoryRegistry mem_;
  platform::testing::FaultRegistry faults_{mem_};
  FlushRecorder reg_{faults_};
};

// A missing value is stored with its default, except a dword whose default is kMissingMarker and a
// text whose default is empty; both of those are only returned.
TEST_F(SettingsTest, ReadsCreateMissingValuesByTheRules) {
  {
    SettingsKey key = ProductKey(reg_);
    ASSERT_TRUE(key.is_open());
    // The fixture's registry starts empty, so opening the product key has to create it.
    EXPECT_TRUE(key.created());
    EXPECT_EQ(key.ReadDword("autoprofile", 0), 0u);
    EXPECT_EQ(key.ReadDword("iconpos", 120), 120u);
    EXPECT_EQ(key.ReadDword("received3", kMissingMarker), kMissingMarker);
    EXPECT_EQ(key.ReadText("languagedir", ""), "");
    EXPECT_EQ(key.ReadText("updatetariffsserver", "example.net"), "example.net");
  }
  EXPECT_EQ(*Stored(kProduct, "autoprofile"), RegValue::Dword("autoprofile", 0));
  EXPECT_EQ(*Stored(kProduct, "iconpos"), RegValue::Dword("iconpos", 120));
  EXPECT_EQ(Stored(kProduct, "received3").code(), platform::ErrorCode::kNotFound);
  EXPECT_EQ(Stored(kProduct, "languagedir").code(), platform::ErrorCode::kNotFound);
  EXPECT_EQ(*Stored(kProduct, "updatetariffsserver"),
            RegValue::Text("updatetariffsserver", "example.net"));
}

TEST_F(SettingsTest, StoredValuesWinOverDefaults) {
  Store(kProduct, RegValue::Dword("iconpos", 7));
  Store(kProduct, RegValue::Dword("received3", kMissingMarker + 1));
  Store(kProduct, RegValue::Text("skin", "\\skins\\blue.gif"));
  SettingsKey key = ProductKey(reg_);
  EXPECT_FALSE(key.created());
  // The name is looked up ignoring case: "ICONPOS" finds the stored "iconpos".
  EXPECT_EQ(key.ReadDword("ICONPOS", 120), 7u);
  // kMissingMarker + 1 is a stored value next to the marker, so it must come back as stored and
  // not be taken for "missing".
  EXPECT_EQ(key.ReadDword("received3", kMissingMarker), kMissingMarker + 1);
  EXPECT_EQ(key.ReadText("skin", "x"), "\\skins\\blue.gif");
}

// A value of the wrong type reads as the default and is left alone: another program may have
// written it, and overwriting it would lose what it holds.
TEST_F(SettingsTest, WrongTypeReadsAsDefaultAndStaysUntouched) {
  Store(kProduct, RegValue::Text("paymentday", "15"));
  Store(kProduct, RegValue::Dword("connectionentry", 3));
  {
    SettingsKey key = ProductKey(reg_);
    EXPECT_EQ(key.ReadDword("paymentday", 1), 1u);
    EXPECT_EQ(key.TryReadDword("paymentday"), std::nullopt);
    EXPECT_EQ(key.ReadText("connectionentry", "GPRS"), "GPRS");
    EXPECT_EQ(key.TryReadText("connectionentry"), std::nullopt);
  }
  EXPECT_EQ(*Stored(kProduct, "paymentday"), RegValue::Text("paymentday", "15"));
  EXPECT_EQ(*Stored(kProduct, "connectionentry"), RegValue::Dword("connectionentry", 3));
  // The key already existed and nothing was created or written, so closing it must not flush.
  EXPECT_TRUE(reg_.flushed.empty());
}

TEST_F(SettingsTest, TryReadsNeverCreate) {
  {
    SettingsKey key = ProductKey(reg_);
    EXPECT_EQ(key.TryReadDword("lastTime"), std::nullopt);
    EXPECT_EQ(key.TryReadText("name"), std::nullopt);
    ASSERT_TRUE(key.WriteDword("lastTime", 3600));
    EXPECT_EQ(key.TryReadDword("lastTime"), 3600u);
  }
  auto values = mem_.ListValues(kHklm, kProduct);
  ASSERT_TRUE(values.ok());
  // Only the written "lastTime" exists; neither TryRead call added a value.
  EXPECT_EQ(values->size(), 1u);
}

TEST_F(SettingsTest, KeyIsFlushedOnCloseOnlyWhenCreatedOrWritten) {
  { SettingsKey created = ProductKey(reg_); }
  // Closing a key that opening had to create flushes it once.
  EXPECT_EQ(reg_.flushed, std::vector<std::string>{kProduct});

  reg_.flushed.clear();
  {
    SettingsKey key = ProductKey(reg_);  // exists now: reading nothing new must not flush
    EXPECT_EQ(key.ReadDword("marker", kMissingMarker), kMissingMarker);
    EXPECT_EQ(key.ReadText("languagedir", ""), "");
  }
  EXPECT_TRUE(reg_.flushed.empty());

  {
    SettingsKey key = ProductKey(reg_);
    EXPECT_EQ(key.ReadDword("autoprofile", 0), 0u);  // created by the read: a write
  }
  EXPECT_EQ(reg_.flushed, std::vector<std::string>{kProduct});

  reg_.flushed.clear();
  {
    SettingsKey key = ProductKey(reg_);
    EXPECT_TRUE(key.WriteText("name", "Work"));
    SettingsKey moved = std::move(key);  // the moved-from key must not flush a second time
  }
  EXPECT_EQ(reg_.flushed, std::vector<std::string>{kProduct});
}

// A key that cannot be opened: defaults come back, writes report failure, nothing is created.
TEST_F(SettingsTest, UnopenableKeyReadsDefaultsAndDropsWrites) {
  // From here on, every open made through the fault layer fails, so the key never becomes open.
  faults_.FailOpens(platform::ErrorCode::kIoError);
  {
    SettingsKey key = ProductKey(reg_);
    EXPECT_FALSE(key.is_open());
    EXPECT_EQ(key.ReadDword("iconpos", 120), 120u);
    EXPECT_EQ(key.ReadText("skin", "\\skin.gif"), "\\skin.gif");
    EXPECT_FALSE(key.WriteDword("iconpos", 5));
    EXPECT_FALSE(key.WriteText("name", "x"));
  }
  // ActiveProfile still answers 1 when the key cannot be opened.
  EXPECT_EQ(ActiveProfile(reg_), 1);
  EXPECT_TRUE(reg_.flushed.empty());
  // Checked in mem_ itself: the failed open left no key behind.
  EXPECT_EQ(mem_.OpenKey(kHklm, kProduct).code(), platform::ErrorCode::kNotFound);
}

// A read that fails for another reason than "missing" must not replace the stored value.
TEST_F(SettingsTest, FailedReadDoesNotOverwriteWithDefault) {
  Store(kProduct, RegValue::Dword("received", 5000));
  // Reads now fail with an I/O error rather than "not found", so neither read may fall back to
  // creating the default.
  faults_.FailReads(platform::ErrorCode::kIoError);
  {
    SettingsKey key = ProductKey(reg_);
    EXPECT_EQ(key.ReadDword("received", 0), 0u);
    EXPECT_EQ(key.ReadText("name", "x"), "x");
  }
  faults_.Heal();
  EXPECT_EQ(*Stored(kProduct, "received"), RegValue::Dword("received", 5000));
  EXPECT_EQ(Stored(kProduct, "name").code(), platform::ErrorCode::kNotFound);
}

TEST_F(SettingsTest, RefusedWritesReportFailureAndReadsStillAnswer) {
  Store(kProduct, RegValue::Dword("iconpos", 7));
  // Writes and flushes both fail from here; the key still opens, so reads keep answering from
  // mem_.
  faults_.FailWrites(platform::ErrorCode::kPermissionDenied);
  faults_.FailFlushes(platform::ErrorCode::kIoError);
  SettingsKey key = ProductKey(reg_);
  EXPECT_FALSE(key.WriteDword("iconpos", 9));
  EXPECT_EQ(key.ReadDword("iconpos", 120), 7u);
  // "popuptype" is missing, so the read tries to create it; the refused write must not change the
  // returned default.
  EXPECT_EQ(key.ReadDword("popuptype", 0), 0u);
  key.Flush();  // fails quietly and stays to be retried on close
}

TEST(ProfileKeysTest, PathsAndPendingNames) {
  // The profile number is appended as the last path component.
  EXPECT_EQ(ProfileKeyPath(3), "SOFTWARE\\Quorlane\\Tallyband\\Profiles\\3");
  struct Case {
    int profile;
    const char* received;
    const char* sent;
  } cases[] = {{0, "received", "sent"},
               {1, "received", "sent"},
               {2, "received2", "sent2"},
               {5, "received5", "sent5"}};
  for (const Case& c : cases) {
    PendingPairNames names = PendingPairNamesOf(c.profile);
    EXPECT_EQ(names.received, c.received) << c.profile;
    EXPECT_EQ(names.sent, c.sent) << c.profile;
  }
}

TEST_F(SettingsTest, ActiveProfileIsCreatedWithOneWhenMissing) {
  EXPECT_EQ(ActiveProfile(reg_), 1);
  // The missing id is stored as a dword with value 1, not only returned.
  EXPECT_EQ(*Stored(kProduct, "activeprofileid"), RegValue::Dword("activeprofileid", 1));
}

// Out-of-range and mistyped values act as profile 1 and stay as stored.
TEST_F(SettingsTest, ActiveProfileOutsideOneToFiveActsAsOne) {
  struct Case {
    RegValue stored;
    int expected;
  } cases[] = {
      {RegValue::Dword("activeprofileid", 1), 1},
      {RegValue::Dword("activeprofileid", 3), 3},
      {RegValue::Dword("activeprofileid", 5), 5},
      {RegValue::Dword("activeprofileid", 0), 1},
      {RegValue::Dword("activeprofileid", 6), 1},
      {RegValue::Dword("activeprofileid", 7), 1},
      {RegValue::Dword("activeprofileid", 0xFFFFFFFF), 1},
      {RegValue::Text("activeprofileid", "3"), 1},
  };
  // Each Store overwrites the same value; the second check shows that reading an out-of-range or
  // mistyped id never rewrites it.
  for (const Case& c : cases) {
    Store(kProduct, c.stored);
    EXPECT_EQ(ActiveProfile(reg_), c.expected) << c.stored.dword << c.stored.text;
    EXPECT_EQ(*Stored(kProduct, "activeprofileid"), c.stored);
  }
  Store(kProduct, RegValue::Dword("activeprofileid", 4));
  // ActiveProfileKey follows the same rule: 4 is in range and gives profile 4's key, while 9 falls
  // back to profile 1.
  EXPECT_EQ(ActiveProfileKey(reg_).path(), ProfileKeyPath(4));
  Store(kProduct, RegValue::Dword("activeprofileid", 9));
  EXPECT_EQ(ActiveProfileKey(reg_).path(), ProfileKeyPath(1));
}

}  // namespace
}  // namespace common
