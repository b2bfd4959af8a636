// Update, Replace, Move and Delete inside real runs.
#include "execute/update_api.h"

#include "execute/edit_testing.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;
using edittest::EditRun;

// The instance starts without overrides, so whatever the tests find under its descendants was
// written by their own snippets. Its layers can be addressed by id, as in "inst/t", or by name, as
// in "inst/Title".
constexpr std::string_view kComponent = R"(
  {"id":"comp","type":"frame","name":"Card","reusable":true,"children":[
    {"id":"t","type":"text","name":"Title","content":"Hello"},
    {"id":"s","type":"text","name":"Sub","content":"World"}]},
  {"id":"inst","type":"ref","ref":"comp","name":"Card 1"})";

// Covers a plain update that succeeds, then whole runs that fail, then a failure the snippet
// catches itself.
TEST_F(EditRun, UpdateSetsAndRemovesMembers) {
  auto d = open(R"([{"id":"f","type":"frame","name":"F","width":10,"fill":"#fff"}])");
  RunResult r = run(*d, R"(Update("f", {width: 20, fill: null, opacity: 0.5}))");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_TRUE(r.warnings.empty());
  // The text form sorts the keys. Null has removed fill, width has been replaced and opacity
  // added.
  EXPECT_EQ(doc::testing::Text(node(*d, "f")),
            R"({"id":"f","name":"F","opacity":0.5,"type":"frame","width":20})");

  // The target is a frame, so ref is refused whatever its value: the variant swap applies to ref
  // nodes alone, and "comp" is never looked up. The last case fails because undefined gives no
  // path.
  struct Case {
    std::string snippet, error;
  } cases[] = {
      {R"(Update("f", {ref: null}))", R"(Update cannot change "ref")"},
      {R"(Update("f", {ref: "comp"}))", R"(Update cannot change "ref")"},
      {R"(Update("f", {type: "text"}))", R"(Update cannot change "type")"},
      {R"(Update("f", {id: "g"}))", R"(Update cannot change "id")"},
      {R"(Update("f", 5))", "Update requires an update object"},
      {R"(Update(undefined, {width: 1}))", "no node id given"},
  };
  // The cases share one document, so comparing its text after each run shows that a failed run
  // left nothing behind.
  const std::string before = text(*d);
  for (const Case& c : cases) {
    RunResult bad = run(*d, c.snippet);
    EXPECT_FALSE(bad.success) << c.snippet;
    EXPECT_THAT(bad.error, HasSubstr(c.error)) << c.snippet;
    EXPECT_EQ(text(*d), before) << c.snippet;
  }

  // Members are written in key order; those before a refused one stay written in the working
  // copy.
  r = run(*d, R"(try { Update("f", {width: 30, id: "x", height: 5}) } catch (e) { TestLog(e.message) }
                 TestLog(TestNode("f")))");
  ASSERT_TRUE(r.success) << r.error;
  // In key order the update is height, id, width: height becomes 5, id stops the loop and width
  // keeps its 20. Because the snippet catches the error, the run succeeds and the height stays.
  EXPECT_EQ(r.logs, (std::vector<std::string>{
                        R"(Update cannot change "id")",
                        R"({"height":5,"id":"f","name":"F","opacity":0.5,"type":"frame","width":20})"}));
}

TEST_F(EditRun, UpdateOfABoolean) {
  // The stored width of 4 lets the test show that null may remove a size although a number may not
  // set one.
  const std::string children = R"([{"id":"b","type":"boolean","name":"Mix","operation":"subtract","width":4,
                                    "children":[{"id":"r","type":"rectangle","name":"R"}]}])";
  // An empty error means that the update must succeed.
  struct Case {
    std::string data, error;
  } cases[] = {
      {"{width: 5}",
       R"(Update: boolean "Mix" takes its size from its shapes; scale them instead of setting width)"},
      {"{height: 5}",
       R"(Update: boolean "Mix" takes its size from its shapes; scale them instead of setting height)"},
      {R"({operation: "merge"})",
       "Update: a boolean's operation is union, subtract, intersect or exclude, not merge"},
      {"{operation: 3}", "Update: a boolean's operation is union, subtract, intersect or exclude, not "},
      {R"({operation: "union"})", ""},
      {"{width: null}", ""},
  };
  for (const Case& c : cases) {
    // A fresh document for each case, since the accepted updates change it.
    auto d = open(children);
    RunResult r = run(*d, fmt::format(R"(Update("b", {}))", c.data));
    if (c.error.empty()) {
      EXPECT_TRUE(r.success) << c.data << ": " << r.error;
    } else {
      EXPECT_FALSE(r.success) << c.data;
      EXPECT_THAT(r.error, HasSubstr(c.error)) << c.data;
    }
  }
  auto d = open(children);
  // Both members are accepted in one call: null passes before the size rule is applied, and union
  // is a known operation. The checks below confirm that the two changes were stored, not merely
  // allowed.
  ASSERT_TRUE(run(*d, R"(Update("b", {width: null, operation: "union"}))").success);
  EXPECT_FALSE(node(*d, "b").Has("width"));
  EXPECT_EQ(node(*d, "b").Get("operation"), json::Value("union"));
}

