// Get: views to a depth, walks with instance paths, layout boxes and clipping reports.
#include "execute/get_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execute/edit_testing.h"

namespace vantle::execute {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ParseGetOptions, ReadsOnlyTheRightKinds) {
  getOptions o = parseGetOptions(doc::testing::JSON(
      R"({"depth":1.9,"resolveVariables":true,"resolveInstances":1,"resolveScripts":"true","theme":{"mode":"dark"},"other":1})"));
  EXPECT_EQ(o.depth, 1);
  EXPECT_TRUE(o.resolveVariables);
  EXPECT_FALSE(o.resolveInstances);
  EXPECT_FALSE(o.resolveScripts);
  EXPECT_TRUE(o.theme.IsObject());
  // A depth given as text is not converted, so "2" leaves the default of 0.
  EXPECT_EQ(parseGetOptions(doc::testing::JSON(R"({"depth":"2","theme":"dark"})")).depth, 0);
  EXPECT_TRUE(parseGetOptions(doc::testing::JSON(R"({"theme":"dark"})")).theme.IsNull());
  EXPECT_EQ(parseGetOptions(doc::testing::JSON(R"({"depth":-2.7})")).depth, -2);
}

// Child boxes are given in the parent's coordinates, so the parent's far edges lie at 100 on both
// axes.
TEST(Clipping, Reports) {
  const layout::Box parent{0, 0, 100, 100};
  struct Case {
    layout::Box child;
    bool scrollX, scrollY;
    std::string want;
  };
  // An overhang is the child's far edge minus the parent's size: 150 + 20 - 100 is 70 past the
  // right. The threshold tests the exact value and the text shows the rounded one, so 0.5 is
  // reported as 0 and 1.6 as 2. In the last case vertical scrolling takes the top and bottom out
  // of account, so a child wholly below the parent but crossing its left side is only partially
  // clipped.
  const Case cases[] = {
      {{10, 10, 50, 50}, false, false, ""},
      {{10, -40, 50, 60}, false, false, R"(partially clipped: 40 past the top of "Card \"A\"")"},
      {{10, 10, 50, 90.4}, false, false, ""},  // 0.4 past the bottom is not reported
      {{10, 10, 50, 90.5}, false, false, R"(partially clipped: 0 past the bottom of "Card \"A\"")"},
      {{10, 10, 50, 91.6}, false, false, R"(partially clipped: 2 past the bottom of "Card \"A\"")"},
      {{150, -10, 20, 20}, false, false,
       R"(fully clipped: 10 past the top, 70 past the right of "Card \"A\"")"},
      {{10, 50, 50, 200}, false, true, ""},  // scrolls vertically: no top or bottom report
      {{10, 150, 50, 20}, true, false,
       R"(fully clipped: 70 past the bottom of "Card \"A\"")"},
      {{-20, 150, 50, 20}, false, true, R"(partially clipped: 20 past the left of "Card \"A\"")"},
  };
  // The quotes inside the parent's name must come out with backslashes, because the report puts
  // the name in quotes itself.
  for (const Case& c : cases) {
    EXPECT_EQ(clipping(parent, c.child, "Card \"A\"", c.scrollX, c.scrollY), c.want)
        << c.child.X << "," << c.child.Y << " " << c.child.W << "x" << c.child.H;
  }
}

// Runs with the reading functions and a Log of its own.
struct GetRun : edittest::DocRun {
  // The lambda is called on the spot, since the base class needs the finished function table while
  // it is being constructed.
  GetRun() : DocRun([] {
    std::vector<apiFunction> all = readingAPI();
    all.push_back(edittest::logFunction("Log"));
    return all;
  }()) {}
};

