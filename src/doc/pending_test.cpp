/*
 * Runs the generation table against a real project in a temporary home and checks three things
 * together: the record, the document tree and the events a subscriber receives. Most tests start a
 * record, put its placeholder URL into the page through Children, end the record in one of the
 * possible ways and compare the tree text. The races between a cancel and a resolve are brought
 * about on purpose, by replacing a file operation with a hook or by starting a second thread at a
 * chosen moment. The last tests load a file with leftover placeholders and check which managers
 * track generations at all.
 */
#include "doc/pending.h"

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/gofmt.h"
#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "fsx/oserror.h"
#include "schema/fills.h"

namespace vantle::doc {
namespace {

using testing::Exists;
using testing::Home;
using testing::JSON;
using testing::Next;
using testing::Text;
using testing::TreeText;

// Occurrences of needle in text.
size_t Count(const std::string& text, const std::string& needle) {
  // The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
  // twice in "aaa".
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Resumes behind the inserted text, so a replacement that itself contains the searched text is not
// replaced again. Placeholder URLs end in random ids, which may well hold "PH".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// One open project, Shop, whose generations are tracked, on a clock the test moves.
struct Project {
  // Members are destroyed in reverse order, so the document and the manager go before the file
  // operations, clock and home they were given.
  Home home;
  base::FakeClock clock;
  // The manager gets the address of this object, so a test can swap open or rename after the
  // document has been created and have the new function used.
  fsx::Ops ops = fsx::SystemOps();
  std::unique_ptr<Manager> m;
  std::shared_ptr<Document> d;
  PendingTable* p = nullptr;

  Project() {
    // The same fake clock goes to the tables and to the manager, so moving it moves both.
    m = std::make_unique<Manager>(home.cfg,
                                  ManagerOptions{.pendings = PendingTables(clock), .clock = &clock, .ops = &ops});
    auto made = m->Create("Shop");
    EXPECT_TRUE(made) << made.error().Text();
    d = *made;
    // Points into the document and is valid only while d keeps that document alive.
    p = PendingsOf(*d);
    EXPECT_NE(p, nullptr);
  }
  // Sets the page's children from JSON in which PH stands for placeholder.
  void Children(const std::string& json, const std::string& placeholder) {
    // A failed ASSERT in a helper returns from the helper alone; the calling test goes on.
    ASSERT_TRUE(d->Mutate([&](schema::Document& w) {
      w.Root.Set("children", JSON(Replace(json, "PH", placeholder)));
      return base::Ok();
    }));
  }
  // The URL as it stands in the tree, relative to the document. For id "k1" it is
  // "./Shop-assets/k1.png".
  std::string Asset(const std::string& id, const std::string& ext = "png") const {
    return "./Shop-assets/" + id + "." + ext;
  }
};

TEST(Pending, StartListsTheRecordAndAnnouncesIt) {
  Project s;
  // Subscribed before the first record starts, so that both "pending" events are caught.
  auto sub = s.d->Subscribe();
  const Pending first = s.p->StartPendingBy("agent-1", "ai", "a red bike", "n1");
  // The second record gets a later time with a half-second fraction, which makes the order in
  // Pendings and the fraction in "createdAt" checkable.
  s.clock.Advance(std::chrono::milliseconds(1500));
  const Pending second = s.p->StartPendingBy("", "stock", "", "");

  EXPECT_EQ(first.ID.size(), 10u);
  // A placeholder is the fixed prefix followed by an id of ten characters.
  EXPECT_TRUE(first.URL.starts_with("vantle:pending-image-"));
  EXPECT_EQ(first.URL.size(), std::string("vantle:pending-image-").size() + 10);
  EXPECT_NE(first.URL.substr(first.URL.size() - 10), first.ID);  // an id of its own
  EXPECT_NE(first.URL, second.URL);
  EXPECT_EQ(s.p->PendingStatus(first.ID), "pending");
  EXPECT_EQ(s.p->PendingStatus("nope"), "");
  EXPECT_TRUE(s.p->Generating());
  // The manager reports generations too, not just the table of this one document.
  EXPECT_TRUE(s.m->Generating());
  ASSERT_TRUE(s.p->GetPending(first.ID));
  EXPECT_EQ(s.p->GetPending(first.ID)->Actor, "agent-1");
  EXPECT_FALSE(s.p->GetPending("nope"));

  const std::string at = base::FormatRFC3339Nano(first.CreatedAt, base::LocalOffset(first.CreatedAt));
  EXPECT_EQ(Text(first.ToJSON()), R"({"id":")" + first.ID + R"(","kind":"ai","prompt":"a red bike","nodeId":"n1","url":")" +
                                      first.URL + R"(","status":"pending","actor":"agent-1","createdAt":")" + at + R"("})");
  // Empty members are left out; "url" never is.
  Pending ended = second;
  // Edits a local copy to exercise ToJSON; the table's record is still "pending" and its event is
  // unaffected.
  ended.URL.clear();
  ended.Status = "failed";
  ended.Error = "boom";
  // The credit is given with "title" first, but the expected text has "creator" first: the members
  // come out sorted.
  ended.Credit = JSON(R"({"title":"Bike","creator":"Ann"})");
  const std::string at2 = base::FormatRFC3339Nano(second.CreatedAt, base::LocalOffset(second.CreatedAt));
  EXPECT_TRUE(at2.find(".5") != std::string::npos) << at2;
  EXPECT_EQ(Text(ended.ToJSON()), R"({"id":")" + second.ID +
                                      R"(","kind":"stock","url":"","status":"failed","error":"boom","credit":{"creator":"Ann","title":"Bike"},"createdAt":")" +
                                      at2 + R"("})");

  // Both events are compared with the copies StartPendingBy returned, so the event and the return
  // value must show the same state.
  for (const Pending& want : {first, second}) {
    const Event e = Next(sub);
    EXPECT_EQ(e.Type, "pending");
    EXPECT_EQ(Text(e.Data), Text(json::Value::Object({{"pending", want.ToJSON()}})));
  }
  const std::vector<Pending> all = s.p->Pendings();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].ID, first.ID);
  EXPECT_EQ(all[1].ID, second.ID);
}

