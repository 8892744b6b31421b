/*
 * Checks that FaultRegistry, wrapped around a MemoryRegistry, can fail write, open, read and flush
 * calls with a chosen code, stopping them before they reach the target, counting each failure, and
 * working normally again after Heal.
 */
#include "platform/testing/fault_registry.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_registry.h"

namespace platform::testing {
namespace {

constexpr RegRoot kLm = RegRoot::kLocalMachine;

TEST(FaultRegistryTest, FailsChosenCallsWithoutTouchingTheTarget) {
  MemoryRegistry target;
  FaultRegistry reg(target);
  ASSERT_TRUE(reg.CreateKey(kLm, "K").ok());
  ASSERT_TRUE(reg.SetValue(kLm, "K", RegValue::Dword("v", 1)).ok());
  // The target's change stamp must not move while calls fail.
  const uint64_t stamp = target.ChangeStamp();

  reg.FailWrites(ErrorCode::kIoError);
  EXPECT_EQ(reg.SetValue(kLm, "K", RegValue::Dword("v", 2)).code(), ErrorCode::kIoError);
  EXPECT_EQ(reg.DeleteValue(kLm, "K", "v").code(), ErrorCode::kIoError);
  EXPECT_EQ(reg.DeleteKey(kLm, "K").code(), ErrorCode::kIoError);
  EXPECT_EQ(reg.GetValue(kLm, "K", "v").value_or({}).dword, 1u);  // reads still work
  reg.FailOpens(ErrorCode::kPermissionDenied);
  EXPECT_EQ(reg.OpenKey(kLm, "K").code(), ErrorCode::kPermissionDenied);
  EXPECT_EQ(reg.CreateKey(kLm, "K2").code(), ErrorCode::kPermissionDenied);
  reg.FailReads(ErrorCode::kCorruption);
  EXPECT_EQ(reg.GetValue(kLm, "K", "v").code(), ErrorCode::kCorruption);
  EXPECT_EQ(reg.ListValues(kLm, "K").code(), ErrorCode::kCorruption);
  EXPECT_EQ(reg.ListSubkeys(kLm, "").code(), ErrorCode::kCorruption);
  reg.FailFlushes(ErrorCode::kIoError);
  EXPECT_EQ(reg.Flush(kLm, "K").code(), ErrorCode::kIoError);
  EXPECT_EQ(target.flush_count(), 0);
  // 3 writes, 2 opens, 3 reads and 1 flush make 9. The successful GetValue is not counted.
  EXPECT_EQ(reg.injected_failures(), 9);
  EXPECT_EQ(target.ChangeStamp(), stamp);
  // The failed CreateKey never created K2 in the target.
  EXPECT_EQ(target.OpenKey(kLm, "K2").code(), ErrorCode::kNotFound);

  // Heal clears every failure mode at once.
  reg.Heal();
  EXPECT_TRUE(reg.SetValue(kLm, "K", RegValue::Dword("v", 3)).ok());
  EXPECT_TRUE(reg.Flush(kLm, "K").ok());
  EXPECT_EQ(target.GetValue(kLm, "K", "v").value_or({}).dword, 3u);
  EXPECT_EQ(target.flush_count(), 1);
}

}  // namespace
}  // namespace platform::testing