// The card has layout "none", so its children keep their own coordinates and "a" really sticks out
// at the top. The instance "i" stores neither children nor a place, so whatever a test sees below
// it comes from the component "c", two levels deep.
constexpr std::string_view kTree = R"([
  {"id":"c","type":"frame","name":"Btn","reusable":true,"x":0,"y":300,"width":80,"height":20,
   "children":[{"id":"t","type":"text","name":"Label","text":"Go",
                "children":[{"id":"t1","type":"rect"}]}]},
  {"id":"f","type":"frame","name":"Card","layout":"none","x":0,"y":0,"width":100,"height":100,"children":[
    {"id":"a","type":"frame","name":"A","x":10,"y":-40,"width":50,"height":60,
     "children":[{"id":"a1","type":"rect","name":"A1"}]},
    {"id":"b","type":"rect","name":"B","x":0,"y":0,"width":10,"height":10},
    {"id":"i","type":"ref","ref":"c","name":"Buy"}]}])";

// A node on the last level shows "..." if it has children and no member if it has none, while a
// leaf above that level gets an empty array. Options and path may come in either order. A second
// options object replaces the first as a whole: its missing depth counts as 0, so the depth of 2
// before it is lost.
TEST_F(GetRun, ViewElidesChildrenBelowTheDepth) {
  auto d = open(kTree);
  EXPECT_THAT(
      logs(*d, R"(
        const v0 = Get("f"); Log(JSON.stringify(v0.children));
        const v1 = Get("f", {depth: 1.9});
        Log(JSON.stringify(v1.children.map(c => [c.id, c.children === undefined ? "absent" : c.children])));
        const v2 = Get({depth: 2}, "f");
        Log(JSON.stringify(v2.children.map(c => [c.id, c.children])));
        Log(JSON.stringify(Get("f", {depth: "2"}).children));
        Log(JSON.stringify(Get("f", {depth: 2}, {resolveInstances: true}).children));
        Log(JSON.stringify(Get("b", {depth: 1}).children));
      )"),
      ElementsAre(R"("...")", R"([["a","..."],["b","absent"],["f/i","absent"]])",
                  R"([["a",[{"id":"a1","name":"A1","type":"rect"}]],["b",[]],["f/i",[]]])",
                  R"("...")", R"("...")", "[]"));
}

// An expanded instance takes the component's type and names the component in __instanceOf. In a
// view the instance carries a path id while the nodes inside it keep the component's plain ids
// ("t"), unlike in a walk. The view's own id "f/i" is accepted as a path again and leads to the
// stored ref.
TEST_F(GetRun, ViewExpandsInstancesWithPaths) {
  auto d = open(kTree);
  EXPECT_THAT(logs(*d, R"(
        const v = Get("f", {depth: 2, resolveInstances: true});
        const i = v.children[2];
        Log([i.id, i.type, i.__instanceOf, i.children.map(c => c.id + ":" + c.children).join()].join(" "));
        const r = Get("i", {depth: 1, resolveInstances: true});
        Log([r.id, r.type, r.children[0].id].join(" "));
        const ir = Get(i);  // a view's path id collapses back to the instance
        Log([ir.id, ir.type].join(" "));
      )"),
              ElementsAre("f/i frame c t:...", "i frame t", "i ref"));
}

// Options alone, an empty path and a null with a number all leave Get without a target. The text
// "nope" does count as a path, so it fails later, at the lookup.
TEST_F(GetRun, RequiresAPathOrAVisitor) {
  auto d = open(kTree);
  for (std::string_view call : {"Get({depth: 1})", "Get(\"\")", "Get(null, 3)"}) {
    RunResult r = run(*d, std::string(call));
    EXPECT_FALSE(r.success) << call;
    EXPECT_THAT(r.error, HasSubstr("Get requires a path or a visitor")) << call;
  }
  RunResult missing = run(*d, "Get(\"nope\")");
  EXPECT_THAT(missing.error, HasSubstr("node \"nope\" not found"));
}