// Runs each operation on a fresh record, then all five again on the ended record, which makes 25
// pairs including an operation after itself. No placeholder is put into the tree, so only the
// table's own state is tested here.
TEST(Pending, StatusTransitions) {
  struct Op {
    const char* name;
    std::function<base::Status(PendingTable&, const std::string&)> run;
    const char* status;  // afterwards
    const char* url;     // "placeholder", "asset" or ""
    const char* error;
  };
  const std::vector<Op> ops = {
      {"ResolvePending", [](PendingTable& t, const std::string& id) { return t.ResolvePending(id, "png", "img"); },
       "resolved", "asset", ""},
      {"MarkPendingResolved", [](PendingTable& t, const std::string& id) { return t.MarkPendingResolved(id); },
       "resolved", "placeholder", ""},
      {"FailPending", [](PendingTable& t, const std::string& id) { return t.FailPending(id, "quota"); }, "failed",
       "", "quota"},
      {"CancelGeneration", [](PendingTable& t, const std::string& id) { return t.CancelGeneration(id); },
       "cancelled", "", "cancelled"},
      {"CancelPending", [](PendingTable& t, const std::string& id) { return t.CancelPending(id, "run reverted"); },
       "failed", "", "run reverted"},
  };
  Project s;
  for (const Op& first : ops) {
    SCOPED_TRACE(first.name);
    const Pending rec = s.p->StartPendingBy("user", "ai", "", "");
    // The ended records of earlier rounds are still in the table; the count of one shows that they
    // are left out.
    EXPECT_EQ(s.p->CountPending(), 1u);
    ASSERT_TRUE(first.run(*s.p, rec.ID));
    EXPECT_EQ(s.p->CountPending(), 0u);
    const Pending now = *s.p->GetPending(rec.ID);
    EXPECT_EQ(now.Status, first.status);
    EXPECT_EQ(now.Error, first.error);
    // The fields are C strings, so one side is turned into std::string to compare the text and not
    // the pointers.
    const std::string url = first.url == std::string("placeholder") ? rec.URL
                            : first.url == std::string("asset")     ? s.Asset(rec.ID)
                                                                     : "";
    EXPECT_EQ(now.URL, url);

    // An ended record stays as it is, whatever comes next.
    for (const Op& then : ops) {
      SCOPED_TRACE(then.name);
      auto again = then.run(*s.p, rec.ID);
      ASSERT_FALSE(again);
      // ResolvePending words its refusal differently and the test does not expect ErrNotPending
      // from it; the other four wrap that error.
      if (then.name == std::string("ResolvePending")) {
        EXPECT_EQ(again.error().Text(), "pending " + rec.ID + " already " + first.status);
      } else {
        EXPECT_TRUE(base::Is(again.error(), ErrNotPending));
        EXPECT_EQ(again.error().Text(),
                  "pending " + rec.ID + ": generation is no longer pending (" + first.status + ")");
      }
      // Checked after every refused call, so a refusal that still changed the status or the URL
      // would show up.
      EXPECT_EQ(s.p->GetPending(rec.ID)->Status, first.status);
      EXPECT_EQ(s.p->GetPending(rec.ID)->URL, url);
    }
  }
  // An unknown id gives the same error text from all five operations.
  for (const Op& op : ops) {
    auto st = op.run(*s.p, "nope");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), "unknown pending nope") << op.name;
  }
  EXPECT_FALSE(s.p->Generating());
  // Ended records stay listed, oldest first.
  const std::vector<Pending> all = s.p->Pendings();
  ASSERT_EQ(all.size(), ops.size());
  // The clock is never moved in this test, so the records share one creation time and their order
  // rests on the sequence number alone.
  for (size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(all[i].Status, ops[i].status);
}

