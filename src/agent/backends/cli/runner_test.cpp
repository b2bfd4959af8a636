/*
 * Starts real programs through RunProcess (shells, cat, env and scripts from the test data folder)
 * and checks the lines handed to the handler, the error and the kept end of standard error. The
 * helpers run and sh gather the lines beside the ProcessResult, so that a test can compare both.
 * The last tests call the functions for the login shell's search path and for the last line of a
 * text directly.
 */
#include "agent/backends/cli/runner.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/scoped_env.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

// The login shell of whoever runs these tests must not widen the search path the tests set:
// the first lookup in this process asks a shell that prints nothing.
const bool kNoLoginShell = [] {
  ::setenv("SHELL", "/bin/false", 1);
  return true;
}();

const std::string kTestdata = VANTLE_TESTDATA_DIR;

struct Ran {
  std::vector<std::string> lines;
  ProcessResult result;
};

// The handler gets only a view of each line, so the text is copied into r, which outlives the
// call.
Ran run(const base::Context& ctx, Command cmd) {
  Ran r;
  r.result = RunProcess(ctx, cmd, [&](std::string_view l) { r.lines.emplace_back(l); });
  return r;
}

Ran sh(std::string script) {
  return run(base::Background(), Command{.path = "/bin/sh", .args = {"-c", std::move(script)}});
}

TEST(RunProcessTest, LinesAreTrimmedAndBlankOnesDropped) {
  // Five pieces are printed: the empty one and the one of spaces vanish, and "last" arrives
  // although no line feed ends it.
  Ran r = sh("printf '  first  \\r\\n\\n   \\n\\tsecond\\r\\nlast'");
  // err converts to true on success; error() is for the failed case.
  ASSERT_TRUE(r.result.err) << r.result.err.error().Text();
  EXPECT_EQ(r.lines, (std::vector<std::string>{"first", "second", "last"}));
}

TEST(RunProcessTest, StandardErrorKeepsItsTail) {
  // 10000 bytes are written, 1808 of "a" and then 8192 of "b"; only the last 8192 are kept, so no
  // "a" is left.
  Ran r = sh("head -c 1808 /dev/zero | tr '\\0' a >&2; head -c 8192 /dev/zero | tr '\\0' b >&2");
  ASSERT_TRUE(r.result.err);
  EXPECT_EQ(r.result.tail, std::string(8192, 'b'));

  tailBuffer t;
  t.Write("  one\n");
  t.Write("two  \n\n");
  // Blanks go at both ends of the whole text, while the line feed between the writes stays.
  EXPECT_EQ(t.String(), "one\ntwo");
}

TEST(RunProcessTest, Failures) {
  Ran failed = sh("echo starting >&2; echo boom >&2; exit 3");
  ASSERT_FALSE(failed.result.err);
  EXPECT_EQ(failed.result.err.error().Text(), "sh exited: exit status 3");
  EXPECT_EQ(failed.result.tail, "starting\nboom");
  EXPECT_EQ(lastLine(failed.result.tail), "boom");

  Ran missing = run(base::Background(), Command{.path = "/nonexistent/agent-program"});
  ASSERT_FALSE(missing.result.err);
  // Only the prefix is compared, because the rest is the system's own wording.
  EXPECT_TRUE(missing.result.err.error().Text().starts_with("start agent-program: "))
      << missing.result.err.error().Text();
  EXPECT_EQ(missing.result.tail, "");
}

TEST(RunProcessTest, CancelStopsAProgramThatIgnoresTerm) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  std::chrono::steady_clock::time_point cancelled;
  std::vector<std::string> lines;
  // Cancelling from inside the handler makes sure that the script is already running when the
  // cancel comes.
  const auto result = RunProcess(ctx, Command{.path = kTestdata + "/ignore_term.sh"},
                                 [&](std::string_view l) {
                                   lines.emplace_back(l);
                                   cancelled = std::chrono::steady_clock::now();
                                   cancel();
                                 });
  const auto took = std::chrono::steady_clock::now() - cancelled;
  // Had no line arrived, cancelled would still be the clock's epoch and took would mean nothing,
  // so this check ends the test first.
  ASSERT_EQ(lines, std::vector<std::string>{"started"});
  ASSERT_FALSE(result.err);
  EXPECT_TRUE(base::Is(result.err.error(), base::ErrCanceled)) << result.err.error().Text();
  // The lower bound shows that the program gets time to end by itself after the cancel, the upper
  // one that the wait is limited.
  EXPECT_GE(took, std::chrono::milliseconds(2500));
  EXPECT_LT(took, std::chrono::milliseconds(6000));
}

