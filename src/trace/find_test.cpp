/*
 * Checks which program Find picks for a given PATH, using temporary folders that hold links to
 * fake programs, and then runs one found tracer from lookup to finished markup. Each test sets the
 * environment before it calls Find, because the result depends on PATH at that moment.
 */
#include "trace/find.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/context.h"
#include "base/scoped_env.h"
#include "fsx/testdir.h"
#include "trace/test_images.h"

namespace vantle::trace {
namespace {

TEST(FindTest, PrefersVtracerThenPotrace) {
  // Folders of fakes: both programs, only potrace, only a vtracer that cannot be run, nothing.
  fsx::TestDir both, potraceOnly, notRunnable, empty;
  ASSERT_EQ(::symlink(testing::FakeVtracer().c_str(), (both / "vtracer").c_str()), 0);
  ASSERT_EQ(::symlink(testing::FakePotrace().c_str(), (both / "potrace").c_str()), 0);
  ASSERT_EQ(::symlink(testing::FakePotrace().c_str(), (potraceOnly / "potrace").c_str()), 0);
  // The case using this folder expects the search to pass over this file and go on to potrace.
  fsx::TestDir::Write(notRunnable / "vtracer", "#!/bin/sh\n");
  struct Case {
    std::string path;
    std::optional<Tracer> want;
  };
  const Case cases[] = {
      {both.Path(), Tracer{"vtracer", both / "vtracer"}},
      // vtracer anywhere on the path wins over potrace earlier on it.
      {potraceOnly.Path() + ":" + both.Path(), Tracer{"vtracer", both / "vtracer"}},
      {potraceOnly.Path(), Tracer{"potrace", potraceOnly / "potrace"}},
      {notRunnable.Path() + ":" + potraceOnly.Path(), Tracer{"potrace", potraceOnly / "potrace"}},
      {empty.Path(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Declared inside the loop so that each case has its own PATH setting.
    base::ScopedEnv path("PATH", c.path);
    const std::optional<Tracer> got = Find();
    // Fatal on a mismatch, since the block below dereferences c.want whenever got holds a value.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->Name, c.want->Name);
      EXPECT_EQ(got->Path, c.want->Path);
    }
  }
}

TEST(FindTest, FoundVtracerTraces) {
  // The fake vtracer first on the search path is the tracer that runs.
  fsx::TestDir dir, tmp;
  // The fake's folder comes before the system ones, so an installed vtracer there cannot be picked
  // instead.
  base::ScopedEnv path("PATH", testing::FakeBin() + ":/usr/bin:/bin");
  base::ScopedEnv tmpdir("TMPDIR", tmp.Path());
  base::ScopedEnv svg("FAKE_VTRACER_SVG", dir / "answer.svg");
  fsx::TestDir::Write(dir / "answer.svg", "<svg><path d=\"M0 0\" fill=\"#000000\"/></svg>");
  const std::optional<Tracer> t = Find();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Name, "vtracer");
  // Black all over, like the single path in the answer, so the path's fill equals the border
  // colour and the expected id is "Background".
  Image img = testing::Filled(20, 10, {0, 0, 0});
  const std::string out = t->Vectorize(base::Background(), testing::Png(img)).value();
  // Only the path is compared, which leaves the surrounding svg wrapper out of this test.
  EXPECT_THAT(out, ::testing::HasSubstr("<path d=\"M0 0\" fill=\"#000000\" id=\"Background\"/>"));
}

}  // namespace
}  // namespace vantle::trace