// small and large are variants of one set, while f is reusable but stands outside it, which makes
// it the wrong target for a swap.
TEST_F(EditRun, UpdateSwitchesAVariant) {
  auto d = open(R"([{"id":"set","type":"frame","name":"Size","componentSet":true,"children":[
                      {"id":"small","type":"frame","name":"Size=S","reusable":true},
                      {"id":"large","type":"frame","name":"Size=L","reusable":true}]},
                    {"id":"i","type":"ref","ref":"small","name":"Pick"},
                    {"id":"f","type":"frame","name":"Lone","reusable":true}])");
  // Mixes a swap with an ordinary member. The ref is handled first and removed from the list, then
  // x goes through the usual loop, so both must arrive.
  RunResult r = run(*d, R"(Update("i", {ref: "large", x: 40}))");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(node(*d, "i").Get("ref"), json::Value("large"));
  EXPECT_EQ(node(*d, "i").Get("x"), json::Value(40));

  // f exists and is reusable, so the refusal is about its not being a variant of the same set, not
  // about a missing node.
  r = run(*d, R"(Update("i", {ref: "f"}))");
  EXPECT_FALSE(r.success);
  EXPECT_THAT(r.error, HasSubstr("Update: ref can only change to another variant"));
}

// Runs three edits against one instance, then checks the overrides, the untouched component, a
// copy of an overridden layer and the errors for bad paths.
TEST_F(EditRun, UpdateReplaceAndDeleteThroughAnInstancePath) {
  auto d = open(fmt::format("[{}]", kComponent));
  // String() tells undefined from null in the log, which a bare null answer from Replace would
  // fail. The Delete uses the layer's name where the Update used its id, yet both must reach the
  // same override entry.
  RunResult r = run(*d, R"(
    TestLog(String(Update("inst/t", {id: "zz", type: "frame", ref: "x", content: "Hi"})));
    TestLog(String(Replace("inst/s", {type: "rectangle", name: "Bar", width: 3})));
    Delete("inst/Title");)");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.logs, (std::vector<std::string>{"undefined", "undefined"}));
  json::Value desc = node(*d, "inst").Get("descendants");
  // The id, type and ref given to Update are gone, and enabled from the later Delete sits beside
  // content instead of replacing it.
  EXPECT_EQ(doc::testing::Text(desc.Get("t")), R"({"content":"Hi","enabled":false})");
  // Replace keeps the type it was given, unlike Update just above.
  EXPECT_EQ(desc.Get("s").Get("type"), json::Value("rectangle"));
  EXPECT_EQ(desc.Get("s").Get("name"), json::Value("Bar"));
  // The component is unchanged.
  EXPECT_EQ(node(*d, "t").Get("content"), json::Value("Hello"));
  EXPECT_FALSE(node(*d, "t").Has("enabled"));
  EXPECT_EQ(schema::NodeType(node(*d, "s")), "text");

  // A copy through an instance path takes the layer as the instance shows it.
  r = run(*d, R"(TestLog(Copy("inst/t", "document")))");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.logs.size(), 1u);
  json::Value copy = node(*d, r.logs[0]);
  // The content comes from the override and the type below from the component, since the override
  // entry holds no type.
  EXPECT_EQ(copy.Get("content"), json::Value("Hi"));
  EXPECT_EQ(schema::NodeType(copy), "text");

  // The paths fail at different points: Move refuses before resolving anything, "inst/nothing" has
  // a real instance but no such layer, "nope/t" has no first part, and "comp/nope" starts at the
  // component itself.
  struct Case {
    std::string snippet, error;
  } cases[] = {
      {R"(Move("inst/t", "document"))",
       "cannot move a descendant of a component instance; update the component instead"},
      {R"(Delete("inst/nothing"))", R"(Get("inst", {depth: 2, resolveInstances: true}) lists its layers)"},
      {R"(Delete("nope/t"))", R"(node "nope" not found)"},
      {R"(Update("comp/nope", {x: 1}))", R"(path "comp/nope": node "nope" not found)"},
  };
  for (const Case& c : cases) {
    RunResult bad = run(*d, c.snippet);
    EXPECT_FALSE(bad.success) << c.snippet;
    EXPECT_THAT(bad.error, HasSubstr(c.error)) << c.snippet;
  }
}

