/*
 * Runs ClaudeSVG and CodexImage against shell scripts that play the agent programs, and checks
 * arguments, environment, results, exact error texts and clean-up. A FakeProgram writes its script
 * and points TMPDIR at a private folder; the script records how it was called, then its body
 * prints the JSON events or stderr text that the call must interpret. Script bodies may use $REC,
 * the folder of those records, and $PWD, the run's temporary folder. codexImageFile and lastLine
 * need no program and are called directly.
 */
#include "providers/agents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/scoped_env.h"
#include "base/strings.h"
#include "fsx/testdir.h"
#include "providers/test_server.h"

namespace vantle::providers {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

const base::Context bg = base::Background();

// A fake agent program: a shell script written for the test. Every run records its arguments
// (NUL-separated), its working folder and its environment beside the script. Runs get a private
// temporary folder, which must be empty again after each call.
struct FakeProgram {
  // Members are built in declaration order, and the order matters: tmp must exist before tmpdir
  // takes its path, and dir is made before TMPDIR changes, so the script and its records stay out
  // of the folder that TmpEmpty checks.
  fsx::TestDir dir;
  fsx::TestDir tmp;
  base::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
  // Planted in the test's own environment, so that the recorded environment of the script shows
  // whether they were passed on.
  base::ScopedEnv token{"VANTLE_TOKEN", "daemon-secret"};
  base::ScopedEnv key{"ANTHROPIC_API_KEY", "provider-secret"};
  std::string path;