TEST_F(GetRun, WalkGivesInstancePathsAndStubs) {
  auto d = open(kTree);
  // OPTIONS is a placeholder the loop below replaces. The visitor logs id, depth, index among the
  // siblings, child ids and the parent's id, with "-" where there is no parent context.
  const std::string walk = R"(
      Get("f", (n, ctx) => { Log([n.id, ctx.depth, ctx.index, typeof n.children === "string" ?
          n.children : JSON.stringify((n.children || []).map(c => c.id)),
          ctx.parentCtx ? ctx.parentCtx.node.id : "-"].join(" ")); }, OPTIONS);
  )";
  // The order is depth first, parents before children. Below the instance each id extends the
  // path, so "t1" under "t" under "i" becomes "i/t/t1". The list is the same for both options
  // because a walk expands instances even when told not to.
  const std::vector<std::string> want = {
      R"(f 0 0 ["a","b","i"] -)", R"(a 1 0 ["a1"] f)", R"(a1 2 0 [] a)", R"(b 1 1 [] f)",
      R"(i 1 2 ["i/t"] f)",       R"(i/t 2 0 ["i/t/t1"] i)", R"(i/t/t1 3 0 [] i/t)"};
  for (std::string options : {"{resolveInstances: false}", "{resolveInstances: true}"}) {
    std::string code = walk;
    code.replace(code.find("OPTIONS"), 7, options);
    EXPECT_THAT(logs(*d, code), ::testing::ElementsAreArray(want)) << options;
  }
  // Starting at the instance gives the same paths, whatever the options say.
  EXPECT_THAT(logs(*d, R"(Get("i", n => { Log(n.id); }))"), ElementsAre("i", "i/t", "i/t/t1"));
  // A walk can also start inside an instance, and the ids still carry the full path.
  EXPECT_THAT(logs(*d, R"(Get("i/t", n => { Log(n.id); }))"), ElementsAre("i/t", "i/t/t1"));
}

// False is collected like any other result and only undefined is dropped, hence seven entries in
// the first list and none in the second. Skipping the children of "a" removes "a1" but keeps what
// the visitor returned for "a". The instance ends at 300 + 20 = 320, which is 220 past the card's
// bottom at 100.
TEST_F(GetRun, WalkCollectsSkipsAndReportsClipping) {
  auto d = open(kTree);
  EXPECT_THAT(logs(*d, R"(
      Log(JSON.stringify(Get("f", n => n.type === "rect")));
      Log(JSON.stringify(Get("f", n => { if (n.id === "zz") return 1; })));
      Log(JSON.stringify(Get("f", (n, ctx) => { if (n.id === "a") ctx.skipChildren(); return n.id; })));
      Get("f", (n, ctx) => { if (ctx.problems) Log(n.id + ": " + ctx.problems); });
      Get("f", (n, ctx) => { if (n.id === "a") Log(JSON.stringify(ctx.bounds)); });
  )"),
              ElementsAre("[false,false,true,true,false,false,true]", "[]",
                          R"(["f","a","b","i","i/t","i/t/t1"])",
                          R"(a: partially clipped: 40 past the top of "Card")",
                          // the instance keeps its component's y of 300
                          R"(i: fully clipped: 220 past the bottom of "Card")",
                          R"({"height":60,"width":50,"x":10,"y":-40})"));
}

// Without a path the walk starts at the document root, which has neither id nor type. The root and
// the page have no box, so their contexts lack the bounds member altogether.
TEST_F(GetRun, WalkFromTheRootAndVisitorErrors) {
  auto d = open(R"([{"id":"p","type":"page","name":"P","children":[{"id":"x","type":"frame"}]}])");
  EXPECT_THAT(logs(*d, R"(Get((n, ctx) => { Log(JSON.stringify([n.id, n.type || "", "bounds" in ctx])); }))"),
              ElementsAre(R"(["","",false])", R"(["p","page",false])", R"(["x","frame",true])"));
  // An exception in the visitor ends the walk and fails the run, unless the snippet catches it as
  // below. Either way the message starts with "visitor: " and keeps the inner error's text.
  RunResult r = run(*d, R"(Get("p", n => { throw new Error("boom"); }))");
  EXPECT_FALSE(r.success);
  EXPECT_THAT(r.error, HasSubstr("visitor: Error: boom"));
  RunResult caught = run(*d, R"(try { Get("p", n => { Get("nope"); }); } catch (e) { Log(e.message); })");
  ASSERT_TRUE(caught.success) << caught.error;
  EXPECT_THAT(caught.logs, ElementsAre(HasSubstr("visitor: ")));
  EXPECT_THAT(caught.logs[0], HasSubstr("node \"nope\" not found"));
}

