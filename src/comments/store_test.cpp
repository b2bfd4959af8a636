/*
 * Exercises the comment store against real files in a fresh folder, with a clock moved by hand so
 * that times can be compared exactly. Results are checked from two sides, through what the store
 * returns and through the bytes, mode or inode of the sidecar, because a refused change must leave
 * both as they were. Some cases write the sidecar behind the store's back to play another program,
 * and one swaps the rename call to make a save fail. The last tests compare the two JSON writers
 * and the decoder without a store.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "comments/comments.h"
#include "comments/records.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::comments {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using namespace std::chrono_literals;

// The users have no actor; the two agents differ in theirs, which is what the delete rules below
// depend on.
const Author kUser{"user", "You", ""};
const Author kAnn{"user", "Ann", ""};
const Author kAgentA{"agent", "Claude Code", "aaaa"};
const Author kAgentB{"agent", "Codex", "bbbb"};

// A document path in a fresh folder, a store over it and a clock that moves by hand.
struct Fixture {
  // The order of these members matters: docPath is made from dir, and store takes docPath and a
  // callback that reads clock. The callback holds this, so a Fixture must stay where it was built.
  fsx::TestDir dir;
  base::FakeClock clock;
  std::string docPath = dir / "landing.vnt";
  Store store{docPath, [this] { return clock.Now(); }};

  std::string Sidecar() const { return docPath + ".comments.json"; }
  std::string Disk() const { return fsx::TestDir::Read(Sidecar()); }
  // Goes around the store and uses the shared writer, so the store meets the file as one written
  // by someone else.
  void WriteThreads(const std::vector<Thread>& threads) const {
    auto text = json::Write(fileJSON(threads), {.indent = true});
    ASSERT_TRUE(text);
    fsx::TestDir::Write(Sidecar(), *text + "\n");
  }
};

// Compact JSON as a way to compare whole threads in one step. Every number must be finite, or
// there is no text to dereference.
std::string Text(const Thread& t) { return *json::Write(t.ToJSON()); }
std::string Texts(const std::vector<Thread>& list) {
  std::string out;
  for (const Thread& t : list) out += Text(t) + "\n";
  return out;
}

// People's comments come first, then the agents', numbered from m_0 across both: one user and one
// agent give m_0 by kUser and m_1 by kAgentA. All carry the clock's starting time, and the counts
// may exceed what the store itself would accept.
Thread threadWith(std::string id, size_t users, size_t agents) {
  Thread t{.ID = std::move(id), .Anchor = {.Page = "p1", .X = 1, .Y = 2}};
  for (size_t i = 0; i < users + agents; ++i) {
    t.Comments.push_back(Comment{.ID = "m_" + std::to_string(i),
                                 .Author = i < users ? kUser : kAgentA,
                                 .Body = "note",
                                 .CreatedAt = base::FakeClock::DefaultStart()});
  }
  return t;
}

TEST(StoreFileTest, NoSidecarListsNothingAndTheFirstStartWritesTheFile) {
  Fixture f;
  fsx::TestDir::Write(f.docPath, "{}");
  // Set by chmod because a mode given at creation would pass through the umask. 0640 differs from
  // the 0644 default, so the check at the end shows that the mode was copied.
  ASSERT_EQ(::chmod(f.docPath.c_str(), 0640), 0);
  EXPECT_EQ(f.store.Path(), f.Sidecar());

  auto none = f.store.Threads();
  ASSERT_TRUE(none) << none.error().Text();
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(::access(f.Sidecar().c_str(), F_OK), -1) << "reading creates nothing";

  // One and a half seconds make the expected time end in 01.5Z, which shows a fraction without
  // trailing zeros.
  f.clock.Advance(1500ms);
  // The body has white space to trim at both ends, and characters that the JSON writer escapes
  // inside.
  auto t = f.store.Start({.Page = "p1", .Node = "n1", .X = 3, .Y = 4.5}, kAgentA,
                         "  <b> & \"c\"\n");
  ASSERT_TRUE(t) << t.error().Text();
  EXPECT_THAT(t->ID, MatchesRegex("c_[0-9a-f]{12}"));
  ASSERT_EQ(t->Comments.size(), 1u);
  EXPECT_THAT(t->Comments[0].ID, MatchesRegex("m_[0-9a-f]{12}"));

  std::string disk = f.Disk();
  // The IDs are random, so they are replaced by fixed letters before the whole text is compared.
  disk = std::regex_replace(disk, std::regex("c_[0-9a-f]{12}"), "C");
  disk = std::regex_replace(disk, std::regex("m_[0-9a-f]{12}"), "M");
  // Pins the exact layout: two-space indents, 3 without a fraction, no "at" or resolution members
  // when unset, and a final line feed.
  EXPECT_EQ(disk, R"({
  "version": 1,
  "threads": [
    {
      "id": "C",
      "anchor": {
        "page": "p1",
        "node": "n1",
        "x": 3,
        "y": 4.5
      },
      "comments": [
        {
          "id": "M",
          "author": {
            "kind": "agent",
            "name": "Claude Code",
            "actor": "aaaa"
          },
          "body": "\u003cb\u003e \u0026 \"c\"",
          "createdAt": "2026-01-01T00:00:01.5Z"
        }
      ]
    }
  ]
}
)");
  EXPECT_EQ(fsx::TestDir::Mode(f.Sidecar()), 0640) << "the document's permission bits";
  // Only the sidecar is left in the folder: no temporary file.
  EXPECT_EQ(f.dir.Names(), (std::vector<std::string>{"landing.vnt", "landing.vnt.comments.json"}));
}

TEST(StoreFileTest, WithoutADocumentFileTheSidecarGets0644) {
  Fixture f;
  // The document was not created, so save() finds no mode to copy.
  ASSERT_TRUE(f.store.Start({.Page = "p"}, kUser, "hi"));
  EXPECT_EQ(fsx::TestDir::Mode(f.Sidecar()), 0644);
}

TEST(StoreFileTest, ALinkAtTheSidecarPathIsReplacedNeverWrittenThrough) {
  Fixture f;
  const std::string target = f.dir / "elsewhere.json";
  // Null threads read as an empty list, so loading through the link succeeds and Start gets as far
  // as writing.
  fsx::TestDir::Write(target, R"({"threads": null})");
  ASSERT_EQ(::symlink(target.c_str(), f.Sidecar().c_str()), 0);
  ASSERT_TRUE(f.store.Start({.Page = "p"}, kUser, "hi"));
  EXPECT_EQ(fsx::TestDir::Read(target), R"({"threads": null})");
  struct stat st {};
  // lstat looks at the name itself; stat would follow a link and report a regular file even if the
  // link were still there.
  ASSERT_EQ(::lstat(f.Sidecar().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(StoreBodyTest, TrimsAndCountsCharactersNotBytes) {
  struct Case {
    std::string body;
    const base::Error* err;  // nullptr: accepted
    std::string stored;
  };
  std::string wide;
  for (int i = 0; i < 4000; ++i) wide += "\u00e9";  // 8000 bytes, 4000 characters
  // The ideographic space U+3000 is trimmed like the others. In the row with spaces around the
  // letters 4004 characters come in, and it passes because 4000 remain after trimming; one letter
  // more is refused.
  const std::vector<Case> cases = {
      {"   ", &ErrEmpty, ""},
      {"\t\n \u3000", &ErrEmpty, ""},
      {"  hello \n", nullptr, "hello"},
      {wide, nullptr, wide},
      {"  " + std::string(4000, 'a') + "  ", nullptr, std::string(4000, 'a')},
      {std::string(4001, 'a'), &ErrTooLong, ""},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so that a missing sidecar proves that this very body wrote
    // nothing.
    Fixture f;
    auto t = f.store.Start({.Page = "p"}, kUser, c.body);
    if (c.err) {
      ASSERT_FALSE(t) << c.body.size();
      EXPECT_TRUE(base::Is(t.error(), *c.err)) << t.error().Text();
      EXPECT_EQ(::access(f.Sidecar().c_str(), F_OK), -1) << "nothing written";
    } else {
      ASSERT_TRUE(t) << t.error().Text();
      EXPECT_EQ(t->Comments[0].Body, c.stored);
    }
  }
  EXPECT_EQ(ErrTooLong.Text(), "a comment is at most 4000 characters");
}

TEST(StoreLimitTest, FullThreadsCommentsAndAgentCommentsAreRefused) {
  Fixture f;
  std::vector<Thread> many;
  // These 999 and the one called "full" make 1000 threads, the most a file may hold. The first is
  // then exchanged for "agents", so the count stays the same and c_1 to c_998 remain.
  for (int i = 0; i < 999; ++i) many.push_back(threadWith("c_" + std::to_string(i), 1, 0));
  many.push_back(threadWith("full", 200, 0));
  many[0] = threadWith("agents", 0, 50);
  f.WriteThreads(many);
  const std::string before = f.Disk();

  auto t1001 = f.store.Start({.Page = "p"}, kUser, "one too many");
  ASSERT_FALSE(t1001);
  EXPECT_TRUE(base::Is(t1001.error(), ErrFull));
  EXPECT_EQ(t1001.error().Text(), "too many comments; resolve or delete some first");

  auto c201 = f.store.Reply("full", kUser, "one too many");
  ASSERT_FALSE(c201);
  EXPECT_TRUE(base::Is(c201.error(), ErrFull));

  // The fifty comments are by kAgentA and the refused one by kAgentB: the limit is shared by all
  // agents.
  auto agent51 = f.store.Reply("agents", kAgentB, "one too many");
  ASSERT_FALSE(agent51);
  EXPECT_TRUE(base::Is(agent51.error(), ErrFull));
  EXPECT_EQ(f.Disk(), before) << "refusals write nothing";

  // People still answer a thread that holds 50 agent comments.
  auto user = f.store.Reply("agents", kUser, "still fine");
  ASSERT_TRUE(user) << user.error().Text();
  // Fifty by the agent and this one; the larger limit for a whole thread is not reached.
  EXPECT_EQ(user->Comments.size(), 51u);

  // With one thread gone a new one fits again.
  ASSERT_TRUE(f.store.Delete("c_5", "m_0", kUser));
  EXPECT_TRUE(f.store.Start({.Page = "p"}, kUser, "fits"));
}

TEST(StoreChangeTest, RepliesKeepOrderAndResolutionAndUnknownIdsAreNotFound) {
  Fixture f;
  auto t = f.store.Start({.Page = "p"}, kUser, "first");
  ASSERT_TRUE(t);
  ASSERT_TRUE(f.store.Resolve(t->ID, kAnn, true));
  // Moves the clock so that the reply's time differs from that of the first comment and the
  // resolution.
  f.clock.Advance(1s);
  auto r = f.store.Reply(t->ID, kAgentA, "second");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_TRUE(r->Resolved) << "a reply leaves the thread resolved";
  ASSERT_EQ(r->Comments.size(), 2u);
  EXPECT_EQ(r->Comments[1].Body, "second");
  EXPECT_EQ(r->Comments[1].CreatedAt, f.clock.Now());

  // Bodies and authors are valid here, so the missing thread is the one thing left to refuse.
  for (auto res : {f.store.Reply("c_nope", kUser, "x"), f.store.Resolve("c_nope", kUser, true)}) {
    ASSERT_FALSE(res);
    EXPECT_TRUE(base::Is(res.error(), ErrNotFound));
  }
  // The body is checked before the thread is looked up.
  auto empty = f.store.Reply("c_nope", kUser, " ");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(base::Is(empty.error(), ErrEmpty));
}

TEST(StoreChangeTest, DeleteRules) {
  struct Case {
    const char* name;
    Author writer;
    Author deleter;
    const base::Error* err;
  };
  // An agent is recognised by its actor and not its name: "Other name" with actor aaaa may delete
  // what kAgentA wrote, while kAgentB may not. Users may delete one another's comments, but
  // neither kind may delete the other's.
  const std::vector<Case> cases = {
      {"own comment", kUser, kUser, nullptr},
      {"another user's comment", kAnn, kUser, nullptr},
      {"own agent comment", kAgentA, Author{"agent", "Other name", "aaaa"}, nullptr},
      {"another session's comment", kAgentA, kAgentB, &ErrNotAuthor},
      {"an agent deletes a user's comment", kUser, kAgentA, &ErrNotAuthor},
      {"a user deletes an agent's comment", kAgentA, kUser, &ErrNotAuthor},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Gives the thread a comment that stays, so that deleting the second does not remove the
    // thread too.
    auto t = f.store.Start({.Page = "p"}, kUser, "first");
    ASSERT_TRUE(t);
    auto r = f.store.Reply(t->ID, c.writer, "second");
    ASSERT_TRUE(r);
    // Taken after both writes, so a refused delete can be shown to have left the file byte for
    // byte the same.
    const std::string before = f.Disk();
    auto del = f.store.Delete(t->ID, r->Comments[1].ID, c.deleter);
    if (c.err) {
      ASSERT_FALSE(del) << c.name;
      EXPECT_TRUE(base::Is(del.error(), *c.err)) << c.name << ": " << del.error().Text();
      EXPECT_EQ(f.Disk(), before) << c.name;
    } else {
      ASSERT_TRUE(del) << c.name << ": " << del.error().Text();
      auto list = f.store.Threads();
      ASSERT_TRUE(list);
      ASSERT_EQ(list->size(), 1u) << c.name;
      ASSERT_EQ((*list)[0].Comments.size(), 1u) << c.name;
      EXPECT_EQ((*list)[0].Comments[0].Body, "first") << c.name;
    }
  }
}

TEST(StoreChangeTest, DeletingTheLastCommentRemovesTheThreadAndUnknownIdsAreNotFound) {
  Fixture f;
  auto a = f.store.Start({.Page = "p"}, kUser, "a");
  auto b = f.store.Start({.Page = "p"}, kUser, "b");
  ASSERT_TRUE(a && b);
  // Once a real comment under an unknown thread, once an unknown comment under a real thread; both
  // give the same error.
  for (auto del : {f.store.Delete("c_nope", a->Comments[0].ID, kUser),
                   f.store.Delete(a->ID, "m_nope", kUser)}) {
    ASSERT_FALSE(del);
    EXPECT_TRUE(base::Is(del.error(), ErrNotFound));
  }
  ASSERT_TRUE(f.store.Delete(a->ID, a->Comments[0].ID, kUser));
  auto list = f.store.Threads();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].ID, b->ID);
  // The list above comes from the store's memory; this shows that the thread has left the file as
  // well.
  EXPECT_THAT(f.Disk(), Not(HasSubstr(a->ID)));
}

TEST(StoreChangeTest, ResolvingRecordsWhoAndWhenAndReopeningRemovesBoth) {
  Fixture f;
  auto t = f.store.Start({.Page = "p"}, kUser, "note");
  ASSERT_TRUE(t);
  // Without a resolution the latest activity is the time of the only comment.
  EXPECT_EQ(t->Updated(), f.clock.Now());
  // The starting time is midnight, so the resolution is expected at 00:02:00.
  f.clock.Advance(2min);
  auto resolved = f.store.Resolve(t->ID, kAnn, true);
  ASSERT_TRUE(resolved) << resolved.error().Text();
  EXPECT_TRUE(resolved->Resolved);
  ASSERT_TRUE(resolved->ResolvedBy);
  EXPECT_EQ(resolved->ResolvedBy->Name, "Ann");
  EXPECT_EQ(resolved->ResolvedAt, f.clock.Now());
  EXPECT_EQ(resolved->Updated(), f.clock.Now()) << "the resolution is the latest activity";
  EXPECT_THAT(f.Disk(), HasSubstr(R"("resolved": true,)"));
  EXPECT_THAT(f.Disk(), HasSubstr(R"("resolvedAt": "2026-01-01T00:02:00Z")"));
  EXPECT_THAT(f.Disk(), HasSubstr(R"("resolvedBy": {)"));

  auto reopened = f.store.Resolve(t->ID, kAnn, false);
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(reopened->Resolved);
  EXPECT_FALSE(reopened->ResolvedBy);
  EXPECT_FALSE(reopened->ResolvedAt);
  // The closing quote is part of the search, so "resolved" does not match inside "resolvedBy" and
  // each name is checked on its own.
  for (const char* gone : {"resolved", "resolvedBy", "resolvedAt"}) {
    EXPECT_THAT(f.Disk(), Not(HasSubstr(std::string("\"") + gone + "\""))) << gone;
  }
}

TEST(StoreDiskTest, ASidecarReplacedOrEditedByAnotherProgramIsReadAgain) {
  Fixture f;
  ASSERT_TRUE(f.store.Start({.Page = "p"}, kUser, "mine"));
  // Replaced whole (a new inode), as another daemon's atomic write does.
  const std::string other = f.dir / "other.json";
  // A different thread ID shows whether the list comes from the new file or from the store's
  // memory.
  Thread theirs = threadWith("c_theirs", 1, 0);
  auto text = json::Write(fileJSON({theirs}), {.indent = true});
  fsx::TestDir::Write(other, *text);
  ASSERT_EQ(::rename(other.c_str(), f.Sidecar().c_str()), 0);
  auto list = f.store.Threads();
  ASSERT_TRUE(list) << list.error().Text();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].ID, "c_theirs");

  // Edited in place: same inode, new size.
  fsx::TestDir::Write(f.Sidecar(), R"({"version": 1, "threads": null})");
  list = f.store.Threads();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  // Removed: no threads again, and the next start creates it.
  ASSERT_EQ(::unlink(f.Sidecar().c_str()), 0);
  ASSERT_TRUE(f.store.Start({.Page = "p"}, kUser, "again"));
  list = f.store.Threads();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 1u);
}

// Every operation of the store, run once.
std::vector<std::pair<std::string, base::Status>> everyOperation(Store& s) {
  // The operations return different result types; this reduces each to success or its error so
  // that one list can hold them.
  auto status = [](const auto& r) -> base::Status {
    if (r) return base::Ok();
    return base::Fail(r.error());
  };
  // A braced list is evaluated from left to right, so the operations run in the order written.
  // Arguments are valid in themselves, so on a bad sidecar the failure comes from loading it and
  // not from an earlier check. The IDs need not exist for that.
  return {
      {"Threads", status(s.Threads())},
      {"Start", status(s.Start({.Page = "p"}, kUser, "x"))},
      {"Reply", status(s.Reply("c_1", kUser, "x"))},
      {"Resolve", status(s.Resolve("c_1", kUser, true))},
      {"Delete", s.Delete("c_1", "m_0", kUser)},
      {"Place", status(s.Place({{"c_1", Spot{"p2", Point{1, 2}}}}))},
  };
}

TEST(StoreDiskTest, ABrokenSidecarFailsEveryOperationAndIsLeftAsItIs) {
  struct Case {
    const char* name;
    std::string content;
    std::string message;
  };
  // An empty message means that the full wording is not compared, just the error's kind and the
  // start of its text.
  const std::vector<Case> cases = {
      {"not JSON", "{\"threads\": [",
       "landing.vnt.comments.json is not valid comments JSON (unexpected end of JSON input); fix "
       "or move it, Vantle leaves it as it is"},
      {"wrong kind", R"({"threads": [{"id": 5}]})",
       "landing.vnt.comments.json is not valid comments JSON (json: cannot unmarshal number into "
       "threads.id of type string); fix or move it, Vantle leaves it as it is"},
      {"bad time", R"({"threads": [{"comments": [{"createdAt": "yesterday"}]}]})", ""},
      {"a list", "[]", ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    fsx::TestDir::Write(f.Sidecar(), c.content);
    for (auto& [op, result] : everyOperation(f.store)) {
      ASSERT_FALSE(result) << c.name << " " << op;
      EXPECT_TRUE(base::Is(result.error(), ErrBroken)) << c.name << " " << op;
      EXPECT_THAT(result.error().Text(), HasSubstr("landing.vnt.comments.json is not valid"));
      if (!c.message.empty()) {
        EXPECT_EQ(result.error().Text(), c.message) << op;
      }
    }
    // Compared after all six operations, among them a start that would have replaced the file had
    // loading succeeded.
    EXPECT_EQ(f.Disk(), c.content) << c.name;
  }
}

// Something other than a file under the sidecar's name is never read (a named pipe would block
// the read, a device never end it): every operation reports it, as it does a broken file.
TEST(StoreDiskTest, ASidecarThatIsNoRegularFileIsRefusedWithoutReadingIt) {
  // The device is reached through a link because making one needs special rights. It reports a
  // size of zero, which passes the size check in load(), so the refusal has to come from the
  // function that reads.
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string what;
  } cases[] = {
      {"named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "named pipe"},
      {"device", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
       "character device"},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.make(f.Sidecar());
    for (auto& [op, result] : everyOperation(f.store)) {
      ASSERT_FALSE(result) << c.name << " " << op;
      EXPECT_TRUE(base::Is(result.error(), ErrBroken)) << c.name << " " << op;
      // The part in inner brackets is the reader's own reason, which load() places in its message
      // for broken files.
      EXPECT_EQ(result.error().Text(),
                "landing.vnt.comments.json is not valid comments JSON (not a regular file (" +
                    c.what + ")); fix or move it, Vantle leaves it as it is")
          << op;
    }
  }
}

TEST(StoreDiskTest, AFileOver32MiBIsRefusedAndOneOfExactly32MiBIsRead) {
  Fixture f;
  const std::string head = R"({"version": 1, "threads": [{"id": "c_1", "comments": []}]})";
  // JSON allows white space after the value, so the padding changes the size and not the content.
  // 32 times 1048576 is 33554432.
  std::string exact = head + std::string(maxFile - head.size(), ' ');
  ASSERT_EQ(exact.size(), 33554432u);
  fsx::TestDir::Write(f.Sidecar(), exact);
  auto list = f.store.Threads();
  ASSERT_TRUE(list) << list.error().Text();
  EXPECT_EQ(list->size(), 1u);

  // One byte more. The store has just read the exact file and holds its threads, so this also
  // shows that the new size makes it look again instead of answering from memory.
  fsx::TestDir::Write(f.Sidecar(), exact + " ");
  for (auto& [op, result] : everyOperation(f.store)) {
    ASSERT_FALSE(result) << op;
    EXPECT_TRUE(base::Is(result.error(), ErrBroken)) << op;
    EXPECT_EQ(result.error().Text(),
              "landing.vnt.comments.json is not valid comments JSON (larger than 32 MB); fix or "
              "move it, Vantle leaves it as it is");
  }
  struct stat st {};
  ASSERT_EQ(::stat(f.Sidecar().c_str(), &st), 0);
  // The size is enough to show that nothing was written, without reading 32 MB back.
  EXPECT_EQ(st.st_size, maxFile + 1) << "left as it is";
}

TEST(StoreDiskTest, ASavePast32MiBIsFullAndMemoryStillEqualsDisk) {
  Fixture f;
  Thread big = threadWith("c_big", 1, 0);
  // Leaves 600 bytes for the JSON around the body, so the file still fits. It is written directly,
  // since the store would refuse so long a body in Start; reading has no such limit.
  big.Comments[0].Body = std::string(maxFile - 600, 'x');
  f.WriteThreads({big});
  const std::string before = f.Disk();
  ASSERT_LE(static_cast<int64_t>(before.size()), maxFile);

  // 700 characters are well below the limit for one comment, so the refusal must come from the
  // file size: the two bodies alone are 100 bytes over it.
  auto r = f.store.Reply("c_big", kUser, std::string(700, 'y'));
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrFull));
  EXPECT_EQ(r.error().Text(), "too many comments; resolve or delete some first");
  EXPECT_EQ(f.Disk(), before);
  // The thread count alone would not show a leftover reply, so the comments are counted below.
  auto list = f.store.Threads();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].Comments.size(), 1u) << "the reply was taken back";
}

TEST(StoreDiskTest, AFailedWriteTakesTheChangeBackAndLeavesNoTemporaryFile) {
  fsx::TestDir dir;
  const std::string docPath = dir / "d.vnt";
  // The real system calls with only rename exchanged, so the temporary file is truly written
  // before the last step fails.
  fsx::Ops ops = fsx::SystemOps();
  bool refuse = false;
  ops.rename = [&](const char* from, const char* to) {
    if (refuse) {
      // Failing system calls report through errno, so the substitute sets it before it returns -1.
      errno = EACCES;
      return -1;
    }
    return ::rename(from, to);
  };
  // Without a clock the store uses the real time, so the thread is compared with the one returned
  // by Start rather than with fixed text.
  Store store(docPath, nullptr, ops);
  auto t = store.Start({.Page = "p"}, kUser, "kept");
  ASSERT_TRUE(t);
  const std::string before = fsx::TestDir::Read(docPath + ".comments.json");

  refuse = true;
  auto r = store.Reply(t->ID, kUser, "lost");
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Text(), ::testing::StartsWith("write comments: rename "));
  // Place has its own way of taking a change back, apart from change(), so it is made to fail too.
  auto placed = store.Place({{t->ID, Spot{"p2", Point{5, 6}}}});
  ASSERT_FALSE(placed);
  refuse = false;

  auto list = store.Threads();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(Text((*list)[0]), Text(*t)) << "memory equals disk";
  EXPECT_EQ(fsx::TestDir::Read(docPath + ".comments.json"), before);
  // The document was never created, so the sidecar is the only name expected; a leftover temporary
  // file would show up here.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"d.vnt.comments.json"});
}

TEST(StorePlaceTest, TakesNewPagesAndPositionsAndWritesOnlyChanges) {
  Fixture f;
  auto a = f.store.Start({.Page = "p1", .Node = "n", .X = 1, .Y = 1}, kUser, "a");
  auto b = f.store.Start({.Page = "p1", .X = 5, .Y = 5}, kUser, "b");
  ASSERT_TRUE(a && b);

  // One call with a thread that moves and an ID that no longer exists; the second must neither
  // fail the call nor create anything.
  auto moved = f.store.Place({{a->ID, Spot{"p2", Point{10, 20}}}, {"c_gone", Spot{"p9", {}}}});
  ASSERT_TRUE(moved) << moved.error().Text();
  EXPECT_TRUE(*moved);
  auto list = f.store.Threads();
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0].Anchor.Page, "p2");
  ASSERT_TRUE((*list)[0].Anchor.At);
  EXPECT_EQ((*list)[0].Anchor.At->X, 10);
  EXPECT_EQ((*list)[1].Anchor.Page, "p1") << "a thread without a spot stays";
  EXPECT_THAT(f.Disk(), HasSubstr(R"("at": {)"));

  // A save puts a new file in place, so an unchanged inode in the cases below means that nothing
  // was written.
  struct stat before {};
  ASSERT_EQ(::stat(f.Sidecar().c_str(), &before), 0);
  struct Case {
    const char* name;
    Spot spot;
    bool moved;
  };
  // The order matters: the rows that must not write come first, because they are compared with the
  // inode taken above and "a new y" replaces the file.
  const std::vector<Case> cases = {
      {"same page and point", Spot{"p2", Point{10, 20}}, false},
      {"no page and no point never clear", Spot{"", {}}, false},
      {"a page alone", Spot{"p2", {}}, false},
      {"a new y", Spot{"", Point{10, 21}}, true},
      {"a NaN differs", Spot{"", Point{std::nan(""), 21}}, true},
  };
  for (const Case& c : cases) {
    auto r = f.store.Place({{a->ID, c.spot}});
    // A row without a point counts as zero here, which is not NaN, so it takes the ordinary path.
    if (std::isnan(c.spot.At ? c.spot.At->X : 0)) {
      // A NaN cannot be written; the change is taken back.
      ASSERT_FALSE(r) << c.name;
      EXPECT_THAT(r.error().Text(), HasSubstr("encode comments: "));
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().Text();
    EXPECT_EQ(*r, c.moved) << c.name;
    if (!c.moved) {
      struct stat now {};
      ASSERT_EQ(::stat(f.Sidecar().c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, before.st_ino) << c.name << ": nothing written";
    }
  }
  list = f.store.Threads();
  ASSERT_TRUE(list);
  // 21 comes from the row before the NaN, so the refused point did not stay in memory.
  EXPECT_EQ((*list)[0].Anchor.At->Y, 21);
}

TEST(StoreMiscTest, RelocateFollowsTheDocumentAndKeepsTheThreads) {
  Fixture f;
  ASSERT_TRUE(f.store.Start({.Page = "p"}, kUser, "note"));
  const std::string moved = f.dir / "renamed.vnt";
  // A rename keeps inode, size and modification time, so after Relocate the store finds the facts
  // it remembers under the new path.
  ASSERT_EQ(::rename(f.Sidecar().c_str(), (moved + ".comments.json").c_str()), 0);
  f.store.Relocate(moved);
  EXPECT_EQ(f.store.Path(), moved + ".comments.json");
  auto list = f.store.Threads();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 1u);
  EXPECT_EQ(PathFor("/a/landing.vnt"), "/a/landing.vnt.comments.json");
}

TEST(StoreMiscTest, ReturnedThreadsAreCopies) {
  Fixture f;
  // A point is set so that a change inside the optional can be tried as well as one to the list.
  auto t = f.store.Start({.Page = "p", .At = Point{1, 1}}, kUser, "note");
  ASSERT_TRUE(t);
  auto list = f.store.Threads();
  ASSERT_TRUE(list);
  (*list)[0].Comments.clear();
  (*list)[0].Anchor.At->X = 99;
  // Asks the store again after the copy was changed; had the list shared anything with it, the
  // comment would be gone or the point moved.
  auto again = f.store.Threads();
  ASSERT_TRUE(again);
  EXPECT_EQ(Texts(*again), Text(*t) + "\n");
}

TEST(RecordsTest, ReadBackWhatWasWrittenAndIgnoreUnknownMembers) {
  // One comment by a user and one by an agent cover an author without and with an actor.
  Thread t = threadWith("c_1", 1, 1);
  t.Anchor.Node = "a/b";
  t.Anchor.At = Point{1.25, -3};
  t.Resolved = true;
  t.ResolvedBy = kAnn;
  // All nine digits of the fraction are in use, so a loss of precision on the way would show.
  t.ResolvedAt = base::FakeClock::DefaultStart() + 123456789ns;
  auto text = json::Write(fileJSON({t}));
  ASSERT_TRUE(text);
  auto parsed = json::Parse(*text);
  ASSERT_TRUE(parsed);
  // Added at the top level, where decodeFile looks for "threads" alone.
  parsed->Set("extra", true);
  auto back = decodeFile(*parsed);
  ASSERT_TRUE(back) << back.error().Text();
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ(Text((*back)[0]), Text(t));
  EXPECT_EQ(FormatTime(*t.ResolvedAt), "2026-01-01T00:00:00.123456789Z");
}

TEST(RecordsTest, TheFileWriterWritesWhatTheSharedWriterWrites) {
  Thread plain = threadWith("c_1", 1, 1);
  // Picks what two writers could easily render differently: characters that need escaping, very
  // large and very small numbers, negative zero, a missing page and an empty comment list.
  Thread odd{.ID = "c_<&>\u2028",
             .Anchor = {.Node = "a/b", .X = 1e21, .Y = -0.0, .At = Point{1e-7, 0.1}},
             .Resolved = true,
             .ResolvedBy = kAgentA,
             .ResolvedAt = base::FakeClock::DefaultStart() + 1ns};
  Thread bare{.ID = "c_2"};
  // No thread, one and three: the short form of an empty list, a single item without a comma, and
  // commas between items.
  for (const std::vector<Thread>& list :
       {std::vector<Thread>{}, std::vector<Thread>{plain}, std::vector<Thread>{plain, odd, bare}}) {
    auto direct = encodeFile(list);
    ASSERT_TRUE(direct) << direct.error().Text();
    EXPECT_EQ(*direct, *json::Write(fileJSON(list), {.indent = true}));
  }
  // The NaN sits in the nested point, so the error has to survive the rest of the walk and still
  // come out at the end.
  odd.Anchor.At->X = std::nan("");
  auto refused = encodeFile({odd});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Text(), HasSubstr("NaN"));
}

}  // namespace
}  // namespace vantle::comments
