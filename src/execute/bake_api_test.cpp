// BakeTransforms inside real runs, and the paint test it relies on.
#include "execute/bake_api.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/gofmt.h"
#include "doc/doc_testing.h"
#include "execute/edit_testing.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;

// The functions a script may call in these tests: the edit functions of edittest plus
// BakeTransforms, which the editing set is extended with here.
std::vector<apiFunction> api() {
  std::vector<apiFunction> fns = edittest::editAPI();
  for (apiFunction& f : bakeAPI()) fns.push_back(std::move(f));
  return fns;
}

// Each test opens its own document through DocRun, runs a script on it and then reads the nodes
// back.
struct Bake : edittest::DocRun {
  Bake() : DocRun(api()) {}

  // A document with one path "p" named "P" holding members (JSON without braces).
  std::shared_ptr<doc::Document> path(std::string_view members) {
    // The members follow a comma inside the object, so they must not be empty; doubled braces are
    // literal ones for fmt.
    return open(fmt::format(R"~([{{"id":"p","type":"path","name":"P",{}}}])~", members));
  }
};

// Covers both outcomes of bakePath through a real run. A baked path loses its transform and gives
// no warning; a kept one has the same geometry, width and transform as before and gives exactly
// one warning.
TEST_F(Bake, BakesOrKeepsOnePath) {
  const std::string line = R"~("geometry":"M0 0 L10 0")~";
  const std::string stroke = R"~("stroke":"#000","strokeWidth":2)~";
  const std::string gradient = R"~("fill":{"type":"linear","stops":[]})~";
  const std::string nonUniform = "its stroke would change width along the path under a non-uniform scale or skew";
  const std::string turned = "a gradient or image follows the shape's box, which a rotation, skew or flip turns";
  struct Case {
    // The members are JSON text spliced into the path, without the transform, which the loop adds.
    std::string name, members, transform;
    int count;
    // strokeWidth is compared as JSON text, which tells the number 4 from the string "2" with its
    // quotes; "" means the member is absent. An empty reason marks a case that must bake.
    std::string geometry, strokeWidth, reason;
  } cases[] = {
      {"translate", line, "translate(10,5)", 1, "M10,5 L20,5", "", ""},
      {"stroke under a non-uniform scale", line + "," + stroke, "scale(2,1)", 0, "M0 0 L10 0", "2", nonUniform},
      {"stroke under a skew", line + "," + stroke, "skewX(20)", 0, "M0 0 L10 0", "2", nonUniform},
      {"stroke under a uniform scale", line + "," + stroke, "scale(2)", 1, "M0,0 L20,0", "4", ""},
      {"a stroke member of any value strokes", line + R"~(,"stroke":null,"strokeWidth":2)~", "scale(2,1)", 0,
       "M0 0 L10 0", "2", nonUniform},
      {"stroke width not a number", line + R"~(,"stroke":"#000","strokeWidth":"2")~", "scale(3)", 1, "M0,0 L30,0",
       R"~("2")~", ""},
      {"mirror keeps the width", line + "," + stroke, "scale(-1,1)", 1, "M0,0 L-10,0", "2", ""},
      {"gradient under a rotation", line + "," + gradient, "rotate(45)", 0, "M0 0 L10 0", "", turned},
      {"gradient stroke under a mirror", line + R"~(,"stroke":[{"type":"image"}])~", "scale(-1,1)", 0, "M0 0 L10 0",
       "", turned},
      {"gradient under a move", line + "," + gradient, "translate(5,5)", 1, "M5,5 L15,5", "", ""},
      {"gradient under a non-uniform scale", line + "," + gradient, "scale(2,3)", 1, "M0,0 L20,0", "", ""},
      {"unreadable transform", line, "spin(4)", 0, "M0 0 L10 0", "", R"~(bad transform "spin(4)": unsupported spin(1 args))~"},
      {"unreadable path", R"~("geometry":"M0 0 L")~", "scale(2)", 0, "M0 0 L", "",
       R"~(path data "M0 0 L": expected a number at 6)~"},
      // Numbers that would no longer be finite are refused, and the path stays as it was.
      {"coordinates out of range", R"~("geometry":"M1e10 0")~", "scale(1e300)", 0, "M1e10 0", "",
       R"~(path data "M1e10 0": coordinate out of range)~"},
      {"no geometry", R"~("fill":"#fff")~", "scale(2)", 1, "", "", ""},
  };
  for (const Case& c : cases) {
    // Quote turns the transform into a JSON string, so a case can hold any text, including
    // transforms that do not parse.
    auto d = path(c.members + R"~(,"svgTransform":)~" + base::Quote(c.transform));
    // The document holds one path, so the logged count is 1 when it was baked and 0 when it was
    // kept.
    RunResult r = run(*d, "TestLog(String(BakeTransforms('p')))");
    ASSERT_TRUE(r.success) << c.name << ": " << r.error;
    EXPECT_THAT(r.logs, testing::ElementsAre(std::to_string(c.count))) << c.name;
    const json::Value p = node(*d, "p");
    // Baked outlines are written with commas and kept ones retain their spaces, so "M0 0 L10 0"
    // also shows that the text was not rewritten. A path without geometry reads as "" here.
    EXPECT_EQ(p.Get("geometry").AsString(), c.geometry) << c.name;
    // Find gives null for a missing member, which keeps an absent width apart from one that is
    // present with an odd value.
    const json::Value* width = p.Find("strokeWidth");
    EXPECT_EQ(width ? doc::testing::Text(*width) : "", c.strokeWidth) << c.name;
    if (c.reason.empty()) {
      EXPECT_FALSE(p.Has("svgTransform")) << c.name;
      EXPECT_THAT(r.warnings, testing::IsEmpty()) << c.name;
    } else {
      EXPECT_EQ(p.Get("svgTransform").AsString(), c.transform) << c.name;
      // ElementsAre demands this one warning and no other, with the node's quoted name before the
      // reason.
      EXPECT_THAT(r.warnings, testing::ElementsAre(R"~(BakeTransforms kept the transform of "P": )~" + c.reason))
          << c.name;
    }
  }
}

// Two calls share one run, so the second sees what the first changed. The frame, the group and the
// empty transform are there to be passed over.
TEST_F(Bake, WalksTheNodeAndEverythingInside) {
  auto d = open(R"~([{"id":"f","type":"frame","name":"F","width":100,"height":100,"svgTransform":"scale(2)","children":[
      {"id":"a","type":"path","geometry":"M1 1","svgTransform":"translate(1,1)"},
      {"id":"g","type":"group","children":[
        {"id":"b","type":"path","geometry":"M1 1","svgTransform":"scale(3)"},
        {"id":"c","type":"path","geometry":"M1 1","svgTransform":""}]}]},
    {"id":"e","type":"path","geometry":"M1 1","svgTransform":"scale(4)"}])~");
  // The call on g bakes b alone and logs 1. The call on the document then bakes a and e and logs
  // 2, since b has no transform left to fold a second time.
  RunResult r = run(*d, "TestLog(String(BakeTransforms('g'))); TestLog(String(BakeTransforms(document)))");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_THAT(r.logs, testing::ElementsAre("1", "2"));
  // The point 1,1 moved by 1,1 gives 2,2; b and e scale the same point by 3 and by 4.
  EXPECT_EQ(node(*d, "a").Get("geometry").AsString(), "M2,2");
  EXPECT_EQ(node(*d, "b").Get("geometry").AsString(), "M3,3");
  EXPECT_EQ(node(*d, "e").Get("geometry").AsString(), "M4,4");
  // Only paths are baked; an empty transform is nothing to bake.
  EXPECT_EQ(node(*d, "f").Get("svgTransform").AsString(), "scale(2)");
  // The space in "M1 1" shows that c was left alone, as a bake would have written a comma.
  EXPECT_EQ(node(*d, "c").Get("geometry").AsString(), "M1 1");
}