  FakeProgram(const std::string& name, const std::string& body) {
    path = dir / name;
    // The records are written before the body runs, so they exist even when the body exits early
    // or loops until it is killed. Each run overwrites them, so Args, Pwd and Env speak of the
    // latest run. printf repeats its format for each argument: a and b are stored as "a\0b\0".
    fsx::TestDir::Write(path, "#!/bin/sh\nREC='" + dir.Path() +
                                  "'\nprintf '%s\\0' \"$@\" > \"$REC/args\"\npwd > \"$REC/pwd\"\n"
                                  "env > \"$REC/env\"\n" +
                                  body);
    ::chmod(path.c_str(), 0755);
  }
  std::vector<std::string> Args() const {
    std::string raw = fsx::TestDir::Read(dir / "args");
    std::vector<std::string> out;
    // The separator needs its explicit length of 1; made from the bare literal, the view would end
    // at the NUL and be empty.
    for (std::string_view a : base::Split(raw, std::string_view("\0", 1))) out.emplace_back(a);
    // The last argument also ends in a NUL, which leaves one empty piece at the end. Just that one
    // is dropped, so a real empty argument, such as the one after --tools, survives.
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  std::string Pwd() const { return std::string(base::TrimSpace(fsx::TestDir::Read(dir / "pwd"))); }
  std::string Env() const { return fsx::TestDir::Read(dir / "env"); }
  bool TmpEmpty() const { return tmp.Names().empty(); }
};

// Up to 20 s: a loaded machine may take seconds to start the program that writes it.
bool waitForFile(const std::string& path) {
  for (const auto until = std::chrono::steady_clock::now() + 20s;
       std::chrono::steady_clock::now() < until;) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One more look after the deadline catches a file that appeared during the last sleep.
  return std::filesystem::exists(path);
}

// One streamed text delta as a JSON line without its line feed. The text goes in unescaped, so it
// must hold no double quote or backslash, and no single quote where the caller wraps the line in a
// single-quoted echo.
std::string delta(const std::string& text) {
  return R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" +
         text + "\"}}}";
}

// ---- Claude Code ------------------------------------------------------------------------

TEST(ClaudeSVGTest, NotInstalled) {
  EXPECT_EQ(ClaudeSVG(bg, Clients{}, "p", nullptr).error().Text(), "claude code is not installed");
}

TEST(ClaudeSVGTest, ExactArgumentsCallbacksAndResultOverDeltas) {
  // The quoted 'EOF' keeps the shell from touching the backslashes in the JSON. The line that is
  // not JSON sits between the deltas to show that it is skipped without losing the text gathered
  // so far.
  FakeProgram claude("claude", "cat <<'EOF'\n"
                               "{\"type\":\"system\",\"subtype\":\"init\"}\n" +
                                   delta("<svg>") + "\nnot json\n" + delta("</svg>") +
                                   "\n{\"type\":\"result\",\"is_error\":false,\"result\":\"Done: <svg "
                                   "width=\\\"2\\\"></svg>\"}\nEOF\n");
  Clients c;
  c.ClaudePath = claude.path;
  std::vector<std::string> seen;
  auto svg = ClaudeSVG(bg, c, "a fox", [&seen](std::string_view s) { seen.emplace_back(s); });
  ASSERT_TRUE(svg) << svg.error().Text();
  // The deltas add up to "<svg></svg>", but the text of the result event takes precedence, with
  // the "Done: " before the markup cut off.
  EXPECT_EQ(*svg, "<svg width=\"2\"></svg>");
  // Each call gets the whole text so far, not just the new piece, and the result event causes no
  // further call.
  EXPECT_THAT(seen, ElementsAre("<svg>", "<svg></svg>"));
  EXPECT_THAT(claude.Args(),
              ElementsAre("-p", svgRequest("a fox"), "--output-format", "stream-json", "--verbose",
                          "--include-partial-messages", "--tools", "", "--strict-mcp-config",
                          "--no-session-persistence"));
  EXPECT_THAT(claude.Pwd(), StartsWith(claude.tmp.Path() + "/vantle-claude-svg-"));
  EXPECT_TRUE(claude.TmpEmpty());
  // The program signs in on its own: none of the daemon's secrets reach it.
  EXPECT_THAT(claude.Env(), Not(HasSubstr("VANTLE_TOKEN")));
  // Looks for the value rather than the variable's name, so the key would be noticed under another
  // name too.
  EXPECT_THAT(claude.Env(), Not(HasSubstr("provider-secret")));
  EXPECT_THAT(claude.Env(), HasSubstr("PATH="));

  c.SVGModel = "claude-opus-x";
  ASSERT_TRUE(ClaudeSVG(bg, c, "a fox", nullptr));
  const auto args = claude.Args();
  // The model option follows the ten arguments checked above, hence indexes 10 and 11. The size is
  // asserted first because indexing past the end would be undefined.
  ASSERT_EQ(args.size(), 12u);
  EXPECT_EQ(args[10], "--model");
  EXPECT_EQ(args[11], "claude-opus-x");
}

// The cases show where the reason comes from: the trimmed text of a failed result, else the last
// line of standard error ("oops" is passed over), else the exit status. The mixed case of "Credit
// Balance" and "Not Authenticated" shows that matching ignores case. A run that ends well but
// whose text holds no markup gets a message of its own.
TEST(ClaudeSVGTest, Failures) {
  struct Case {
    std::string body;
    std::string want;
    bool noCredit = false;
  };
  const Case cases[] = {
      {"echo '{\"type\":\"result\",\"is_error\":true,\"result\":\" Credit Balance is too low \"}'",
       "out of credit: claude code: Credit Balance is too low", true},
      {"echo 'oops' >&2; echo 'Usage Limit Reached for today' >&2; exit 1",
       "out of credit: claude code: Usage Limit Reached for today", true},
      {"echo '{\"type\":\"result\",\"is_error\":true,\"result\":\"Invalid API key. Please run /login\"}'",
       "claude code is not signed in (run `claude` in a terminal and sign in): Invalid API key. "
       "Please run /login"},
      {"echo 'Not Authenticated' >&2; exit 1",
       "claude code is not signed in (run `claude` in a terminal and sign in): Not Authenticated"},
      {"exit 3", "claude code drew no svg: exit status 3"},
      {"echo '{\"type\":\"result\",\"is_error\":true,\"result\":\"\"}'; echo 'model overloaded' >&2",
       "claude code drew no svg: model overloaded"},
      {"echo '" + delta("I would rather not") + "'", "claude code did not return svg markup"},
  };
  for (const Case& tc : cases) {
    FakeProgram claude("claude", tc.body + "\n");
    Clients c;
    c.ClaudePath = claude.path;
    auto got = ClaudeSVG(bg, c, "p", nullptr);
    ASSERT_FALSE(got) << tc.body;
    EXPECT_EQ(got.error().Text(), tc.want);
    // The wrapped error is checked apart from the text, since the right words alone would not let
    // a caller recognise ErrNoCredit.
    EXPECT_EQ(base::Is(got.error(), ErrNoCredit), tc.noCredit) << tc.want;
    EXPECT_TRUE(claude.TmpEmpty());
  }
}

// 9437184 bytes exceed the 8 MiB of kMaxAgentLine. The delta printed before them is complete
// markup, so the call can still succeed with it.
TEST(ClaudeSVGTest, AnOverlongLineEndsTheReadingButTheOutputIsStillDrained) {
  // 9 MiB on one line: reading stops there, and the later result no longer counts. Were the
  // pipe not drained, the program would block on it until the deadline.
  FakeProgram claude("claude", "echo '" + delta("<svg></svg>") +
                                   "'\nhead -c 9437184 /dev/zero | tr '\\0' 'a'\necho\n"
                                   "head -c 2097152 /dev/zero | tr '\\0' 'b'\n"
                                   "echo '{\"type\":\"result\",\"result\":\"<svg>late</svg>\"}'\n");
  Clients c;
  c.ClaudePath = claude.path;
  auto [ctx, cancel] = base::WithTimeout(bg, 20s);
  const auto start = std::chrono::steady_clock::now();
  auto svg = ClaudeSVG(ctx, c, "p", nullptr);
  cancel();
  ASSERT_TRUE(svg) << svg.error().Text();
  EXPECT_EQ(*svg, "<svg></svg>");
  // The limit lies below the 20 s of the context, so a run that merely hung until its deadline
  // cannot pass.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST(ClaudeSVGTest, DeadlineStopsTheWholeProcessGroup) {
  // The script and a background subshell each trap SIGTERM and leave a marker of their own; the
  // child's marker appears only if the signal reaches more than the direct child. A shell runs a
  // trap after its current foreground command ends, so both loops sleep in short steps.
  FakeProgram claude("claude",
                     "( trap 'echo child > \"$REC/child-term\"; exit 0' TERM; "
                     "while :; do sleep 0.05; done ) &\n"
                     "trap 'echo parent > \"$REC/parent-term\"; exit 0' TERM\n"
                     "echo '" + delta("<svg>") + "'\n"
                     "while :; do sleep 0.05; done\n");
  Clients c;
  c.ClaudePath = claude.path;
  auto [ctx, cancel] = base::WithTimeout(bg, 500ms);
  std::vector<std::string> seen;
  auto got = ClaudeSVG(ctx, c, "p", [&seen](std::string_view s) { seen.emplace_back(s); });
  cancel();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "claude svg: context deadline exceeded");
  EXPECT_TRUE(base::Is(got.error(), base::ErrDeadlineExceeded));
  // Text that arrived before the deadline has already reached the callback, although the call
  // itself returns an error.
  EXPECT_THAT(seen, ElementsAre("<svg>"));
  // The markers lie in the script's own folder, not the run's, so they outlive the removal of the
  // temporary folder.
  EXPECT_TRUE(waitForFile(claude.dir / "parent-term"));
  EXPECT_TRUE(waitForFile(claude.dir / "child-term"));
  EXPECT_TRUE(claude.TmpEmpty());
}

// ---- Codex ------------------------------------------------------------------------------

const std::string kCodexPrompt =
    "Use your built-in image_gen tool exactly once to make this image, then reply with only the "
    "path of the saved file. Do not read or write files, run commands or load skills.\n\nImage: ";

// Returns shell commands that print the events, not the events themselves. An empty thread or
// reply leaves its event out, which is how tests get a run without a thread id or without a
// message.
std::string codexEvents(const std::string& thread, const std::string& reply) {
  std::string out;
  if (!thread.empty()) out += "echo '{\"type\":\"thread.started\",\"thread_id\":\"" + thread + "\"}'\n";
  out += "echo '{\"type\":\"turn.started\"}'\n";
  if (!reply.empty()) {
    // The reply stands inside double quotes, so the shell expands $PWD when the script runs; a
    // test can thus name a file in a folder whose random name it cannot know. printf '%s\n' passes
    // a JSON escape such as \n through unchanged, where some shells' echo would turn it into a
    // line break.
    out += "printf '%s\\n' \"{\\\"type\\\":\\\"item.completed\\\",\\\"item\\\":{\\\"type\\\":"
           "\\\"agent_message\\\",\\\"text\\\":\\\"" +
           reply + "\\\"}}\"\n";
  }
  return out;
}

// Sets the modification time age seconds into the past, so a larger age means an older file and
// the order does not depend on how fast the files are written.
void writeFileAt(const std::string& path, const std::string& data, std::chrono::seconds age) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  fsx::TestDir::Write(path, data);
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

TEST(CodexImageTest, NotInstalled) {
  EXPECT_EQ(CodexImage(bg, Clients{}, "p", "").error().Text(), "codex is not installed");
}

TEST(CodexImageTest, ExactArgumentsWithAndWithoutAspect) {
  fsx::TestDir home;  // made before the program's private temporary folder is in force
  FakeProgram codex("codex", "exit 0\n");
  Clients c;
  c.CodexPath = codex.path;
  c.CodexHome = home.Path();

  auto got = CodexImage(bg, c, "a red fox", "16:9");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "codex made no image: no reason given");
  // The folder's name ends in a random part, so the recorded value is needed to check that -C
  // names the very folder the program runs in.
  const std::string pwd = codex.Pwd();
  EXPECT_THAT(pwd, StartsWith(codex.tmp.Path() + "/vantle-codex-image-"));
  EXPECT_THAT(codex.Args(),
              ElementsAre("exec", "--json", "--skip-git-repo-check", "-s", "read-only", "-C", pwd,
                          "-c", "approval_policy=\"never\"", "-c", "model_reasoning_effort=\"low\"",
                          kCodexPrompt + "a red fox Aspect ratio 16:9."));
  // The line feed makes this match the whole value rather than a longer path that starts the same
  // way.
  EXPECT_THAT(codex.Env(), HasSubstr("CODEX_HOME=" + home.Path() + "\n"));
  EXPECT_THAT(codex.Env(), Not(HasSubstr("VANTLE_TOKEN")));
  EXPECT_TRUE(codex.TmpEmpty());

