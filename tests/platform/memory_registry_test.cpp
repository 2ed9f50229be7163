/*
 * Checks the in-memory registry on its own: key lookup, nested batches, a simulated crash and
 * injected faults. Each test makes ordinary registry calls, then looks at the stored state to see
 * that a failed or uncommitted change left nothing behind.
 */
#include "platform/fake/memory_registry.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

constexpr std::uint32_t kLm = kHkeyLocalMachine;

// The fake must keep the store's rules, or tests built on it pass for code
// that fails on the real store.
TEST(MemoryRegistry, KeepsTheStoreRulesForKeysAndBatches) {
  MemoryRegistry reg;
  // Setting a value does not create its key.
  EXPECT_EQ(reg.SetValue(kLm, "A\\B", "v", {kRegSz, "1"}), kRegNotFound);
  ASSERT_EQ(reg.CreateKey(kLm, "Soft\\Key"), kRegOk);
  EXPECT_EQ(reg.OpenKey(kLm, "SOFT"), kRegOk);
  // Case and leading, doubled or trailing backslashes do not matter in a path, yet KeyDisplayName
  // below returns the spelling used at creation.
  EXPECT_EQ(reg.OpenKey(kLm, "\\soft\\\\KEY\\"), kRegOk);
  EXPECT_EQ(reg.OpenKey(0x1234, "Soft"), kRegInvalidParam);
  ASSERT_EQ(reg.SetValue(kLm, "soft\\key", "Name", {kRegSz, "1"}), kRegOk);
  EXPECT_EQ(reg.Peek(kLm, "SOFT\\KEY", "NAME")->data, "1");
  EXPECT_EQ(reg.KeyDisplayName(kLm, "soft\\key"), "Soft\\Key");

  ASSERT_EQ(reg.BeginBatch(), kRegOk);
  // Batches nest. The single commit below closes only the inner one, so the crash still discards
  // both changes.
  ASSERT_EQ(reg.BeginBatch(), kRegOk);
  ASSERT_EQ(reg.SetValue(kLm, "Soft\\Key", "Name", {kRegSz, "2"}), kRegOk);
  ASSERT_EQ(reg.CreateKey(kLm, "Other"), kRegOk);
  const int flushes = reg.FlushCount();
  reg.Flush(kLm, "Soft\\Key");
  EXPECT_EQ(reg.FlushCount(), flushes);  // deferred to the commit
  ASSERT_EQ(reg.CommitBatch(), kRegOk);
  EXPECT_TRUE(reg.InBatch());
  reg.SimulateCrash();  // before the outermost commit: nothing landed
  EXPECT_FALSE(reg.InBatch());
  EXPECT_EQ(reg.Peek(kLm, "Soft\\Key", "Name")->data, "1");
  EXPECT_EQ(reg.OpenKey(kLm, "Other"), kRegNotFound);
  EXPECT_EQ(reg.CommitBatch(), kRegInvalidParam);
}

TEST(MemoryRegistry, InjectedFaultsFailWithoutChangingAnything) {
  MemoryRegistry reg;
  // The count is used up by failing writes: two creations fail and the third succeeds.
  reg.FailNextWrites(2, kRegWriteFault);
  EXPECT_EQ(reg.CreateKey(kLm, "K"), kRegWriteFault);
  EXPECT_EQ(reg.CreateKey(kLm, "K"), kRegWriteFault);
  EXPECT_EQ(reg.OpenKey(kLm, "K"), kRegNotFound);
  ASSERT_EQ(reg.CreateKey(kLm, "K"), kRegOk);
  reg.FailNextWrites(1, kRegAccessDenied);
  EXPECT_EQ(reg.SetValue(kLm, "K", "v", {kRegSz, "1"}), kRegAccessDenied);
  EXPECT_FALSE(reg.Peek(kLm, "K", "v"));
  // Neither the failed writes nor the successful CreateKey count here.
  EXPECT_EQ(reg.WriteCount(), 0);
  ASSERT_EQ(reg.SetValue(kLm, "K", "v", {kRegSz, "1"}), kRegOk);
  reg.FailOpens(kRegBadDb);
  RegValue v;
  EXPECT_EQ(reg.OpenKey(kLm, "K"), kRegBadDb);
  EXPECT_EQ(reg.QueryValue(kLm, "K", "v", &v), kRegBadDb);
  // Unlike the counted write faults, an open fault lasts until it is cleared with 0.
  reg.FailOpens(0);
  EXPECT_EQ(reg.QueryValue(kLm, "K", "v", &v), kRegOk);
}

}  // namespace
}  // namespace mg