// Every place a picture can go: a fill object, nested fill lists, a child's fills, an instance
// override and the children an override brings.
constexpr const char* kFilled = R"([
  {"id":"a","type":"rectangle","fill":{"type":"image","url":"PH"}},
  {"id":"b","type":"frame","fills":[{"type":"solid","color":"#fff"},[{"type":"image","url":"PH"}]],
   "children":[{"id":"c","type":"rectangle","fills":[{"type":"image","url":"PH"}]}]},
  {"id":"r","type":"ref","ref":"comp","descendants":{
     "x":{"fills":[{"type":"image","url":"PH"}]},
     "y":{"children":[{"id":"k","type":"rectangle","fill":{"type":"image","url":"PH"}}]}}}
])";

TEST(Pending, ResolveWritesTheAssetAndRewritesEveryFillInOneStep) {
  Project s;
  auto sub = s.d->Subscribe();
  const Pending rec = s.p->StartPendingBy("agent-7", "ai", "hero", "a");
  s.Children(kFilled, rec.URL);
  // Read after Children, so that only the resolve's own change is counted below.
  const int64_t before = s.d->Revision();
  // Takes the events of the start and of Children off the queue; the next one read belongs to the
  // resolve.
  EXPECT_EQ(testing::NextTypes(sub, 2), (std::vector<std::string>{"pending", "changed"}));

  ASSERT_TRUE(s.p->ResolvePending(rec.ID, "png", "PNGDATA"));
  const std::string file = s.home.Docs() + "/Shop/Shop-assets/" + rec.ID + ".png";
  EXPECT_EQ(fsx::TestDir::Read(file), "PNGDATA");
  const std::string tree = TreeText(*s.d);
  EXPECT_EQ(Count(tree, rec.URL), 0u) << tree;
  // One fill each in a, in the nested list of b, in c, in the override x and in k, the child
  // brought by override y.
  EXPECT_EQ(Count(tree, s.Asset(rec.ID)), 5u) << tree;
  // Five fills changed, yet the revision moves by one, since they are rewritten in a single
  // mutation.
  EXPECT_EQ(s.d->Revision(), before + 1);

  // The change comes first, in the actor's name, then the record.
  const Event changed = Next(sub);
  EXPECT_EQ(changed.Type, "changed");
  EXPECT_EQ(changed.Data.Get("actor").AsString(), "agent-7");
  const Event pending = Next(sub);
  EXPECT_EQ(pending.Type, "pending");
  EXPECT_EQ(pending.Data.Get("pending").Get("status").AsString(), "resolved");
  EXPECT_EQ(pending.Data.Get("pending").Get("url").AsString(), s.Asset(rec.ID));

  // One undo step brings every placeholder back.
  ASSERT_TRUE(s.d->Undo());
  // The asset's URL gives way to the placeholder in all five places, because they were changed
  // together.
  EXPECT_EQ(Count(TreeText(*s.d), rec.URL), 5u);
}