  ASSERT_FALSE(CodexImage(bg, c, "a red fox", ""));
  EXPECT_EQ(codex.Args().back(), kCodexPrompt + "a red fox");
}

// Image b.jpeg must win at 50 s of age although c.PNG and the folder d.png are more recent, and
// although the reply names an image that exists. Its .jpeg ending is reported as "jpg".
TEST(CodexImageTest, TheNewestThreadImageWinsOverTheReply) {
  fsx::TestDir home;
  const std::string thread = home / "generated_images/thr-1";
  writeFileAt(thread + "/a.png", "old", 100s);
  writeFileAt(thread + "/b.jpeg", "newest", 50s);
  writeFileAt(thread + "/c.PNG", "upper case never counts", 1s);
  std::filesystem::create_directories(thread + "/d.png");  // a folder
  FakeProgram codex("codex", "printf 'png' > \"$PWD/reply.png\"\n" +
                                 codexEvents("thr-1", "Saved to $PWD/reply.png"));
  Clients c;
  c.CodexPath = codex.path;
  c.CodexHome = home.Path();
  ImageResult img = CodexImage(bg, c, "p", "").value();
  EXPECT_EQ(img.Bytes, "newest");
  EXPECT_EQ(img.Ext, "jpg");
  EXPECT_EQ(img.MimeType, "image/jpeg");
  // Compared in canonical form because the returned path has its symbolic links resolved, and the
  // temporary folder itself may lie behind one.
  EXPECT_EQ(img.SourceURL, std::filesystem::canonical(thread + "/b.jpeg").string());
  EXPECT_TRUE(codex.TmpEmpty());
}