TEST(RunProcessTest, ChildEnvironmentWithholdsTheToken) {
  base::ScopedEnv token("VANTLE_TOKEN", "daemon-token");
  base::ScopedEnv key("ANTHROPIC_API_KEY", "anthropic-key");
  base::ScopedEnv other("OPENAI_API_KEY", "openai-key");
  // The token is asked for both in env and in keep and must still not reach the child.
  Ran r = run(base::Background(),
              Command{.path = "/usr/bin/env",
                      .env = {"EXTRA=1", "VANTLE_TOKEN=explicit"},
                      .keep = {"ANTHROPIC_API_KEY", "VANTLE_TOKEN"}});
  ASSERT_TRUE(r.result.err);
  auto has = [&](std::string_view prefix) {
    return std::any_of(r.lines.begin(), r.lines.end(),
                       [&](const std::string& l) { return l.starts_with(prefix); });
  };
  EXPECT_FALSE(has("VANTLE_TOKEN="));
  EXPECT_FALSE(has("OPENAI_API_KEY="));
  EXPECT_TRUE(has("ANTHROPIC_API_KEY=anthropic-key"));
  EXPECT_TRUE(has("EXTRA=1"));
  EXPECT_TRUE(has("PATH="));
}

TEST(RunProcessTest, InputPipeFeedsTheProgram) {
  auto in = std::make_shared<InputPipe>();
  // RunProcess blocks until cat ends, and cat ends only when its input is closed, so the writing
  // needs its own thread.
  std::thread writer([in] {
    EXPECT_TRUE(in->Write("one\n"));
    EXPECT_TRUE(in->Write("two\n"));
    in->Close();
    EXPECT_FALSE(in->Write("late\n"));
  });
  Ran r = run(base::Background(), Command{.path = "/bin/cat", .input = in});
  // Joined before the first ASSERT: a failing one returns from the test, and destroying a thread
  // not yet joined ends the process.
  writer.join();
  ASSERT_TRUE(r.result.err) << r.result.err.error().Text();
  EXPECT_EQ(r.lines, (std::vector<std::string>{"one", "two"}));

  // Without Input, Stdin is the whole input.
  Ran text = run(base::Background(), Command{.path = "/bin/cat", .stdinText = "a\nb"});
  EXPECT_EQ(text.lines, (std::vector<std::string>{"a", "b"}));
}

TEST(LoginPathTest, MergeAndMarkers) {
  // The first path keeps its order, then new entries of the second follow; empty entries and
  // repeats are dropped.
  EXPECT_EQ(mergePath("/a:/b", "/b::/c:/a"), "/a:/b:/c");
  EXPECT_EQ(mergePath("", "/x:/x"), "/x");

  EXPECT_EQ(loginShellPath(kTestdata + "/login_shell_noise.sh"), "/opt/login/bin:/usr/bin");
  EXPECT_EQ(loginShellPath(kTestdata + "/login_shell_one_marker.sh"), std::nullopt);
  EXPECT_EQ(loginShellPath("/nonexistent/shell"), std::nullopt);
  EXPECT_EQ(loginShellPath("/bin/false"), std::nullopt);
  // Two markers with nothing between them give an empty text.
  EXPECT_EQ(markedPath("__VANTLE_PATH____VANTLE_PATH__"), "");
}

TEST(LastLineTest, Cases) {
  EXPECT_EQ(lastLine("a\n  b \n\n\n"), "b");
  EXPECT_EQ(lastLine(""), "");
  EXPECT_EQ(lastLine("only"), "only");
}

}  // namespace
}  // namespace vantle::agent
