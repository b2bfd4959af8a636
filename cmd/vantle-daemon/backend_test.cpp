/*
 * Checks how document paths are resolved, then drives the in-process backend and the switching
 * backend with real scripts and comments. Documents are named relative to a test folder, so a
 * saved file can be read back by its absolute path to show where a run landed. Several results are
 * compared with what the engine returns when asked directly, which pins the backend to passing its
 * arguments through unchanged.
 */
#include "backend.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/scoped_env.h"
#include "engine/engine_testing.h"
#include "fsx/file.h"
#include "fsx/testdir.h"
#include "json/write.h"
#include "switch.h"

namespace vantle::cmd {
namespace {

TEST(ResolveDocPath, AsTheDaemonsHalfReadsIt) {
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  struct pathCase {
    std::string dir;
    std::string path;
    std::string want;
  };
  // None of these folders need to exist, since paths are resolved as text. In the fourth case
  // "/work/d/" and "x/" join to "/work/d/x/", which then loses its last slash; the last case falls
  // back to the working folder read above.
  const std::vector<pathCase> cases = {
      {"/work/d", "a.vnt", "/work/d/a.vnt"},
      {"/work/d", "sub/../b.vnt", "/work/d/b.vnt"},
      {"/work/d", "/abs/c.vnt", "/abs/c.vnt"},
      {"/work/d/", "x/", "/work/d/x"},
      {"", "a.vnt", std::string(here) + "/a.vnt"},
  };
  for (const pathCase& c : cases) {
    auto got = resolveDocPath(c.dir, c.path);
    ASSERT_TRUE(got) << c.path;
    EXPECT_EQ(*got, c.want) << c.dir << " + " << c.path;
  }
}

// The steps share one document: the first run creates it, and the later calls reach it again by
// its relative name.
TEST(LocalBackend, ServesEveryOperationFromItsEngine) {
  engine::testing::Home home;
  fsx::TestDir work;
  localBackend local(home.Start(), work.Path());
  const base::Context ctx = base::Background();

  // A relative path lands in the working folder, and the run is on disk at once.
  auto run = local.Execute(
      ctx, "hero", execute::Request{.input = "Insert(document, {type: \"frame\", name: \"Hero\"});"});
  ASSERT_TRUE(run) << run.error().Text();
  EXPECT_TRUE(run->success) << run->error;
  // The run was given "hero", which resolveDocPath leaves without an extension, so ".vnt" is added
  // when the engine opens the document.
  auto saved = fsx::ReadFile(work.Path() + "/hero.vnt");
  ASSERT_TRUE(saved) << saved.error().Text();
  EXPECT_NE(saved->find("\"Hero\""), std::string::npos);

  auto state = local.State(ctx, "hero.vnt");
  ASSERT_TRUE(state) << state.error().Text();
  EXPECT_EQ(state->Find("name")->AsString(), "hero");
  EXPECT_EQ(state->Find("path")->AsString(), work.Path() + "/hero.vnt");

  auto skill = local.Skill(ctx, "vantle");
  ASSERT_TRUE(skill) << skill.error().Text();
  EXPECT_EQ(*skill, *local.eng->Skills().Get("vantle"));

  auto threads = local.Comments(ctx, "hero.vnt", "", false);
  ASSERT_TRUE(threads) << threads.error().Text();
  // The first star unwraps the result, the second the shared pointer. The temporary lives until
  // the whole expression ends, so the document stays held during the call.
  auto expected = local.eng->Comments().AgentComments(
      ctx, **local.eng->Open(ctx, work.Path() + "/hero.vnt"), "", false);
  ASSERT_TRUE(expected);
  EXPECT_EQ(*json::Write(*threads), *json::Write(*expected));

  // The document opens but has no such thread, so the failure comes from the reply itself.
  auto reply = local.ReplyComment(ctx, "hero.vnt", "no-such-thread", "done");
  EXPECT_FALSE(reply.has_value());

  EXPECT_FALSE(local.generating());

  // A path that cannot be opened comes back as the engine's error.
  auto bad = local.Execute(ctx, "/proc/no/such/dir/x.vnt", execute::Request{.input = "1"});
  EXPECT_FALSE(bad.has_value());
  local.close();
}

TEST(LocalBackend, AnAgentReplyIsSignedAsAnOutsideCaller) {
  engine::testing::Home home;
  fsx::TestDir work;
  localBackend local(home.Start(), work.Path());
  const base::Context ctx = base::Background();
  auto d = local.eng->Open(ctx, work.Path() + "/c.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  auto frame = local.Execute(ctx, "c.vnt", execute::Request{.input = "Insert(document, {type: \"frame\", name: \"F\"});"});
  ASSERT_TRUE(frame && frame->success);
  // The script inserts a single frame, so the first entry of names gives the node the comment is
  // anchored to.
  const std::string node = frame->names.begin()->second;
  // Started on the engine directly with a context that names no actor, so its author can differ
  // from that of the reply, which the backend marks "external".
  auto thread =
      local.eng->Comments().StartComment(ctx, **d, comments::Anchor{.Node = node}, "look here");
  ASSERT_TRUE(thread) << thread.error().Text();

  auto reply = local.ReplyComment(ctx, "c.vnt", thread->ID, "done");
  ASSERT_TRUE(reply) << reply.error().Text();
  auto threads = local.eng->Comments().Store(**d)->Threads();
  ASSERT_TRUE(threads) << threads.error().Text();
  ASSERT_EQ(threads->size(), 1u);
  const comments::Thread& t = (*threads)[0];
  // The opening comment comes first and the reply second; the indexes below rely on that order.
  ASSERT_EQ(t.Comments.size(), 2u);
  EXPECT_EQ(reply->Find("reply")->AsString(), t.Comments[1].ID);
  EXPECT_EQ(*json::Write(t.Comments[1].Author.ToJSON()),
            *json::Write(local.eng->Comments().CommentAuthor("external").ToJSON()));
  EXPECT_NE(t.Comments[1].Author.Kind, t.Comments[0].Author.Kind) << "not the user";
}

TEST(SwitchingBackend, WithoutADaemonTheEngineRunsInThisProcess) {
  // Both environment settings are declared before the backend, so they outlive it and hold through
  // its start, run and close.
  base::ScopedEnv noListen("VANTLE_LISTEN", "");
  engine::testing::Home home;
  fsx::TestDir work;
  base::ScopedEnv workdir("VANTLE_WORKDIR", work.Path());
  auto b = newSwitchingBackend(home.cfg, base::Logger::Discard());
  b->start();
  auto run = b->Execute(base::Background(), "local.vnt",
                        execute::Request{.input = "Insert(document, {type: \"text\", content: \"hi\"});"});
  ASSERT_TRUE(run) << run.error().Text();
  EXPECT_TRUE(run->success) << run->error;
  // Finding the file here shows that the relative name was taken against VANTLE_WORKDIR and that
  // the run was saved before Close.
  auto saved = fsx::ReadFile(work.Path() + "/local.vnt");
  ASSERT_TRUE(saved) << saved.error().Text();
  EXPECT_NE(saved->find("\"hi\""), std::string::npos);
  b->Close();
}

}  // namespace
}  // namespace vantle::cmd
