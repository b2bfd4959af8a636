/*
 * Draws twenty tokens and checks the length and alphabet of each, then that no two are equal.
 */
#include "desktop/daemon/token.h"

#include <gtest/gtest.h>

#include <set>

namespace vantle::desktop::daemon {
namespace {

TEST(NewTokenTest, SixtyFourLowerHexDigitsNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    base::Result<std::string> token = new_token();
    ASSERT_TRUE(token.has_value()) << token.error().Text();
    ASSERT_EQ(token->size(), 64u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    seen.insert(*token);
  }
  // A set drops duplicates, so one repeated token would leave 19.
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace vantle::desktop::daemon
