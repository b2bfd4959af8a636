// Insert and Copy inside real runs.
#include "execute/insert_api.h"

#include "execute/edit_testing.h"

namespace vantle::execute {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using edittest::EditRun;

// Covers what Insert changes in the node it is handed: the id is replaced, a missing name is
// filled in from the type, and each of these leaves a warning while the run still succeeds.
TEST_F(EditRun, InsertIgnoresGivenIdsAndNamesNodesAfterTheirType) {
  auto d = open(R"([{"id":"f","type":"frame","name":"Host"}])");
  // The first node has no name member and the second has an empty one; both must take the same
  // fallback. The unknown text style is reported but does not stop the insert.
  RunResult r = run(*d, R"(
    const a = Insert("f", {id: "mine", type: "frame", children: [{id: "kid", type: "text", name: "Label"}]});
    const b = Insert("f", {type: "rectangle", name: "", textStyle: "Heading"});
    TestLog(a); TestLog(b);)");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_THAT(r.warnings, Contains("id mine ignored: never set id when creating nodes"));
  EXPECT_THAT(r.warnings, Contains(R"(node of type "frame" has no name; set a human readable name)"));
  EXPECT_THAT(r.warnings, Contains(R"(node of type "rectangle" has no name; set a human readable name)"));
  EXPECT_THAT(r.warnings, Contains(R"(text style "Heading" does not exist; create it with SetTextStyles)"));
  // An ASSERT, because the lines below index into the logs, which hold the two returned ids in
  // call order.
  ASSERT_EQ(r.logs.size(), 2u);
  EXPECT_NE(r.logs[0], "mine");
  json::Value a = node(*d, r.logs[0]);
  EXPECT_EQ(schema::NodeName(a), "frame");
  EXPECT_EQ(schema::NodeName(node(*d, r.logs[1])), "rectangle");
  // The layers below get fresh ids without a word.
  json::Value kid = schema::NodeChildren(a).At(0);
  EXPECT_NE(schema::NodeID(kid), "kid");
  EXPECT_FALSE(schema::NodeID(kid).empty());
  // No warning may mention the nested id, though the top node's id was reported above.
  EXPECT_THAT(r.warnings, Not(Contains(HasSubstr("kid"))));
  // Appended last, in call order.
  EXPECT_EQ(doc::testing::Text(schema::NodeChildren(node(*d, "f")).At(1).Get("id")),
            "\"" + r.logs[1] + "\"");
}

// The nested Title gets no entry in the name table, in contrast to Copy, which records names
// throughout the subtree it adds.
TEST_F(EditRun, InsertRecordsOnlyTheTopName) {
  auto d = open(R"([{"id":"f","type":"frame","name":"Host"}])");
  RunResult r = run(*d, R"(Insert("f", {type: "frame", name: "Card", children: [{type: "text", name: "Title"}]}))");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.names.size(), 1u);
  // Stops the test before the lookup below, which would otherwise go on with an id that was never
  // recorded.
  ASSERT_TRUE(r.names.contains("Card"));
  EXPECT_EQ(schema::NodeName(node(*d, r.names["Card"])), "Card");
  EXPECT_THAT(r.warnings, Not(Contains(HasSubstr("has no name"))));
}

// Runs each snippet on its own document and compares the document text before and after, so a
// refusal must leave no trace and a success must leave one.
TEST_F(EditRun, InsertRefusals) {
  const std::string children = R"([
    {"id":"plain","type":"frame","name":"Plain"},
    {"id":"comp","type":"frame","name":"Button","reusable":true},
    {"id":"bool","type":"boolean","name":"Mix","operation":"union",
     "children":[{"id":"r1","type":"rectangle","name":"A"}]}])";
  struct Case {
    std::string snippet;
    std::string error;  // "" when the call succeeds
  } cases[] = {
      {R"(Insert("document", {type: "ref", ref: "plain", name: "P"}))",
       R"(Insert ref: "plain" is not reusable (set reusable: true))"},
      {R"(Insert("document", {type: "ref", name: "P"}))", "Insert ref: no node id given"},
      {R"(Insert("document", {type: "ref", ref: "nope", name: "P"}))", R"(Insert ref: node "nope" not found)"},
      {R"(Insert("document", {type: "ref", ref: "comp", name: "B"}))", ""},
      {R"(Insert("bool", {type: "text", name: "Word"}))",
       R"(Insert: a boolean combines shapes (rectangle, ellipse, polygon, path or boolean), not a text like "Word")"},
      {R"(Insert("bool", {type: "rectangle", name: "B"}))", ""},
      {R"(Insert("document", "frame"))", "Insert requires a node object"},
  };
  for (const Case& c : cases) {
    // Opened anew for each case, since the successful inserts change the document and would affect
    // the cases after them.
    auto d = open(children);
    const std::string before = text(*d);
    RunResult r = run(*d, c.snippet);
    if (c.error.empty()) {
      EXPECT_TRUE(r.success) << c.snippet << ": " << r.error;
      EXPECT_NE(text(*d), before) << c.snippet;
    } else {
      EXPECT_FALSE(r.success) << c.snippet;
      EXPECT_THAT(r.error, HasSubstr(c.error)) << c.snippet;
      EXPECT_EQ(text(*d), before) << c.snippet;
    }
  }
}