// The new node takes over the position but not the id. The boolean in the document serves the
// refusal cases at the end.
TEST_F(EditRun, ReplaceTakesTheOldPlace) {
  auto d = open(R"([{"id":"f","type":"frame","name":"F","children":[
                      {"id":"a","type":"text","name":"A"},{"id":"b","type":"text","name":"B"},
                      {"id":"c","type":"text","name":"C"}]},
                    {"id":"bool","type":"boolean","name":"Mix","operation":"union",
                     "children":[{"id":"r","type":"rectangle","name":"R"}]}])");
  RunResult r = run(*d, R"(
    const id = Replace("b", {id: "b", type: "frame", name: "New", children: [{type: "text", name: "Inner"}]});
    TestLog(id); TestLog(TestKids("f"));)");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.logs.size(), 2u);
  // The snippet passes id "b" on purpose; the node must still get a new one, and "b" must then be
  // gone from the tree.
  EXPECT_NE(r.logs[0], "b");
  EXPECT_EQ(r.logs[1], fmt::format("a,{},c", r.logs[0]));
  auto t = d->Tree();
  ASSERT_TRUE(t.has_value());
  EXPECT_FALSE(t->Find("b").ok);
  // The reported names lead from a name to the new id, and the nested child is included as well as
  // the replaced node.
  EXPECT_EQ(r.names["New"], r.logs[0]);
  EXPECT_TRUE(r.names.contains("Inner"));
  // Tolerates other warnings but not a first one about a missing name, since both new nodes have
  // names.
  EXPECT_TRUE(r.warnings.empty() || r.warnings[0].find("has no name") == std::string::npos);

  // "r" is refused because its parent is a boolean and text is not a shape. The null node fails
  // before its path is looked up.
  struct Case {
    std::string snippet, error;
  } cases[] = {
      {R"(Replace("document", {type: "frame"}))", "cannot replace the document root"},
      {R"(Replace("r", {type: "text", name: "T"}))", "Replace: a boolean combines shapes"},
      {R"(Replace("a", null))", "Replace requires a node object"},
  };
  for (const Case& c : cases) {
    RunResult bad = run(*d, c.snippet);
    EXPECT_FALSE(bad.success) << c.snippet;
    EXPECT_THAT(bad.error, HasSubstr(c.error)) << c.snippet;
  }
}

