/*
 * Checks that the shared state hands back the first value registered for a type and null for an
 * unregistered one, and that changes made through the lock from several threads are not lost.
 */
#include "desktop/app/shared_state.h"

#include <thread>

#include <gtest/gtest.h>

namespace vantle::desktop::app {
namespace {

TEST(SharedStateTest, ValuesAreFoundByTypeAndRegisteredOnce) {
  SharedState s;
  EXPECT_EQ(s.Find<Opened>(), nullptr);
  auto opened = s.Manage(Opened{{"/a.vnt"}});
  s.Manage(ExportFolder{});
  auto again = s.Manage(Opened{{"/other.vnt"}});  // keeps the first
  // Manage returns the stored pointer, so equality shows the second value was dropped.
  EXPECT_EQ(again, opened);
  auto found = s.Find<Opened>();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->With([](Opened& o) { return o.paths; }), std::vector<std::string>{"/a.vnt"});
  EXPECT_FALSE(s.Find<ExportFolder>()->With([](ExportFolder& f) { return f.path.has_value(); }));
  EXPECT_EQ(s.Find<EditorItems>(), nullptr);
}

TEST(SharedStateTest, EachValueIsChangedUnderItsLock) {
  SharedState s;
  auto opened = s.Manage(Opened{});
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        s.Find<Opened>()->With([](Opened& o) { o.paths.push_back("x"); });
      }
    });
  }
  // Clearing the vector joins the jthreads, so all 4 x 1000 pushes are done before the size is
  // read.
  threads.clear();
  EXPECT_EQ(opened->With([](Opened& o) { return o.paths.size(); }), 4000u);
}

}  // namespace
}  // namespace vantle::desktop::app