// The inserted page gives no background, so the expected #112233 can come from page One alone.
TEST_F(EditRun, InsertPageTakesTheActivePageBackground) {
  auto d = open(R"([{"id":"p1","type":"page","name":"One","background":"#112233"}])");
  RunResult r = run(*d, R"(TestLog(Insert("document", {type: "page", name: "Two"})))");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.logs.size(), 1u);
  EXPECT_EQ(node(*d, r.logs[0]).Get("background"), json::Value("#112233"));
}

// Places the same component twice, once bare and once with an overlay, to show which overlay
// members reach the instance.
TEST_F(EditRun, CopyOfAComponentPlacesAnInstance) {
  auto d = open(R"([{"id":"comp","type":"frame","name":"Button","reusable":true,
                     "children":[{"id":"t","type":"text","name":"Label","content":"OK"}]},
                    {"id":"f","type":"frame","name":"Host"}])");
  // The second overlay tries to set id, type and ref as well. Those are dropped, while name and
  // descendants are kept.
  RunResult r = run(*d, R"(
    TestLog(Copy("comp", "f"));
    TestLog(Copy("comp", "f", {id: "x", type: "frame", ref: "other", name: "Primary",
                               descendants: {Label: {content: "Go"}}}));)");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.logs.size(), 2u);
  json::Value plain = node(*d, r.logs[0]);
  EXPECT_EQ(schema::NodeType(plain), "ref");
  EXPECT_EQ(plain.Get("ref"), json::Value("comp"));
  // With no overlay the instance takes the component's name.
  EXPECT_EQ(schema::NodeName(plain), "Button");
  json::Value named = node(*d, r.logs[1]);
  EXPECT_EQ(schema::NodeType(named), "ref");
  EXPECT_EQ(named.Get("ref"), json::Value("comp"));
  EXPECT_EQ(schema::NodeName(named), "Primary");
  // The override stays on the instance as written, so the component's Label is not edited to say
  // Go.
  EXPECT_EQ(doc::testing::Text(named.Get("descendants")), R"({"Label":{"content":"Go"}})");
  EXPECT_EQ(r.names["Primary"], r.logs[1]);
  // The component itself is untouched.
  EXPECT_EQ(node(*d, "t").Get("content"), json::Value("OK"));
}

// The source holds three layers named Title: one directly under the card, one inside Box and one
// below Icon. The first two must change and the third must not.
TEST_F(EditRun, CopyOverridesDescendantsByName) {
  auto d = open(R"([{"id":"card","type":"frame","name":"Card","children":[
                      {"id":"t1","type":"text","name":"Title","content":"A"},
                      {"id":"box","type":"frame","name":"Box","children":[
                        {"id":"t2","type":"text","name":"Title","content":"B"}]},
                      {"id":"icon","type":"rectangle","name":"Icon","width":10,"fill":"#000",
                       "children":[{"id":"deep","type":"text","name":"Title","content":"C"}]},
                      {"id":"other","type":"text","name":"Body","content":"D"}]}])");
  // Each key takes a different path: Title merges and loses its id, other is a source id that no
  // longer exists in the copy, and Icon has a type and so replaces the layer's content.
  RunResult r = run(*d, R"(TestLog(Copy("card", "document", {name: "Card 2", descendants: {
      Title: {content: "New", id: "ignored"},
      other: {content: "by old id"},
      Icon: {type: "ellipse", width: 20, name: ""}}})))");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.logs.size(), 1u);
  json::Value copy = node(*d, r.logs[0]);
  EXPECT_EQ(schema::NodeName(copy), "Card 2");
  json::Value kids = schema::NodeChildren(copy);
  // The overrides edit layers in place, so the copy keeps the source's four children in their
  // order, and the positions used below rely on that.
  ASSERT_EQ(kids.Size(), 4u);
  json::Value t1 = kids.At(0);
  json::Value t2 = schema::NodeChildren(kids.At(1)).At(0);
  json::Value icon = kids.At(2);
  EXPECT_EQ(t1.Get("content"), json::Value("New"));
  // One key serves several layers, here at two different depths.
  EXPECT_EQ(t2.Get("content"), json::Value("New"));
  EXPECT_NE(schema::NodeID(t1), "ignored");
  EXPECT_NE(schema::NodeID(t1), "t1");
  // A key equal to a source id matches nothing: the copy's ids are new.
  EXPECT_EQ(kids.At(3).Get("content"), json::Value("D"));
  // A replacing override merges over the layer, keeps its name, and is not searched below.
  EXPECT_EQ(schema::NodeType(icon), "ellipse");
  // Width 20 comes from the override, while the fill, which the override does not mention, is
  // still the source's.
  EXPECT_EQ(icon.Get("width"), json::Value(20));
  EXPECT_EQ(icon.Get("fill"), json::Value("#000"));
  // The override's name is empty, so the old name is put back after the merge.
  EXPECT_EQ(schema::NodeName(icon), "Icon");
  EXPECT_NE(schema::NodeID(icon), "icon");
  // This layer is also named Title, but the walk ends at the replaced Icon, so its content stays
  // C.
  EXPECT_EQ(schema::NodeChildren(icon).At(0).Get("content"), json::Value("C"));
  // The source is unchanged.
  EXPECT_EQ(node(*d, "t1").Get("content"), json::Value("A"));
  // Every name of the copied subtree is recorded with the copy's ids.
  EXPECT_EQ(r.names["Card 2"], r.logs[0]);
  EXPECT_EQ(r.names["Box"], schema::NodeID(kids.At(1)));
  EXPECT_EQ(r.names["Body"], schema::NodeID(kids.At(3)));
}