TEST(Pending, ResolveWithoutPlaceholderInTheTreeChangesNothing) {
  Project s;
  auto sub = s.d->Subscribe();
  const Pending rec = s.p->StartPendingBy("user", "ai", "", "");
  const int64_t before = s.d->Revision();
  EXPECT_EQ(Next(sub).Type, "pending");
  // The asset is written before the tree is looked at, so the file exists even though no fill
  // points at it.
  ASSERT_TRUE(s.p->ResolvePending(rec.ID, "webp", "x"));
  EXPECT_TRUE(Exists(s.home.Docs() + "/Shop/Shop-assets/" + rec.ID + ".webp"));
  EXPECT_EQ(s.p->PendingStatus(rec.ID), "resolved");
  // A mutation that leaves the tree as it was does not raise the revision.
  EXPECT_EQ(s.d->Revision(), before);
  EXPECT_EQ(Next(sub).Type, "pending");  // no "changed" before it
}

TEST(Pending, EndingRemovesPlaceholderFillsAndTheNodeFlag) {
  Project s;
  // The awaited node "n" holds no fill, only the "placeholder" flag, so removing the flag is
  // tested apart from removing fills.
  const Pending rec = s.p->StartPendingBy("user", "svg", "", "n");
  s.Children(R"([
    {"id":"a","type":"rectangle","fill":{"type":"image","url":"PH"}},
    {"id":"b","type":"frame","fills":[{"type":"solid","color":"#fff"},{"type":"image","url":"PH"}]},
    {"id":"c","type":"rectangle","fills":[{"type":"image","url":"PH"}]},
    {"id":"n","type":"frame","placeholder":true},
    {"id":"r","type":"ref","ref":"comp","descendants":{
       "x":{"fills":[{"type":"image","url":"PH"}],"name":"kept"},
       "y":{"children":[{"id":"k","type":"rectangle","fill":{"type":"image","url":"PH"}}]}}}
  ])", rec.URL);
  ASSERT_TRUE(s.p->FailPending(rec.ID, "quota"));
  // Look for the placeholder itself: random ids elsewhere in the tree may hold "PH".
  EXPECT_EQ(TreeText(*s.d).find(rec.URL), std::string::npos);
  const json::Value kids = JSON(TreeText(*s.d)).Get("children");
  // The solid fill of b survives its neighbour, while c loses "fills" altogether because its list
  // became empty. The override x keeps its name, and the child k stays without its fill.
  EXPECT_EQ(Text(kids),
            R"([{"id":"a","type":"rectangle"},)"
            R"({"fills":[{"color":"#fff","type":"solid"}],"id":"b","type":"frame"},)"
            R"({"id":"c","type":"rectangle"},{"id":"n","type":"frame"},)"
            R"({"descendants":{"x":{"name":"kept"},"y":{"children":[{"id":"k","type":"rectangle"}]}},"id":"r","ref":"comp","type":"ref"}])");
}

