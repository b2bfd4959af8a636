/*
 * Checks that a temporary file takes its name from the pattern and its mode through the mask or
 * exactly.
 */
#include "fsx/temp_file.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fsx/testdir.h"

namespace vantle::fsx {
namespace {

using ::testing::MatchesRegex;

TEST(CreateTemp, ANewNameWithTheMaskOrAnExactMode) {
  TestDir dir;
  // Restored before the first ASSERT, which could leave the test early.
  const mode_t old = ::umask(022);
  auto masked = CreateTemp(dir.Path(), ".save-*.tmp", {.bits = 0666});
  auto exact = CreateTemp(dir.Path(), "t-*", {.bits = 0600, .exact = true});
  ::umask(old);
  ASSERT_TRUE(masked.has_value());
  ASSERT_TRUE(exact.has_value());
  EXPECT_THAT(masked->Path(), MatchesRegex(dir.Path() + "/\\.save-[0-9]+\\.tmp"));
  // 0666 under the mask 022 leaves 0644.
  EXPECT_EQ(TestDir::Mode(masked->Path()), 0644);
  EXPECT_EQ(TestDir::Mode(exact->Path()), 0600);
}

}  // namespace
}  // namespace vantle::fsx