// Checks the argument as a layer path and the refit that follows the edit, which moves the group
// without moving the path on the canvas.
TEST_F(Bake, LayerPathsAndTheTouchedNode) {
  // The layer path collapses to the path; the path counts as touched, so the group around it is
  // refitted after the run.
  auto d = open(R"~([{"id":"g","type":"group","x":100,"y":100,"children":[
      {"id":"p","type":"path","x":10,"y":20,"width":10,"height":10,"geometry":"M0 0","svgTransform":"scale(2)"}]}])~");
  RunResult r = run(*d, "TestLog(String(BakeTransforms('g/p')))");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_THAT(r.logs, testing::ElementsAre("1"));
  // The group takes over the path's offset: 100 + 10 gives 110, and the path's own x drops from 10
  // to 0, so their sum is still 110.
  EXPECT_EQ(doc::testing::Text(node(*d, "g").Get("x")), "110");
  EXPECT_EQ(doc::testing::Text(node(*d, "p").Get("x")), "0");
}

// Each call must fail the run, unlike a path that merely keeps its transform. The id "inst/kid"
// points at a child that belongs to the component, reached through the instance.
TEST_F(Bake, Refusals) {
  auto d = open(R"([{"id":"inst","type":"ref","component":"comp"},
                    {"id":"comp","type":"component","children":[{"id":"kid","type":"path"}]}])");
  struct Case {
    std::string call, error;
  } cases[] = {
      {"BakeTransforms('inst/kid')",
       "BakeTransforms cannot edit inside a component instance; edit the component instead"},
      {"BakeTransforms('nope')", R"~(node "nope" not found)~"},
      {"BakeTransforms()", "no node id given"},
  };
  for (const Case& c : cases) {
    // One document serves all cases, because each call is refused before it changes a node.
    RunResult r = run(*d, c.call);
    EXPECT_FALSE(r.success) << c.call;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.call;
  }
}

// Tests the paint rule directly on parsed JSON. Values without a usable type count as colours,
// while a bare number or boolean is not paint at all and gives false. In a list, a single gradient
// outweighs the colours beside it.
TEST(SolidPaint, Kinds) {
  struct Case {
    std::string paint;
    bool solid;
  } cases[] = {
      {"null", true},
      {R"~("#fff")~", true},
      {R"~({"type":"color","color":"#fff"})~", true},
      {R"~({"color":"#fff"})~", true},
      {R"~({"type":""})~", true},
      {R"~({"type":7})~", true},
      {"[]", true},
      {R"~(["#fff",{"type":"color"}])~", true},
      {R"~(["#fff",{"type":"linear"}])~", false},
      {R"~({"type":"image","url":"a.png"})~", false},
      {"1", false},
      {"true", false},
  };
  for (const Case& c : cases) EXPECT_EQ(solidPaint(doc::testing::JSON(c.paint)), c.solid) << c.paint;
}

}  // namespace
}  // namespace vantle::execute