// The reply names three paths: the first does not exist, the second exists but ends in upper case,
// the third counts. The comma and semicolon stuck to the first two must not upset the search.
TEST(CodexImageTest, WithoutAThreadImageTheFirstExistingReplyPathCounts) {
  fsx::TestDir home;
  FakeProgram codex("codex", "printf 'jpeg bytes' > \"$PWD/out.jpeg\"\nprintf 'x' > \"$PWD/SHOUT.PNG\"\n" +
                                 codexEvents("", "No /nowhere/x.png, $PWD/SHOUT.PNG; saved $PWD/out.jpeg"));
  Clients c;
  c.CodexPath = codex.path;
  c.CodexHome = home.Path();
  ImageResult img = CodexImage(bg, c, "p", "").value();
  // The run's folder is gone once the call returns, so the bytes must have been read before that.
  EXPECT_EQ(img.Bytes, "jpeg bytes");
  EXPECT_EQ(img.Ext, "jpg");
  EXPECT_EQ(img.MimeType, "image/jpeg");
  EXPECT_THAT(img.SourceURL, HasSubstr("/vantle-codex-image-"));
  EXPECT_THAT(img.SourceURL, ::testing::EndsWith("/out.jpeg"));
}

// Tries the outside file in two ways, by its own path and through a link inside the run's folder.
// The link shows that the place is judged after resolving, not by the path as written.
TEST(CodexImageTest, ReplyPathsOutsideTheAllowedFoldersAreIgnored) {
  fsx::TestDir home, outside;
  fsx::TestDir::Write(outside / "secret.png", "not yours");
  FakeProgram codex("codex", "ln -s '" + (outside / "secret.png") + "' \"$PWD/link.png\"\n" +
                                 codexEvents("", "See " + (outside / "secret.png") + " and $PWD/link.png"));
  Clients c;
  c.CodexPath = codex.path;
  c.CodexHome = home.Path();
  auto got = CodexImage(bg, c, "p", "");
  ASSERT_FALSE(got);
  // With no image accepted, the reply itself serves as the reason.
  EXPECT_THAT(got.error().Text(), StartsWith("codex made no image: See " + (outside / "secret.png")));
}

