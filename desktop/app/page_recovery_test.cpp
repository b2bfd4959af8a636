#include "desktop/app/page_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantle::desktop::app {
namespace {

using namespace std::chrono_literals;
using Step = PageRecovery::Step;

TEST(PageRecoveryTest, ReloadsUnlessTheReloadedPageFailsAgainAtOnce) {
  struct Failure {
    std::chrono::seconds at;
    Step want;
  };
  struct Case {
    const char* name;
    std::vector<Failure> failures;
  };
  const auto soon = kPageFailAgainWithin - 1s;
  const Case cases[] = {
      {"one failure", {{0s, Step::kReload}}},
      {"again at once", {{0s, Step::kReload}, {soon, Step::kAskRestart}}},
      {"again much later", {{0s, Step::kReload}, {kPageFailAgainWithin, Step::kReload}}},
      // Each failure counts from the one before it, also when that one asked for a restart.
      {"a third right after", {{0s, Step::kReload}, {1s, Step::kAskRestart}, {2s, Step::kAskRestart}}},
      {"far apart, then close",
       {{0s, Step::kReload}, {100s, Step::kReload}, {100s + soon, Step::kAskRestart}}},
  };
  for (const auto& c : cases) {
    PageRecovery r;
    const PageRecovery::Clock::time_point start{};
    for (size_t i = 0; i < c.failures.size(); ++i) {
      EXPECT_EQ(r.Failed("crashed", start + c.failures[i].at), c.failures[i].want)
          << c.name << ", failure " << i + 1;
    }
  }
}

TEST(PageRecoveryTest, TheReloadedPageHearsWhyOnce) {
  PageRecovery r;
  EXPECT_EQ(r.TakeNotice(), std::nullopt);  // a first load says nothing
  const PageRecovery::Clock::time_point start{};
  ASSERT_EQ(r.Failed("the web process crashed", start), Step::kReload);
  EXPECT_EQ(r.TakeNotice(), "the web process crashed");
  EXPECT_EQ(r.TakeNotice(), std::nullopt);
  // A failure that asks for a restart reloads nothing: no page is told.
  ASSERT_EQ(r.Failed("crashed again", start + 1s), Step::kAskRestart);
  EXPECT_EQ(r.TakeNotice(), std::nullopt);
}

}  // namespace
}  // namespace vantle::desktop::app