// All cases share one document, which works because each must fail and leave the text equal to the
// snapshot taken before the loop.
TEST_F(EditRun, CopyRefusals) {
  auto d = open(R"([{"id":"comp","type":"rectangle","name":"Dot","reusable":true},
                    {"id":"bool","type":"boolean","name":"Mix","operation":"union",
                     "children":[{"id":"r1","type":"rectangle","name":"A"}]},
                    {"id":"txt","type":"text","name":"Word"}])");
  const std::string before = text(*d);
  struct Case {
    std::string snippet, error;
  } cases[] = {
      {R"(Copy("document", "bool"))", "cannot copy the document root"},
      {R"(Copy("comp", "bool"))", "Copy: a boolean combines shapes, not component instances"},
      {R"(Copy("txt", "bool"))", R"(Copy: a boolean combines shapes (rectangle, ellipse, polygon, path or boolean), not a text like "Word")"},
      {R"(Copy("missing", "document"))", R"(node "missing" not found)"},
  };
  // Dot is a rectangle, a shape the boolean would accept, yet it is refused: being reusable it
  // would be placed as an instance. Word is not reusable, so it reaches the check on the finished
  // clone instead.
  for (const Case& c : cases) {
    RunResult r = run(*d, c.snippet);
    EXPECT_FALSE(r.success) << c.snippet;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.snippet;
    EXPECT_EQ(text(*d), before) << c.snippet;
  }
}

// Layer a links to b within the same page. After the copy, the link must lead to the new b, or a
// click in page Two would jump back to page One.
TEST_F(EditRun, CopyOfAPageRepointsItsOwnLinks) {
  auto d = open(R"([{"id":"p1","type":"page","name":"One","children":[
                      {"id":"a","type":"frame","name":"A",
                       "reactions":[{"trigger":"click","action":"navigate","destination":"b"}]},
                      {"id":"b","type":"frame","name":"B"}]}])");
  RunResult r = run(*d, R"(TestLog(Copy("p1", "document", {name: "Two"})))");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.logs.size(), 1u);
  json::Value page = node(*d, r.logs[0]);
  json::Value kids = schema::NodeChildren(page);
  ASSERT_EQ(kids.Size(), 2u);
  const std::string dest = kids.At(0).Get("reactions").At(0).Get("destination").AsString();
  EXPECT_EQ(dest, schema::NodeID(kids.At(1)));
  EXPECT_NE(dest, "b");

  // The overlay's background is checked before the copy is appended, so the whole call fails with
  // that message.
  RunResult bad = run(*d, R"(Copy("p1", "document", {background: "red"}))");
  EXPECT_FALSE(bad.success);
  EXPECT_THAT(bad.error, HasSubstr("a page background is a solid color"));
}

// Runs the editing functions together on an engine built here from its options, not through the
// fixture's run helper.
TEST_F(EditRun, TheDesignAPIDefinesTheEditingFunctions) {
  Engine standard{EngineOptions{.pool = edittest::editPool()}};
  auto d = open(R"([{"id":"f","type":"frame","name":"Host"}])");
  Request req;
  // Hello is inserted into f, updated and moved to the document, and a copy goes back into f.
  // Replace then swaps f for New and hands its id to Delete, which leaves the moved Hello as the
  // sole layer. The move has to come before the replacement, since it takes Hello out of f.
  req.input = R"(const id = Insert("f", {type: "text", name: "Hello"}); Update(id, {content: "Hi"});
                 Move(id, "document", 0); Copy(id, "f"); Delete(Replace("f", {type: "frame", name: "New"})))";
  RunResult r = standard.Run(doc::WithActor(base::Background(), "agent-1"), *d, req);
  ASSERT_TRUE(r.success) << r.error;
  auto t = d->Tree();
  // The tree is read back from the document, so the checks below see what the run stored and not
  // just what it returned.
  ASSERT_TRUE(t.has_value());
  ASSERT_EQ(t->Children().Size(), 1u);
  EXPECT_EQ(schema::NodeName(t->Children().At(0)), "Hello");
  EXPECT_EQ(t->Children().At(0).Get("content"), json::Value("Hi"));
}

}  // namespace
}  // namespace vantle::execute