// Reasons come from a failed turn, an error event, standard error, the exit status or the reply's
// last line. In the second case an error event without a message follows and must not wipe out
// "Quota exceeded". In the last, the JSON \n becomes a line break, so "Sorry." alone is reported.
TEST(CodexImageTest, Failures) {
  struct Case {
    std::string body;
    std::string want;
    bool noCredit = false;
  };
  const Case cases[] = {
      {"echo '{\"type\":\"turn.failed\",\"error\":{\"message\":\"You have hit your Usage Limit.\"}}'; exit 1",
       "out of credit: codex image_gen: You have hit your Usage Limit.", true},
      {"echo '{\"type\":\"error\",\"message\":\"Quota exceeded\"}'; echo '{\"type\":\"error\"}'",
       "out of credit: codex image_gen: Quota exceeded", true},
      {"echo 'Error: 401 Unauthorized' >&2; exit 1",
       "codex is not signed in (run `codex login` in a terminal): Error: 401 Unauthorized"},
      {"exit 3", "codex made no image: exit status 3"},
      {codexEvents("t", "I could not do it.\\nSorry."), "codex made no image: Sorry."},
  };
  for (const Case& tc : cases) {
    fsx::TestDir home;
    FakeProgram codex("codex", tc.body + "\n");
    Clients c;
    c.CodexPath = codex.path;
    c.CodexHome = home.Path();
    auto got = CodexImage(bg, c, "p", "");
    ASSERT_FALSE(got) << tc.body;
    EXPECT_EQ(got.error().Text(), tc.want);
    EXPECT_EQ(base::Is(got.error(), ErrNoCredit), tc.noCredit) << tc.want;
  }
}

