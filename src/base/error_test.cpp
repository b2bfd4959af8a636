/*
 * Checks how errors behave as values: identity and text through wraps and joins, typed details
 * found in causes, and failures leaving functions through TRY and TRY_WRAP. Half, Quarter and
 * Check form a small call chain that lets both macros fail at a known step.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace vantle::base {
namespace {

const Error ErrSentinel{"node not found"};

struct Busy {
  int pid;
};

TEST(Error, IsFindsSentinelThroughThreeWrapsAndTextsChain) {
  Error e = Wrap("save", Wrap("autosave", Wrapf(ErrSentinel, "find {}", "abc")));
  EXPECT_TRUE(Is(e, ErrSentinel));
  EXPECT_EQ(e.Text(), "save: autosave: find abc: node not found");
  // Equal text is not identity.
  EXPECT_FALSE(Is(e, Error("node not found")));
  EXPECT_FALSE(Is(Error("other"), ErrSentinel));
}

TEST(Error, JoinSearchesEveryErrorAndJoinsTextsWithNewlines) {
  Error other("other");
  Error j = Join({other, Wrap("b", ErrSentinel)});
  EXPECT_EQ(j.Text(), "other\nb: node not found");
  EXPECT_TRUE(Is(j, ErrSentinel));
  EXPECT_TRUE(Is(j, other));
}

TEST(Error, AsFindsTypedDetailInChain) {
  Error busy = Error::WithDetail("document is busy", Busy{42});
  Error e = Wrap("open", busy);
  const Busy* b = As<Busy>(e);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pid, 42);
  // Details match by exact type: Busy holds an int, yet asking for int finds nothing.
  EXPECT_EQ(As<int>(e), nullptr);
}

Result<int> Half(int n) {
  if (n % 2 != 0) return Failf("odd number {}", n);
  return n / 2;
}

Result<int> Quarter(int n) {
  int h = TRY(Half(n));
  int q = TRY_WRAP("second half", Half(h));
  return q;
}

Status Check(int n) {
  TRY(Quarter(n));
  return Ok();
}

TEST(Error, TryPropagatesAndWraps) {
  EXPECT_EQ(Quarter(8).value(), 2);
  EXPECT_EQ(Quarter(3).error().Text(), "odd number 3");
  // Half(6) is 3, so the first step passes and the second takes the prefix.
  EXPECT_EQ(Quarter(6).error().Text(), "second half: odd number 3");
  EXPECT_TRUE(Check(4).has_value());
  // Half(2) is 1 and Half(1) fails, so TRY returns before Ok is reached.
  EXPECT_FALSE(Check(2).has_value());
}

}  // namespace
}  // namespace vantle::base

namespace vantle::base {
namespace {

TEST(Error, ErrorwKeepsItsOwnTextAndWrapsTheCause) {
  Error e = Errorw(ErrSentinel, "{}: in {}", ErrSentinel, "frame");
  EXPECT_EQ(e.Text(), "node not found: in frame");
  EXPECT_TRUE(Is(Wrap("outer", e), ErrSentinel));
}

}  // namespace
}  // namespace vantle::base
