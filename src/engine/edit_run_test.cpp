/*
 * Runs whole edit lists on a document opened from a small fixed tree and checks what they leave
 * behind: nodes, revision, undo depth, change event, returned ids and errors. JSON text becomes
 * EditOp records in the fixture's edit helper, which hands them to runEdits together with an actor
 * name. The tests contrast a list that succeeds, one that fails while running and one that is
 * refused before it starts. State is captured before each edit, because the checks compare it with
 * what is there afterwards.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "engine/edit_ops.h"
#include "execute/edit_testing.h"
#include "execute/runtime.h"
#include "schema/node.h"

namespace vantle::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Only a leading "Error: " is dropped; "ReferenceError: " and "TypeError: " stay, as they tell the
// reader what went wrong. A position is cut wherever it stands, but only with numbers behind it:
// "said at snippet:x and at snippet:4:2" keeps the first mention and loses the second.
TEST(EditReadable, KeepsTheAPIMessageOnly) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {R"(Error: node "x" not found at snippet:3:1)", R"(node "x" not found)"},
      {"Error: cannot place at index 3 at snippet:12:40", "cannot place at index 3"},
      {"ReferenceError: foo is not defined at snippet:1:1", "ReferenceError: foo is not defined"},
      {"TypeError: a.map is not a function at snippet:2:9; if that was a node's children: pass",
       "TypeError: a.map is not a function; if that was a node's children: pass"},
      {"Error: said at snippet:x and at snippet:4:2", "said at snippet:x and"},
      {"execution timed out after 30s", "execution timed out after 30s"},
      {"Error: ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(readable(c.in), c.want) << c.in;
}

// The tests depend on this geometry and these kinds. Card f covers 0 to 300 on both axes and
// component c starts at y 300, so the two touch without overlapping. Node i is the only ref, hence
// the only one detach accepts, while b is a plain rect.
constexpr std::string_view kTree = R"([
  {"id":"c","type":"frame","name":"Btn","reusable":true,"x":0,"y":300,"width":80,"height":20,
   "children":[{"id":"t","type":"text","name":"Label","text":"Go"}]},
  {"id":"f","type":"frame","name":"Card","layout":"none","x":0,"y":0,"width":300,"height":300,
   "children":[
    {"id":"b","type":"rect","name":"B","x":0,"y":0,"width":10,"height":10},
    {"id":"i","type":"ref","ref":"c","name":"Buy","x":0,"y":100}]}])";

struct EditsOnDocument : execute::edittest::DocRun {
  EditsOnDocument() : DocRun(execute::designAPI()) {}

  base::Result<EditResult> edit(doc::Document& d, std::string_view opsText,
                                std::string_view actor = "user") {
    auto list = json::Parse(opsText);
    // EXPECT rather than ASSERT, since a fatal assertion returns void and cannot stand in a
    // function that returns a Result.
    EXPECT_TRUE(list.has_value()) << opsText;
    std::vector<EditOp> ops;
    if (!list) return base::Fail("bad test ops");
    for (const json::Value& item : list->Items()) {
      auto op = EditOp::FromJSON(item);
      EXPECT_TRUE(op.has_value()) << (op ? "" : op.error().Text());
      // An op that cannot be read is left out, which shifts the numbers of those after it; the
      // EXPECT above has failed the test by then.
      if (op) ops.push_back(std::move(*op));
    }
    return runEdits(engine, base::Background(), d, actor, "", ops);
  }

  static std::vector<std::string> kids(doc::Document& d, std::string_view id) {
    std::vector<std::string> out;
    // Held in a named value so that it outlives the loop over its items.
    const json::Value children = schema::NodeChildren(node(d, id));
    for (const json::Value& k : children.Items()) {
      out.push_back(schema::NodeID(k));
    }
    return out;
  }
};

// Of the six ops only the two inserts, the copy and the detach make ids, so "$0" is the box, "$1"
// the note, and four ids come back.
TEST_F(EditsOnDocument, ListRunsAsOneUndoStepAndAnswersTheMadeIds) {
  auto d = open(kTree);
  const std::string before = doc::testing::TreeText(*d);
  const size_t undoBefore = doc::DocumentTestPeer::UndoDepth(*d);
  const int64_t revision = d->Revision();
  // Subscribed before the edit, so that the event of this very change is among those received.
  doc::Subscription sub = d->Subscribe();

  auto r = edit(*d, R"([
      {"op":"insert","parent":"f","node":{"type":"frame","name":"Box","x":100,"y":0,
                                          "width":100,"height":100}},
      {"op":"insert","parent":"$0","index":0,"node":{"type":"text","name":"Note","text":"a"}},
      {"op":"update","id":"$1","props":{"text":"Hi"}},
      {"op":"copy","id":"b","parent":"$0","props":{"name":"B2"}},
      {"op":"move","id":"b","parent":"$0","index":0},
      {"op":"detach","id":"i"}])",
                "agent-7");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  // Fatal, because the next line indexes up to IDs[3].
  ASSERT_THAT(r->IDs, SizeIs(4));
  const std::string box = r->IDs[0], note = r->IDs[1], copy = r->IDs[2], detached = r->IDs[3];
  // The note goes in first, the copy is appended behind it, then b moves to index 0: [note],
  // [note, copy], [b, note, copy].
  EXPECT_THAT(kids(*d, box), ElementsAre("b", note, copy));
  EXPECT_EQ(node(*d, note).Get("text").AsString(), "Hi");
  EXPECT_EQ(node(*d, copy).Get("name").AsString(), "B2");
  json::Value plain = node(*d, detached);
  EXPECT_EQ(schema::NodeType(plain), "frame");
  // The compiled detach deletes both markers before replacing the instance; with "reusable" left
  // on, the result would be a second component.
  EXPECT_FALSE(plain.Has("reusable"));
  EXPECT_FALSE(plain.Has("__instanceOf"));
  ASSERT_EQ(schema::NodeChildren(plain).Size(), 1u);
  EXPECT_EQ(schema::NodeChildren(plain).At(0).Get("text").AsString(), "Go");
  EXPECT_TRUE(node(*d, "c").Get("reusable").AsBool()) << "the component itself stays";

  // Six ops, yet one undo step and one revision, since the list runs as a single script.
  EXPECT_EQ(doc::DocumentTestPeer::UndoDepth(*d), undoBefore + 1);
  EXPECT_EQ(d->Revision(), revision + 1);
  // The change is stamped with the actor the edit ran as.
  std::string changedBy = "(no event)";
  // The five seconds apply to each wait, not to the loop as a whole. Events of other types or
  // revisions are skipped, and a timeout leaves "(no event)" to fail the comparison below.
  while (auto e = sub.events->PopFor(std::chrono::seconds(5))) {
    if (e->Type == "changed" && e->Data.Get("revision").AsNumber() == revision + 1) {
      changedBy = e->Data.Get("actor").AsString();
      break;
    }
  }
  EXPECT_EQ(changedBy, "agent-7");
  sub.unsubscribe();

  ASSERT_TRUE(d->Undo().has_value());
  EXPECT_EQ(doc::testing::TreeText(*d), before);
}

TEST_F(EditsOnDocument, ListWithoutMadeIdsAnswersAnEmptyList) {
  auto d = open(kTree);
  auto r = edit(*d, R"([{"op":"update","id":"b","props":{"name":"Renamed"}},
                        {"op":"variables",
                         "variables":{"brand":{"type":"color","value":"#f00"}}}])");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_TRUE(r->IDs.empty());
  EXPECT_EQ(r->ToJSON().Get("ids").Size(), 0u);
  EXPECT_EQ(node(*d, "b").Get("name").AsString(), "Renamed");
  EXPECT_THAT(member(*d, "variables"), HasSubstr("brand"));
}

// Both lists compile and fail only while running, after their first op has been carried out, so an
// unchanged tree shows that the earlier op was rolled back too.
TEST_F(EditsOnDocument, FailedRunChangesNothing) {
  struct Case {
    std::string_view name, ops, error;
  } cases[] = {
      {"detach of a node that is not an instance",
       R"([{"op":"update","id":"b","props":{"name":"Changed"}},{"op":"detach","id":"b"}])",
       "invalid edit: op 1 detaches b, which is not an instance"},
      {"a design API error after an insert",
       R"([{"op":"insert","parent":"f","node":{"type":"rect","name":"R"}},
           {"op":"update","id":"$0","props":{"id":"x"}}])",
       R"(invalid edit: Update cannot change "id")"},
  };
  for (const Case& c : cases) {
    auto d = open(kTree);
    const std::string before = doc::testing::TreeText(*d);
    const int64_t revision = d->Revision();
    auto r = edit(*d, c.ops);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_TRUE(base::Is(r.error(), ErrBadEdit)) << c.name;
    EXPECT_EQ(r.error().Text(), c.error) << c.name;
    const EditResult* partial = base::As<EditResult>(r.error());
    ASSERT_NE(partial, nullptr) << c.name;
    // The second case had already pushed an id when it failed, but the script prints its ids in
    // its last statement, which a throw never reaches.
    EXPECT_TRUE(partial->IDs.empty()) << c.name;
    EXPECT_EQ(doc::testing::TreeText(*d), before) << c.name;
    EXPECT_EQ(d->Revision(), revision) << c.name;
  }
}

TEST_F(EditsOnDocument, CompileErrorRunsNothing) {
  auto d = open(kTree);
  const int64_t revision = d->Revision();
  // A delete makes no id, so "$0" names nothing and the compiler refuses the list before op 0 can
  // remove b.
  auto r = edit(*d, R"([{"op":"delete","id":"b"},{"op":"delete","id":"$0"}])");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "invalid edit: op 1 refers to $0, which no earlier op made");
  // No EditResult hangs on this error, unlike that of a failed run, because nothing was run.
  EXPECT_EQ(base::As<EditResult>(r.error()), nullptr);
  EXPECT_EQ(d->Revision(), revision);
  node(*d, "b");  // still there
}

}  // namespace
}  // namespace vantle::engine

namespace vantle::engine {
namespace {

// Layout hints are for agents placing screens; the canvas puts things where the user wants.
TEST_F(EditsOnDocument, OnlyAgentsGetLayoutWarnings) {
  // The new frame covers 10 to 210 on both axes, well inside Card's 0 to 300.
  constexpr std::string_view overlap = R"([{"op":"insert","parent":"document",
      "node":{"type":"frame","name":"Over","x":10,"y":10,"width":200,"height":200}}])";
  auto agent = edit(*open(kTree), overlap, "agent-1");
  ASSERT_TRUE(agent.has_value()) << agent.error().Text();
  EXPECT_THAT(agent->Warnings, ::testing::Contains(HasSubstr("overlap")));
  auto user = edit(*open(kTree), overlap, "user");
  ASSERT_TRUE(user.has_value()) << user.error().Text();
  // Other warnings may still reach the user; only the overlap hint must be missing.
  EXPECT_THAT(user->Warnings, ::testing::Not(::testing::Contains(HasSubstr("overlap"))));
}

}  // namespace
}  // namespace vantle::engine
