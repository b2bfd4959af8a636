/*
 * Exercises the renderer's handling of its browser program without needing an installed browser:
 * paths are made up, resolvers are lambdas that return a fixed string, and the search path points
 * at a temporary folder. The cases follow a renderer from construction through Prepare to Close
 * and look at what it then reports through Available, Err and Path. Two further cases cover
 * leftover profile folders and the estimator that stands in for text measurement.
 */
#include "render/renderer.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "base/scoped_env.h"
#include "fsx/testdir.h"

namespace vantle::render {
namespace {

constexpr std::string_view kNoBrowser =
    "renderer unavailable: no Chrome/Chromium found (set chrome_path or VANTLE_CHROME)";

// The 0755 mode gives the file the execute bits of a real program; its body is just a shebang
// line, since the search test compares paths and runs nothing.
void writeProgram(const std::string& path) {
  fsx::TestDir::Write(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

TEST(RendererTest, WithoutAPathItIsUnavailable) {
  auto none = New("", base::Logger::Discard());
  EXPECT_FALSE(none->Available());
  auto err = none->Err();
  // ASSERT ends the test here if no error is recorded, because the next lines read that error.
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Text(), kNoBrowser);
  EXPECT_TRUE(base::Is(err.error(), ErrUnavailable));

  auto given = New("/usr/bin/some-browser", base::Logger::Discard());
  given->Prepare();
  EXPECT_TRUE(given->Available());
  EXPECT_TRUE(given->Err());
  EXPECT_EQ(given->Path(), "/usr/bin/some-browser");
}

// A daemon killed with its browser running leaves the browser's profile folder; the next
// renderer removes it when it is made, and leaves that of a program that still runs.
TEST(RendererTest, ANewRendererRemovesProfilesThatEndedProgramsLeft) {
  fsx::TestDir tmp;
  // Set before New, which does its clean-up while the renderer is being made.
  base::ScopedEnv env("TMPDIR", tmp.Path());
  const pid_t child = ::fork();
  // _exit leaves without running the exit handlers or flushing the buffers that the child
  // inherited from the test program. The waitpid that follows reaps the child, so its id no longer
  // names a process, not even a zombie.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string stale = tmp / ("vantle-chrome-" + std::to_string(child) + "-Ab12Cd");
  const std::string live = tmp / ("vantle-chrome-" + std::to_string(::getpid()) + "-Ef34Gh");
  for (const std::string& profile : {stale, live}) {
    std::filesystem::create_directories(profile + "/Default");
    fsx::TestDir::Write(profile + "/Default/Preferences", "{}");
  }
  ASSERT_TRUE(std::filesystem::exists(stale + "/Default/Preferences"));

  auto r = New("/usr/bin/some-browser", base::Logger::Discard());
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live + "/Default/Preferences"));
}

TEST(RendererTest, LazyResolverRunsOnceAndAnEmptyPathMakesItUnavailable) {
  struct Case {
    std::string resolved;
    bool available;
  };
  for (const Case& c : {Case{"/opt/shell/chrome-headless-shell", true}, Case{"", false}}) {
    // Declared before the renderer, so it outlives the resolver that counts into it by reference.
    std::atomic<int> calls{0};
    auto r = NewLazy(
        [&](const base::Context&) {
          ++calls;
          return c.resolved;
        },
        base::Logger::Discard());
    EXPECT_TRUE(r->Available()) << "available until the resolution fails";
    EXPECT_EQ(calls, 0) << "nothing is resolved before Prepare";
    r->Prepare();
    r->Prepare();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r->Available(), c.available);
    EXPECT_EQ(r->Path(), c.resolved);
    if (!c.available) {
      EXPECT_EQ(r->Err().error().Text(), kNoBrowser);
    }
  }
}

TEST(RendererTest, CloseCancelsAResolutionInProgress) {
  std::atomic<bool> started{false};
  auto r = NewLazy(
      [&](const base::Context& ctx) {
        started = true;
        // Once cancelled, the resolver returns an empty path, which counts as no browser found;
        // that is why Available is false at the end.
        ctx.Wait();  // a download that only the cancel ends
        return std::string();
      },
      base::Logger::Discard());
  std::jthread preparing([&] { r->Prepare(); });
  while (!started) std::this_thread::yield();
  // The spin above guarantees that Close meets a resolver that is already running, not one yet to
  // start.
  r->Close();
  preparing.join();
  EXPECT_FALSE(r->Available());
}

TEST(RendererTest, MeasuresWithTheEstimatorMeanwhile) {
  auto r = New("/usr/bin/some-browser", base::Logger::Discard());
  layout::TextStyle style;
  style.Content = "abcd";
  style.Size = 10;
  EXPECT_EQ(r->MeasureText(style, 0), layout::Estimator().MeasureText(style, 0));
}

// With only "msedge", the last name listed, that one is found; once "chromium" exists beside it,
// the earlier name wins although its file is newer.
TEST(RendererTest, FindChromeTakesTheFirstListedNameOnThePath) {
  fsx::TestDir dir;
  base::ScopedEnv path("PATH", dir.Path());
  EXPECT_EQ(FindChrome(), "");
  writeProgram(dir / "msedge");
  EXPECT_EQ(FindChrome(), dir / "msedge");
  writeProgram(dir / "chromium");
  EXPECT_EQ(FindChrome(), dir / "chromium");
}

}  // namespace
}  // namespace vantle::render