TEST(Pending, CancelPendingLeavesTheTree) {
  Project s;
  auto sub = s.d->Subscribe();
  const Pending rec = s.p->StartPendingBy("user", "ai", "", "");
  s.Children(R"([{"id":"a","type":"rectangle","fill":{"type":"image","url":"PH"}}])", rec.URL);
  const std::string before = TreeText(*s.d);
  EXPECT_EQ(testing::NextTypes(sub, 2), (std::vector<std::string>{"pending", "changed"}));
  ASSERT_TRUE(s.p->CancelPending(rec.ID, "run reverted"));
  // The placeholder fill is still there: for a reverted run the table ends the record and leaves
  // the tree to the caller.
  EXPECT_EQ(TreeText(*s.d), before);
  const Event e = Next(sub);
  // The next event is "pending" with no "changed" before it, which confirms that no mutation took
  // place.
  EXPECT_EQ(e.Type, "pending");
  EXPECT_EQ(e.Data.Get("pending").Get("status").AsString(), "failed");
  EXPECT_EQ(e.Data.Get("pending").Get("error").AsString(), "run reverted");
}

TEST(Pending, ResolveThatCannotWriteFailsTheRecord) {
  Project s;
  const Pending bad = s.p->StartPendingBy("user", "ai", "", "");
  s.Children(R"([{"id":"a","type":"rectangle","fill":{"type":"image","url":"PH"}}])", bad.URL);
  // The extension comes from outside and becomes part of a file name.
  auto st = s.p->ResolvePending(bad.ID, "../x", "data");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), R"(invalid asset extension "../x")");
  EXPECT_EQ(s.p->GetPending(bad.ID)->Status, "failed");
  EXPECT_EQ(s.p->GetPending(bad.ID)->Error, R"(invalid asset extension "../x")");
  // The failure also removes the waiting fill, so the page is not left with a placeholder that
  // nothing will replace.
  EXPECT_EQ(TreeText(*s.d).find(bad.URL), std::string::npos);
  // The extension is checked before anything is written, so not even the folder has been created.
  EXPECT_FALSE(Exists(s.home.Docs() + "/Shop/Shop-assets"));

  // An asset of that name already exists: it is kept, and the record fails.
  const Pending taken = s.p->StartPendingBy("user", "ai", "", "");
  // Takes the very name ResolvePending will build from the record's id and extension.
  ASSERT_TRUE(s.d->WriteAsset(taken.ID + ".png", "older"));
  auto clash = s.p->ResolvePending(taken.ID, "png", "newer");
  ASSERT_FALSE(clash);
  EXPECT_EQ(fsx::Errno(clash.error()), EEXIST);
  EXPECT_EQ(s.p->GetPending(taken.ID)->Status, "failed");
  EXPECT_EQ(fsx::TestDir::Read(s.home.Docs() + "/Shop/Shop-assets/" + taken.ID + ".png"), "older");
}

// The asset is being written when the generation is cancelled: the record stays cancelled and
// the picture never reaches the tree.
TEST(Pending, CancelWhileResolvingKeepsThePictureOut) {
  Project s;
  const Pending rec = s.p->StartPendingBy("user", "ai", "", "");
  s.Children(R"([{"id":"a","type":"rectangle","fill":{"type":"image","url":"PH"}}])", rec.URL);
  // Starts out as a failure, so the check further down also catches a hook that was never called.
  base::Status cancelled = base::Fail("not called");
  const fsx::Ops real = fsx::SystemOps();
  s.ops.open = [&](const char* path, int flags, mode_t mode) {
    // Runs on the resolving thread, between the resolve's first status check and its mutation. The
    // cancel can take both the table's lock and the writer lock here, because the resolve holds
    // neither while it writes the asset.
    if (std::string_view(path).ends_with(rec.ID + ".png")) cancelled = s.p->CancelGeneration(rec.ID);
    return real.open(path, flags, mode);
  };
  auto st = s.p->ResolvePending(rec.ID, "png", "img");
  s.ops.open = real.open;
  ASSERT_TRUE(cancelled) << cancelled.error().Text();
  ASSERT_FALSE(st);
  // The second check, inside the mutation, refuses the resolve. Its error names the cancel, and
  // the record is not ended a second time as "failed".
  EXPECT_EQ(st.error().Text(), "pending " + rec.ID + " already cancelled");
  EXPECT_EQ(s.p->GetPending(rec.ID)->Status, "cancelled");
  // Ending a record clears its URL, and the refused resolve must not put the asset's URL there.
  EXPECT_EQ(s.p->GetPending(rec.ID)->URL, "");
  const std::string tree = TreeText(*s.d);
  EXPECT_EQ(tree.find(rec.URL), std::string::npos);
  EXPECT_EQ(tree.find(s.Asset(rec.ID)), std::string::npos);
}