// In the table the moved node is taken out first and the index counts the two children left.
// Moving a to 99 gives b, c, clamps to 2 and ends as b, c, a; 1.7 is cut to 1.
TEST_F(EditRun, MoveClampsItsIndex) {
  auto d = open(R"([{"id":"f","type":"frame","name":"F","children":[
                      {"id":"a","type":"text","name":"A"},{"id":"b","type":"text","name":"B"},
                      {"id":"c","type":"text","name":"C"}]},
                    {"id":"g","type":"frame","name":"G","children":[{"id":"x","type":"text","name":"X"}]}])");
  // A missing index, null and NaN all put the node last, while the string "2" puts it first
  // because it is not read as a number.
  struct Case {
    std::string call, order;
  } cases[] = {
      {R"(Move("a", "f", 1))", "b,a,c"},     {R"(Move("a", "f", 99))", "b,c,a"},
      {R"(Move("c", "f", -3))", "c,a,b"},    {R"(Move("a", "f", 1.7))", "b,a,c"},
      {R"(Move("c", "f", "2"))", "c,a,b"},   {R"(Move("a", "f"))", "b,c,a"},
      {R"(Move("a", "f", null))", "b,c,a"},  {R"(Move("c", "f", NaN))", "a,b,c"},
      {R"(Move("c", "f", Infinity))", "a,b,c"},
  };
  for (const Case& c : cases) {
    // The throw at the end makes the run fail, so its move is discarded and the next case starts
    // again from a, b, c. The logs survive the failure and carry the order seen inside the run.
    RunResult r = run(*d, c.call + R"(; TestLog(TestKids("f")); throw new Error("undo"))");
    // Finding the snippet's own error shows that the move before it did not fail.
    EXPECT_THAT(r.error, HasSubstr("Error: undo")) << c.call;
    EXPECT_EQ(r.logs, std::vector<std::string>{c.order}) << c.call;
  }
  // A move between parents: index 0 places b before x, and the old parent drops from three
  // children to two.
  RunResult r = run(*d, R"(Move("b", "g", 0))");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(doc::testing::Text(node(*d, "g").Get("children")),
            R"([{"id":"b","name":"B","type":"text"},{"id":"x","name":"X","type":"text"}])");
  EXPECT_EQ(schema::NodeChildren(node(*d, "f")).Size(), 2u);
}

// Covers moves refused for where they would lead or for what would be moved, and ends with a shape
// that a boolean accepts.
TEST_F(EditRun, MoveRefusals) {
  auto d = open(R"([{"id":"f","type":"frame","name":"Outer","children":[
                      {"id":"inner","type":"frame","name":"Inner"},{"id":"t","type":"text","name":"Word"}]},
                    {"id":"bool","type":"boolean","name":"Mix","operation":"union",
                     "children":[{"id":"r","type":"rectangle","name":"R"}]},
                    {"id":"e","type":"ellipse","name":"E"}])");
  const std::string before = text(*d);
  struct Case {
    std::string snippet, error;
  } cases[] = {
      {R"(Move("f", "inner"))", "cannot move a node into itself or its own descendant"},
      {R"(Move("f", "f"))", "cannot move a node into itself or its own descendant"},
      {R"(Move("t", "bool"))",
       R"(Move: a boolean combines shapes (rectangle, ellipse, polygon, path or boolean), not a text like "Word")"},
      {R"(Move("document", "f"))", "cannot move the document root"},
  };
  for (const Case& c : cases) {
    RunResult r = run(*d, c.snippet);
    EXPECT_FALSE(r.success) << c.snippet;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.snippet;
    // The refusals come before the node is taken out of its parent, and the failed run must leave
    // the document text as it was.
    EXPECT_EQ(text(*d), before) << c.snippet;
  }
  // An ellipse is a shape, so the boolean that refused the text takes it as its second child.
  RunResult ok = run(*d, R"(Move("e", "bool"))");
  ASSERT_TRUE(ok.success) << ok.error;
  EXPECT_EQ(schema::NodeChildren(node(*d, "bool")).Size(), 2u);
}

TEST_F(EditRun, DeleteRemovesANode) {
  auto d = open(R"([{"id":"p1","type":"page","name":"One","children":[{"id":"a","type":"frame","name":"A"}]},
                    {"id":"p2","type":"page","name":"Two"}])");
  RunResult r = run(*d, R"(Delete("a"); Delete("p2"))");
  ASSERT_TRUE(r.success) << r.error;
  // Deleting the page's last child leaves an empty children array, because the element is erased
  // and the member itself stays.
  EXPECT_EQ(text(*d), R"([{"children":[],"id":"p1","name":"One","type":"page"}])");

  // By now p2 is gone, so p1 is the document's last page and may not be deleted; "gone" names no
  // node at all.
  for (std::string snippet : {R"(Delete("document"))", R"(Delete("p1"))", R"(Delete("gone"))"}) {
    RunResult bad = run(*d, snippet);
    EXPECT_FALSE(bad.success) << snippet;
  }
  EXPECT_THAT(run(*d, R"(Delete("document"))").error, HasSubstr("cannot delete the document root"));
  EXPECT_THAT(run(*d, R"(Delete("p1"))").error, HasSubstr("cannot delete the only page"));
}

}  // namespace
}  // namespace vantle::execute
