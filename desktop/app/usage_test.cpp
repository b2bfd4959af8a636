/*
 * Runs a table of argument lists through InfoRequested and compares whether it answers and with
 * which text.
 */
#include "desktop/app/usage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/app/facility_args.h"

namespace vantle::desktop::app {
namespace {

using ::testing::HasSubstr;

TEST(InfoRequestedTest, HelpAndVersionAnswerOnlyWhenAsked) {
  const std::string version = "vantle " + std::string(AppVersion()) + "\n";
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> want;  // "help" stands for the usage text
  };
  // The cases cover no match, a match after a file name, the first match winning, and the "--"
  // stop.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"a.vnt"}, std::nullopt},
      {{"--flag", "a.vnt"}, std::nullopt},
      {{"--version"}, version},
      {{"a.vnt", "--version"}, version},
      {{"--help"}, "help"},
      {{"-h", "--version"}, "help"},
      {{"--", "--help"}, std::nullopt},  // a file named --help
  };
  for (const auto& c : cases) {
    auto got = InfoRequested(c.args);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << testing::PrintToString(c.args);
    // Both sides are empty here, and the checks below dereference them.
    if (!got) continue;
    if (*c.want == "help") {
      EXPECT_THAT(*got, HasSubstr("Usage: vantle"));
      EXPECT_THAT(*got, HasSubstr("--version"));
    } else {
      EXPECT_EQ(*got, *c.want);
    }
  }
  // The version is pinned as a literal, so this line has to change together with AppVersion.
  EXPECT_EQ(AppVersion(), "0.1.10");
}

}  // namespace
}  // namespace vantle::desktop::app