// A cancel that arrives while the picture is being committed waits and finds it resolved:
// never a cancelled record whose picture is in the tree.
TEST(Pending, CancelDuringTheCommitFindsTheRecordResolved) {
  Project s;
  const Pending rec = s.p->StartPendingBy("user", "ai", "", "");
  s.Children(R"([{"id":"a","type":"rectangle","fill":{"type":"image","url":"PH"}}])", rec.URL);
  base::Status cancelled = base::Fail("not called");
  // Declared after the project and the result it writes to, so that on an early return its
  // destructor joins the thread before those are destroyed.
  std::jthread canceller;
  const fsx::Ops real = fsx::SystemOps();
  s.ops.rename = [&](const char* from, const char* to) {
    // The autosave of the resolve's change: the tree already holds the picture.
    if (!canceller.joinable()) {
      // Started once only, since the hook may be called for more than one rename.
      canceller = std::jthread([&] { cancelled = s.p->CancelGeneration(rec.ID); });
      // Gives the cancel time to reach its wait while the claim is held. A slower thread would
      // find the record resolved instead, so the outcome expected below is the same.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return real.rename(from, to);
  };
  auto st = s.p->ResolvePending(rec.ID, "png", "img");
  // The join must come before cancelled is read, as the other thread writes it.
  canceller.join();
  s.ops.rename = real.rename;
  ASSERT_TRUE(st) << st.error().Text();
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(base::Is(cancelled.error(), ErrNotPending));
  EXPECT_EQ(s.p->GetPending(rec.ID)->Status, "resolved");
  // The refused cancel has not removed the picture: the fill still points at the asset.
  EXPECT_EQ(Count(TreeText(*s.d), s.Asset(rec.ID)), 1u);
}

// A result placed by its own mutation claims the record inside it: a cancel during the commit
// waits and finds it resolved; a cancel before the claim keeps the result out; a placing that
// fails after its claim ends the record "failed" with its placeholders gone.
TEST(Pending, ClaimedPlacingDecidesTheRecordsEnd) {
  Project s;
  const Pending rec = s.p->StartPendingBy("user", "svg", "", "n");
  s.Children(R"([{"id":"n","type":"frame","placeholder":true}])", rec.URL);
  base::Status cancelled = base::Fail("not called");
  std::jthread canceller;
  auto placed = s.d->MutateBy("user", [&](schema::Document& work) -> base::Status {
    // Claimed before the tree changes; a refusal returns from the callback here, and the node
    // stays as it was.
    TRY(s.p->ClaimPending(rec.ID));
    // Starts after the claim has succeeded, so this cancel has to wait until FinishClaimed.
    canceller = std::jthread([&] { cancelled = s.p->CancelGeneration(rec.ID); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    work.Find("n").node.Erase("placeholder");
    return base::Ok();
  });
  ASSERT_TRUE(placed) << placed.error().Text();
  // The canceller is still waiting for the claim to end.
  EXPECT_EQ(s.p->GetPending(rec.ID)->Status, "pending");
  // Wakes the canceller, which then finds "resolved" and is refused.
  s.p->FinishClaimed(rec.ID, base::Ok());
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(base::Is(cancelled.error(), ErrNotPending));
  EXPECT_EQ(s.p->GetPending(rec.ID)->Status, "resolved");

  // Ended before the claim: the claim is refused.
  const Pending gone = s.p->StartPendingBy("user", "svg", "", "");
  ASSERT_TRUE(s.p->CancelGeneration(gone.ID));
  auto refused = s.p->ClaimPending(gone.ID);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), ErrNotPending));

  // Claimed, then the placing fails: the record fails with the placing's text.
  const Pending failing = s.p->StartPendingBy("user", "svg", "", "m");
  s.Children(R"([{"id":"m","type":"frame","placeholder":true}])", failing.URL);
  // Claimed outside a mutation here, since only the failing end is of interest. FinishClaimed
  // starts a mutation of its own to clean the tree, so it must not be called from inside one.
  ASSERT_TRUE(s.p->ClaimPending(failing.ID));
  s.p->FinishClaimed(failing.ID, base::Fail("commit refused"));
  EXPECT_EQ(s.p->GetPending(failing.ID)->Status, "failed");
  EXPECT_EQ(s.p->GetPending(failing.ID)->Error, "commit refused");
  // Covers the flag on node "m" as well as the fills, as the word must not occur anywhere in the
  // tree.
  EXPECT_EQ(TreeText(*s.d).find("placeholder"), std::string::npos);
  // A late failure of the job finds the record ended.
  EXPECT_TRUE(base::Is(s.p->FailPending(failing.ID, "late").error(), ErrNotPending));
}