TEST(CodexImageTest, DeadlineEndsTheRunButKeepsASavedImage) {
  fsx::TestDir home;
  // The trap exits with 0, so the error expected below has to come from the context and not from a
  // failing exit status.
  FakeProgram slow("codex", "trap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n");
  Clients c;
  c.CodexPath = slow.path;
  c.CodexHome = home.Path();
  {
    auto [ctx, cancel] = base::WithTimeout(bg, 300ms);
    auto got = CodexImage(ctx, c, "p", "");
    cancel();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), "codex image: context deadline exceeded");
    EXPECT_TRUE(slow.TmpEmpty());
  }
  // Saves the image and announces thread t9 before looping until SIGTERM. The script finds the
  // folder through $CODEX_HOME, which the call sets from c.CodexHome; the announced id then leads
  // the call to the same folder.
  FakeProgram saved("codex", "mkdir -p \"$CODEX_HOME/generated_images/t9\"\n"
                             "printf 'img' > \"$CODEX_HOME/generated_images/t9/i.webp\"\n" +
                                 codexEvents("t9", "") +
                                 "trap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n");
  c.CodexPath = saved.path;
  auto [ctx, cancel] = base::WithTimeout(bg, 300ms);
  auto got = CodexImage(ctx, c, "p", "");
  cancel();
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Bytes, "img");
  EXPECT_EQ(got->Ext, "webp");
  EXPECT_EQ(got->MimeType, "image/webp");
}

TEST(CodexImageFileTest, ThreadFoldersAndConfinement) {
  fsx::TestDir home, run, outside;
  Clients c;
  c.CodexHome = home.Path();
  const std::string images = home / "generated_images";
  // This image and deep.png give the ids "." and "a/b" something to find, so the empty results
  // below show that the ids were refused and not that the folders held nothing.
  writeFileAt(images + "/top.png", "x", 1s);
  writeFileAt(images + "/a/b/deep.png", "x", 1s);
  writeFileAt(images + "/tie/b.png", "x", 10s);
  writeFileAt(images + "/tie/a.png", "x", 10s);
  fsx::TestDir::Write(outside / "o.png", "x");
  std::filesystem::create_directories(images + "/linked");
  std::filesystem::create_symlink(outside / "o.png", images + "/linked/o.png");
  std::filesystem::create_symlink(images + "/top.png", images + "/linked/inside.png");
  writeFileAt(images + "/data.bin", "x", 1s);
  std::filesystem::create_directories(images + "/renamed");
  std::filesystem::create_symlink(images + "/data.bin", images + "/renamed/r.png");
  const std::string canonImages = std::filesystem::canonical(images).string();

  // A thread id that is not one plain folder name is never looked up.
  for (std::string id : {".", "..", "a/b", "/"}) EXPECT_EQ(codexImageFile(c, id, "", run.Path()), "") << id;
  // Of equal times the first name wins.
  EXPECT_EQ(codexImageFile(c, "tie", "", run.Path()), canonImages + "/tie/a.png");
  // A link that leads out of the folder, or to a file not named as an image, does not count;
  // one that stays inside does.
  EXPECT_EQ(codexImageFile(c, "linked", "", run.Path()), canonImages + "/top.png");
  // The link is named r.png but resolves to data.bin, and the resolved name decides.
  EXPECT_EQ(codexImageFile(c, "renamed", "", run.Path()), "");
  // Reply paths: only inside the image folder or the run's folder.
  fsx::TestDir::Write(run / "r.webp", "x");
  // An empty thread id leaves just the reply to search. The first path exists but lies outside,
  // and the search must go on to the second instead of giving up.
  EXPECT_EQ(codexImageFile(c, "", "at " + (outside / "o.png") + " or " + (run / "r.webp"), run.Path()),
            std::filesystem::canonical(run / "r.webp").string());
  EXPECT_EQ(codexImageFile(c, "", "at " + (outside / "o.png"), run.Path()), "");
  // The ".." leads back into the image folder, so the resolved path counts even with an empty
  // runDir.
  EXPECT_EQ(codexImageFile(c, "", "at " + images + "/../generated_images/top.png", ""),
            canonImages + "/top.png");
}

// Both trims matter: for "a\r\n  b c \r\n" the first removes the final line break, so the cut
// falls after "a\r\n" and leaves "  b c", and the second removes the indent. Text of white space
// alone gives an empty string.
TEST(LastLineTest, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"  one  ", "one"}, {"a\nb\n\n", "b"}, {"a\r\n  b c \r\n", "b c"}, {"\n\n", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(lastLine(in), want) << in;
}

}  // namespace
}  // namespace vantle::providers