TEST_F(GetRun, FailingScriptNodeKeepsItsChildrenWithAWarning) {
  // The raw string needs its own delimiter because the script text contains a closing parenthesis
  // followed by a quote, which would end a plain one.
  auto d = open(R"js([{"id":"s","type":"script","script":"throw new Error('bad')",
                     "children":[{"id":"k","type":"rect"}]}])js");
  RunResult r = run(*d, R"(Log(JSON.stringify(Get("s", {depth: 1, resolveScripts: true}).children.map(c => c.id))))");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_THAT(r.logs, ElementsAre(R"(["k"])"));
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_THAT(r.warnings[0], HasSubstr("script \"s\": "));
  EXPECT_THAT(r.warnings[0], HasSubstr("bad"));
}

TEST_F(GetRun, ResolvesVariablesWithTheTheme) {
  auto d = open(R"([{"id":"r","type":"rect","fill":"$bg"}])");
  // Variables sit on the document's root rather than among the nodes, so an edit of the root adds
  // them before the snippet runs.
  ASSERT_TRUE((*d).Mutate([](schema::Document& work) {
    work.Root.Set("variables", doc::testing::JSON(R"({"bg":{"type":"color","value":[
        {"value":"#fff","theme":{"mode":"light"}},{"value":"#000","theme":{"mode":"dark"}}]}})"));
    return base::Ok();
  }));
  // Without resolving, the reference "$bg" stays as stored. With no theme chosen the light value
  // is used, and the axis "x", which the variable does not know, does not disturb the choice of
  // dark.
  EXPECT_THAT(logs(*d, R"(
      Log(Get("r").fill);
      Log(Get("r", {resolveVariables: true}).fill);
      Log(Get("r", {resolveVariables: true, theme: {mode: "dark", x: 1}}).fill);
  )"),
              ElementsAre("$bg", "#fff", "#000"));
}

}  // namespace
}  // namespace vantle::execute

namespace vantle::execute {
namespace {

// The script declares an input n with the default 2, so it generates R0 and R1. They take the
// place of the stored child instead of joining it, and both views and walks do this only when
// resolveScripts is set.
TEST_F(GetRun, ScriptNodeChildrenInViewsAndWalks) {
  auto d = open(R"js([{"id":"s","type":"script","name":"Gen",
      "script":"// @input n: number = 2\nreturn Array.from({length: vantle.input.n}, (_, i) => ({type: 'rect', name: 'R' + i}));",
      "children":[{"id":"k","type":"rect","name":"Stored"}]}])js");
  EXPECT_THAT(logs(*d, R"(
      Log(Get("s", {depth: 1}).children.map(c => c.name).join());
      Log(Get("s", {depth: 1, resolveScripts: true}).children.map(c => c.name).join());
      Log(Get("s", {resolveScripts: true}, n => n.name).join());
      Log(Get("s", n => n.name).join());
  )"),
              ElementsAre("Stored", "R0,R1", "Gen,R0,R1", "Gen,Stored"));
}

struct GetTimeout : edittest::DocRun {
  GetTimeout() : DocRun(readingAPI(), std::chrono::milliseconds(200)) {}
};

// The snippet catches every exception, so the time limit must end the run in a way that script
// code cannot swallow. The run has to fail with the timeout message although the catch block is
// empty.
TEST_F(GetTimeout, AVisitorThatNeverEndsIsStopped) {
  auto d = manager.Create("Loop");
  ASSERT_TRUE(d.has_value());
  Request req;
  req.input = R"(try { Get(n => { for (;;) {} }); } catch (e) {} )";
  RunResult r = engine.Run(base::Background(), **d, req);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "execution timed out after 200ms");
}

}  // namespace
}  // namespace vantle::execute