// Placeholders saved by an earlier process are gone once the document is loaded again, also
// those stored in instance overrides.
TEST(Pending, LoadingDropsOrphanedPlaceholdersOverridesIncluded) {
  // Runs once with tables that track generations and once with an empty factory; both kinds of
  // records must drop the leftovers on load.
  for (bool real : {true, false}) {
    SCOPED_TRACE(real ? "PendingTable" : "NoPendings");
    Home home;
    const std::string path = home.dir / "old.vnt";
    // Three leftovers in three places: in a list beside a finished picture, as the single fill of
    // an override, and in a child brought by an override.
    fsx::TestDir::Write(path, R"({"format":"vantle","version":"1.1","fileToken":"t","variables":{},"themes":{},
      "children":[
        {"id":"a","type":"rectangle","fills":[{"type":"image","url":"vantle:pending-image-AAAA"},{"type":"image","url":"./old-assets/p.png"}]},
        {"id":"r","type":"ref","ref":"comp","descendants":{
          "x":{"fill":{"type":"image","url":"vantle:pending-image-BBBB"}},
          "y":{"children":[{"id":"k","type":"rectangle","fills":[{"type":"image","url":"vantle:pending-image-CCCC"}]}]}}}
      ]})");
    Manager m(home.cfg, {.pendings = real ? PendingTables() : PendingFactory()});
    auto d = m.Open(path);
    ASSERT_TRUE(d) << d.error().Text();
    // The finished picture stays. The override x ends up as an empty object rather than being
    // removed, and k loses its emptied "fills".
    EXPECT_EQ(Text(JSON(TreeText(**d)).Get("children")),
              R"([{"fills":[{"type":"image","url":"./old-assets/p.png"}],"id":"a","type":"rectangle"},)"
              R"({"descendants":{"x":{},"y":{"children":[{"id":"k","type":"rectangle"}]}},"id":"r","ref":"comp","type":"ref"}])");
  }
}

TEST(Pending, PlainRecordsTrackNothing) {
  Home home;
  // Given no factory, the manager makes documents whose records are of another type, so the cast
  // in PendingsOf yields null.
  Manager m(home.cfg);
  auto d = m.Create("Plain");
  ASSERT_TRUE(d);
  EXPECT_EQ(PendingsOf(**d), nullptr);
  // NewManager supplies the tracking tables itself, with no options passed.
  auto real = NewManager(home.cfg);
  auto e = real->Create("Real");
  ASSERT_TRUE(e) << e.error().Text();
  EXPECT_NE(PendingsOf(**e), nullptr);
}

}  // namespace
}  // namespace vantle::doc
