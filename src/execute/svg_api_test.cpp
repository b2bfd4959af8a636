// InsertSVG and ReplaceSVG inside real runs.
#include "execute/svg_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/context.h"
#include "base/gofmt.h"
#include "doc/doc_testing.h"
#include "schema/node.h"
#include "execute/edit_testing.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;

// Runs small scripts that call InsertSVG and ReplaceSVG and compares their results, errors, logs
// and warnings with exact texts. The function table built here joins the editing functions with
// those from svgAPI and one id helper, and the fixture hands it to its base. A typical test opens
// a document from JSON, runs a script against it, then reads the RunResult or looks nodes up again
// by id. The first test instead calls insertSVG directly on a state it builds by hand, so that it
// can cancel the context beforehand. Wider behaviour is covered by tables of cases looped over
// within one test.
std::vector<apiFunction> api() {
  std::vector<apiFunction> fns = edittest::editAPI();
  // The temporary vector from svgAPI lives until the loop ends, so its entries can be moved out
  // instead of copied.
  for (apiFunction& f : svgAPI()) fns.push_back(std::move(f));
  // TestSequentialIDs(): the next new ids are "s1", "s2", ... in the order they are asked for,
  // as a live sketch hands its ids back.
  fns.push_back({"TestSequentialIDs", [](runtimeState& st, apiCall&) -> base::Result<json::Value> {
                   // The counter belongs to the closure and is raised before use, so the first id
                   // is "s1". A script has to call this before the insert whose ids it wants to
                   // fix, and calling it again starts over at "s1".
                   st.in.reuseIDs = [n = 0]() mutable { return "s" + std::to_string(++n); };
                   return json::Value();
                 }});
  return fns;
}

// Hands api() to the DocRun base, so scripts in these tests can call InsertSVG, ReplaceSVG and
// TestSequentialIDs beside the editing functions.
struct SVGRun : edittest::DocRun {
  SVGRun() : DocRun(api()) {}
};

// The triangle touches all four sides of the 240x160 view box, so the box logged for it equals the
// view box, and the 3:2 ratio makes derived sizes easy to check.
const std::string cup = R"~(<svg viewBox="0 0 240 160"><path d="M0 0H240V160Z"/></svg>)~";

// A run whose time ran out while a drawing was read stops there: the call fails with the
// reason and adds nothing.
TEST(InsertSVG, StopsOnceTheRunHasEnded) {
  // Both passes share the same setup. The one without a cancel proves that the insert works here,
  // so the failure in the other can only come from the ended context.
  for (bool ended : {false, true}) {
    runtimeState st;
    st.tree.Root = json::Value::Object();
    schema::SetChildren(st.tree.Root, doc::testing::JSON(R"([{"id":"f","type":"frame","width":10,"height":10}])"));
    auto [ctx, cancel] = base::WithCancelCause(base::Background());
    st.in.ctx = ctx;
    // The cause given here is the text expected back from insertSVG word for word, with no
    // "InsertSVG: " in front.
    if (ended) cancel(base::Error("execution timed out after 30s"));
    auto inserted = insertSVG(st, "f", json::Value(cup), json::Value());
    const json::Value kids = st.tree.Find("f").node.Get("children");
    if (!ended) {
      ASSERT_TRUE(inserted.has_value()) << inserted.error().Text();
      EXPECT_EQ(kids.Items().size(), 1u);
      continue;
    }
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error().Text(), "execution timed out after 30s");
    // Accepts a frame without a children array as well as one with an empty array; the IsArray
    // test comes first so that Items is asked of arrays only.
    EXPECT_FALSE(kids.IsArray() && !kids.Items().empty());
  }
}

// One given side derives the other from the view box: width 360 gives 160 * 360 / 240 = 240 high,
// and height 80 gives 240 * 80 / 160 = 120 wide. With neither, the frame is 240x160; with both,
// 10x10 is taken as given although the ratio differs. An empty name falls back to "Vector", and
// id, type and children from the props have no effect.
TEST_F(SVGRun, InsertSVGSizesTheFrameFromTheViewBox) {
  struct Case {
    std::string props, size, name;
  } cases[] = {
      {"{width: 360}", R"~("height":240)~", "Vector"},
      {"{height: 80}", R"~("height":80)~", "Vector"},
      {"{name: 'Cup'}", R"~("height":160)~", "Cup"},
      {"{width: 10, height: 10, name: ''}", R"~("height":10)~", "Vector"},
      {"{id: 'mine', type: 'text', children: [1], x: 7, fill: '#fff'}", R"~("height":160)~", "Vector"},
  };
  // Expected widths, matched to the cases by index, so a case added above needs its width added at
  // the same place here.
  const std::string widths[] = {"360", "120", "240", "10", "240"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto d = open(R"~([{"id":"f","type":"frame","name":"F","width":500,"height":500}])~");
    RunResult r = run(*d, fmt::format("const id = InsertSVG('f', {}, {}); TestLog(TestNode(id))",
                                   base::Quote(cup), cases[i].props));
    ASSERT_TRUE(r.success) << r.error;
    // The drawing's part list, then the frame.
    ASSERT_EQ(r.logs.size(), 2u);
    EXPECT_THAT(r.logs[0], HasSubstr("parts in viewBox units (x,y wxh): Path 0,0 240x160"));
    const std::string& frame = r.logs[1];
    EXPECT_THAT(frame, HasSubstr(cases[i].size)) << cases[i].props;
    // In the logged text the frame's type is directly followed by its width, while a path has its
    // viewBox in between. The match therefore checks the frame's own width and not that of its
    // child.
    EXPECT_THAT(frame, HasSubstr(R"~("type":"frame","width":)~" + widths[i])) << cases[i].props;
    EXPECT_THAT(frame, HasSubstr(R"~("name":")~" + cases[i].name + "\"")) << cases[i].props;
    EXPECT_THAT(frame, HasSubstr(R"~("layout":"none","name")~"));
    EXPECT_THAT(frame, HasSubstr(R"~("type":"frame")~"));
    EXPECT_THAT(frame, Not(HasSubstr("mine")));
    EXPECT_THAT(frame, HasSubstr(R"~("type":"path")~"));
  }
  // This parent has no size, and the insert still succeeds. Properties such as x and fill are
  // carried over to the new frame; the doubled braces in the format string come out as single ones
  // in the script.
  auto d = open(R"~([{"id":"f","type":"frame","name":"F"}])~");
  RunResult r = run(*d, fmt::format("TestLog(TestNode(InsertSVG('f', {}, {{x: 7, fill: '#fff'}})))", base::Quote(cup)));
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_THAT(r.logs.back(), HasSubstr(R"~("fill":"#fff")~"));
  EXPECT_THAT(r.logs.back(), HasSubstr(R"~("x":7)~"));
}

// Blank markup and a value that is not a string both get the usage message. For the unclosed path
// only the prefix is compared, as the rest of the message is the parser's own wording.
TEST_F(SVGRun, InsertSVGRefusalsAndSkippedWarning) {
  auto d = open(R"~([{"id":"f","type":"frame","name":"F"}])~");
  struct Case {
    std::string call, error;
  } cases[] = {
      {"InsertSVG('f', '   ')", "InsertSVG requires (parent, svgMarkup)"},
      {"InsertSVG('f', 5)", "InsertSVG requires (parent, svgMarkup)"},
      {"InsertSVG('f', '<svg><text>hi</text></svg>')",
       "InsertSVG: the svg has no drawable shapes (supported: path, rect, circle, ellipse, polygon, polyline, line)"},
      {"InsertSVG('f', '<svg><path d=\"M0 0\">')", "InsertSVG: parse svg: "},
      {"InsertSVG('f', '<div/>')", "InsertSVG: no <svg> element found"},
  };
  for (const Case& c : cases) {
    RunResult r = run(*d, c.call);
    EXPECT_FALSE(r.success) << c.call;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.call;
  }
  // A mixed drawing is not refused: the path is drawn and the image only leads to a warning. The
  // path M0 0H2V2Z spans 0 to 2 both ways, hence the logged box 0,0 2x2.
  RunResult r = run(*d, R"~(InsertSVG('f', '<svg viewBox="0 0 4 4"><path id="Dot" d="M0 0H2V2Z"/><image href="a.png"/></svg>'))~");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_THAT(r.warnings, testing::Contains(
                              "InsertSVG skipped 1 <image> element(s); draw text with text nodes and photos with image fills"));
  EXPECT_EQ(r.logs, std::vector<std::string>{R"~(InsertSVG "Vector" parts in viewBox units (x,y wxh): Dot 0,0 2x2)~"});
  EXPECT_EQ(r.names.count("Dot"), 1u);
}

// Covers what a typical icon combines: paint inherited from the root, a class rule that overrides
// it, a gradient fill, nested transforms, a named and an unnamed group, and elements that are left
// out.
TEST_F(SVGRun, InsertSVGReadsSheetsGradientsTransformsAndGroups) {
  const std::string icon = R"~(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2">
    <style>.accent { stroke: #e11 }</style>
    <defs>
      <linearGradient id="sky" x2="0" y2="1"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#00f"/></linearGradient>
      <path id="dot" d="M0 0h2v2z"/>
    </defs>
    <path id="back" d="M0 0H24V24Z" fill="url(#sky)" stroke="none"/>
    <g id="badge" transform="translate(2 2)">
      <g transform="scale(2)"><circle id="ring" class="accent" cx="5" cy="5" r="4" transform="rotate(5)"/></g>
      <use href="#dot"/><use href="#dot" x="4"/>
    </g>
    <path d="M1 1L5 5"/>
  </svg>)~";
  auto d = open(R"~([{"id":"f","type":"frame","name":"F","width":100,"height":100}])~");
  // The ids are fixed before the insert so that the whole tree can be compared as text. Width 48
  // on a 24x24 view box makes every node 48x48.
  RunResult r = run(*d, fmt::format("TestSequentialIDs(); InsertSVG('f', {}, {{width: 48}})", base::Quote(icon)));
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_THAT(r.warnings, testing::Contains(
                              "InsertSVG skipped 2 <use> element(s); draw text with text nodes and photos with image fills"));
  // Ids in document order: the frame, then each shape after the frames it opens.
  const std::string box = R"~("type":"path","viewBox":[0,0,24,24],"width":48})~";
  // The unnamed inner group gets no frame, but its scale(2) still stands between the outer
  // translate and the circle's own rotate. The circle with cx 5 and r 4 starts at x 1 and spans 8.
  // Its stroke is #e11 from the class, while the last path keeps currentColor, which is #000000 as
  // no color is set.
  EXPECT_EQ(doc::testing::Text(node(*d, "s1").Get("children")),
            R"~([{"fill":{"colors":[{"color":"#fff","position":0},{"color":"#00f","position":1}],"gradientType":"linear","rotation":0,"type":"gradient"},)~"
            R"~("geometry":"M0 0H24V24Z","height":48,"id":"s2","name":"back",)~" + box + ","
            R"~({"children":[{"fill":"none","geometry":"M1,5 a4,4 0 1,0 8,0 a4,4 0 1,0 -8,0 Z","height":48,"id":"s4","name":"ring",)~"
            R"~("stroke":"#e11","strokeWidth":2,"svgTransform":"translate(2 2) scale(2) rotate(5)",)~" + box + "],"
            R"~("height":48,"id":"s3","layout":"none","name":"badge","type":"frame","width":48},)~"
            R"~({"fill":"none","geometry":"M1 1L5 5","height":48,"id":"s5","name":"Path","stroke":"#000000","strokeWidth":2,)~" + box + "]");
}

TEST_F(SVGRun, ReplaceSVGRedrawsInPlace) {
  // Two kinds of target: a plain rectangle, which has to turn into a frame, and a frame that
  // already holds a text child, which has to give way to the drawing.
  auto d = open(R"~([{"id":"r","type":"rectangle","name":"Box","x":10,"y":20,"width":100,"height":50,"fill":"#123456"},
                     {"id":"f","type":"frame","name":"Card","width":80,"height":40,"fill":"#ABCDEF","children":[{"id":"old","type":"text","name":"T","fill":"#000"}]}])~");
  const std::string grouped = R"~(<svg viewBox="0 0 10 10"><g id="Outer"><path d="M0 0H5V5Z"/><g id="In"><path d="M5 5H9V9Z"/></g></g></svg>)~";
  RunResult r = run(*d, fmt::format("TestLog(ReplaceSVG('r', {0})); TestLog(ReplaceSVG('f', {0}))", base::Quote(grouped)));
  ASSERT_TRUE(r.success) << r.error;
  // Without the outer group, the loose path is a part of its own.
  EXPECT_THAT(r.logs, testing::ElementsAre(R"~(ReplaceSVG "Box" parts in viewBox units (x,y wxh): Path 0,0 5x5; In 5,5 4x4)~", "r",
                                           R"~(ReplaceSVG "Card" parts in viewBox units (x,y wxh): Path 0,0 5x5; In 5,5 4x4)~", "f"));
  json::Value rect = node(*d, "r");
  EXPECT_EQ(doc::testing::Text(rect.Get("type")), R"~("frame")~");
  EXPECT_EQ(rect.Get("x").AsNumber(), 10);
  EXPECT_EQ(rect.Get("y").AsNumber(), 20);
  EXPECT_EQ(rect.Get("width").AsNumber(), 100);
  EXPECT_EQ(rect.Get("name").AsString(), "Box");
  // The rectangle's own colour goes when it becomes a frame, whereas the node that was a frame
  // from the start keeps its fill, as checked further down.
  EXPECT_FALSE(rect.Has("fill"));
  // The one outer group is dropped: a path, then the inner group's frame.
  json::Value kids = rect.Get("children");
  ASSERT_EQ(kids.Size(), 2u);
  EXPECT_EQ(kids.At(0).Get("type").AsString(), "path");
  EXPECT_EQ(kids.At(1).Get("name").AsString(), "In");
  // A group's frame takes the full width of the node, 100, and not the extent of the shapes in it,
  // which is only 4 units wide in the drawing.
  EXPECT_EQ(kids.At(1).Get("width").AsNumber(), 100);
  json::Value frame = node(*d, "f");
  EXPECT_EQ(frame.Get("fill").AsString(), "#ABCDEF");
  EXPECT_EQ(frame.Get("layout").AsString(), "none");
  // The first child is now a path, so the old text node no longer leads the list.
  EXPECT_EQ(frame.Get("children").At(0).Get("type").AsString(), "path");

  // Through InsertSVG the same markup keeps its outer group as a frame.
  RunResult ins = run(*d, fmt::format("TestLog(TestKids(InsertSVG('document', {})))", base::Quote(grouped)));
  ASSERT_TRUE(ins.success) << ins.error;
  EXPECT_THAT(ins.logs.back(), Not(HasSubstr(",")));
  // With the outer group kept there is a single part, and its box joins those of both paths: 0,0
  // 5x5 and 5,5 4x4 give 0,0 9x9.
  EXPECT_EQ(ins.logs.front(), R"~(InsertSVG "Vector" parts in viewBox units (x,y wxh): Outer 0,0 9x9)~");
}

// Also pins the order of the checks. Empty markup gets the usage message although "f" has a width
// of "fill" too, and the last three cases pass an svg without shapes yet expect the complaint
// about the node, so the node is looked at before the missing shapes are.
TEST_F(SVGRun, ReplaceSVGRefusals) {
  auto d = open(R"~([{"id":"f","type":"frame","name":"F","width":"fill","height":40}])~");
  struct Case {
    std::string call, error;
  } cases[] = {
      {"ReplaceSVG('f', '')", "ReplaceSVG requires (nodeId, svgMarkup)"},
      {"ReplaceSVG('f', '<svg><rect width=\"1\" height=\"1\"/></svg>')",
       R"~(ReplaceSVG needs a node with a fixed numeric width and height; "f" has width=fill height=40)~"},
      {"ReplaceSVG('inst/child', '<svg/>')", "ReplaceSVG cannot edit inside a component instance; edit the component instead"},
      {"ReplaceSVG('document', '<svg/>')", "cannot replace the document root"},
      {"ReplaceSVG('nope', '<svg/>')", R"~(node "nope" not found)~"},
  };
  for (const Case& c : cases) {
    RunResult r = run(*d, c.call);
    EXPECT_FALSE(r.success) << c.call;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.call;
  }
}

// What InsertSVG tells about a drawing: its parts in the log, its issues as warnings.
TEST_F(SVGRun, InsertSVGReportsPartsAndIssues) {
  // Makes n tiny squares with numbered ids. The largest x is 1 + 89 * 0.9 = 81.1, so with a width
  // of 0.5 they all lie inside the 100x100 view box and under the cover.
  auto rects = [](int n, const char* prefix) {
    std::string out;
    for (int i = 1; i <= n; ++i) {
      out += fmt::format(R"~(<rect id="{}{}" x="{}" y="40" width="0.5" height="0.5"/>)~", prefix, i, 1 + (i % 90) * 0.9);
    }
    return out;
  };
  // Fills the whole view box, and the open slot takes further attributes, which lets a case change
  // one thing that decides whether it hides what lies below. The string is not a constant, hence
  // fmt::runtime where it is filled in.
  const std::string cover = R"~(<rect id="Cover" x="0" y="0" width="100" height="100" fill="#123"{}/>)~";
  const std::string four = R"~(<rect id="A" x="10" y="10" width="5" height="5"/><rect id="B" x="20" y="10" width="5" height="5"/>)~"
                           R"~(<rect id="C" x="30" y="10" width="5" height="5"/><rect id="D" x="40" y="10" width="5" height="5"/>)~";
  const std::string a = R"~(<rect id="A" x="10" y="10" width="5" height="5"/>)~";
  // An empty parts text means that the log is not compared, and an empty issues list means that no
  // warning is allowed. For the stroked line at y 50, width 4 reaches from 48 to 52, and round or
  // square caps add 2 at each end: 10 to 20 becomes 8 to 22, so 14x4.
  struct Case {
    std::string what, body, parts;
    std::vector<std::string> issues;
  } cases[] = {
      {"a line without stroke draws nothing", R"~(<path id="Rule" d="M10 50 L20 50"/><rect id="Dot" width="1" height="1"/>)~",
       "Dot 0,0 1x1", {R"~("Rule" draws nothing: it has no area and no stroke)~"}},
      {"with a stroke the line is one stroke wide", R"~(<path id="Rule" d="M10 50 L20 50" stroke="#000" stroke-width="4"/>)~",
       "Rule 10,48 10x4", {}},
      {"round caps", R"~(<path id="Rule" d="M10 50 L20 50" stroke="#000" stroke-width="4" stroke-linecap="round"/>)~",
       "Rule 8,48 14x4", {}},
      {"round joins", R"~(<path id="Rule" d="M10 50 L20 50" stroke="#000" stroke-width="4" stroke-linejoin="round"/>)~",
       "Rule 8,48 14x4", {}},
      {"square caps", R"~(<path id="Rule" d="M10 50 L20 50" stroke="#000" stroke-width="4" stroke-linecap="square"/>)~",
       "Rule 8,48 14x4", {}},
      {"0.5 past the top is within the tolerance", R"~(<rect id="Top" x="10" y="-0.5" width="10" height="10"/>)~",
       "Top 10,-0.5 10x10", {}},
      {"2.04 past the top", R"~(<rect id="Top" x="10" y="-2.04" width="10" height="10"/>)~",
       "Top 10,-2 10x10", {R"~("Top" is cut off by the frame: 2 past the top of the viewBox)~"}},
      {"a box touching the view box from outside", R"~(<rect id="Out" x="100" y="0" width="10" height="10"/>)~",
       "Out 100,0 10x10", {R"~("Out" is cut off by the frame: entirely outside the viewBox)~"}},
      {"four hidden shapes", four + fmt::format(fmt::runtime(cover), ""),
       "A 10,10 5x5; B 20,10 5x5; C 30,10 5x5; D 40,10 5x5; Cover 0,0 100x100",
       {R"~("A", "B", "C", 1 more are hidden under "Cover", which is drawn after it)~"}},
      {"one hidden shape", a + fmt::format(fmt::runtime(cover), ""), "A 10,10 5x5; Cover 0,0 100x100",
       {R"~("A" is hidden under "Cover", which is drawn after it)~"}},
      {"a shape drawn before never hides", fmt::format(fmt::runtime(cover), "") + a, "Cover 0,0 100x100; A 10,10 5x5", {}},
      {"evenodd hides nothing", a + fmt::format(fmt::runtime(cover), R"~( fill-rule="evenodd")~"),
       "A 10,10 5x5; Cover 0,0 100x100", {}},
      {"opacity 0.5 hides nothing", a + fmt::format(fmt::runtime(cover), R"~( opacity="0.5")~"),
       "A 10,10 5x5; Cover 0,0 100x100", {}},
      {"a translucent colour hides nothing",
       a + R"~(<rect id="Cover" width="100" height="100" fill="rgba(0, 0, 0, 0.5)"/>)~", "A 10,10 5x5; Cover 0,0 100x100", {}},
      {"a gradient hides nothing",
       a + R"~(<linearGradient id="g"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></linearGradient><rect id="Cover" width="100" height="100" fill="url(#g)"/>)~",
       "A 10,10 5x5; Cover 0,0 100x100", {}},
      {"two subpaths hide nothing", a + R"~(<path id="Cover" d="M0 0H100V100H0Z M90 90H95V95Z"/>)~",
       "A 10,10 5x5; Cover 0,0 100x100", {}},
      {"grouped labels", R"~(<g id="Face"><rect id="Eye" x="10" y="10" width="5" height="5"/><rect x="20" y="10" width="5" height="5"/></g>)~" +
                             fmt::format(fmt::runtime(cover), ""),
       "Face 10,10 15x5; Cover 0,0 100x100",
       {R"~(Eye (shape 1 of "Face"), Rect (shape 2 of "Face") are hidden under "Cover", which is drawn after it)~"}},
      {"400 shapes are checked for hiding", rects(399, "s") + fmt::format(fmt::runtime(cover), ""), "",
       {R"~("s1", "s2", "s3", 396 more are hidden under "Cover", which is drawn after it)~"}},
      {"401 shapes are not", rects(400, "s") + fmt::format(fmt::runtime(cover), ""), "", {}},
  };
  for (const Case& c : cases) {
    auto d = open(R"~([{"id":"f","type":"frame","name":"F","width":100,"height":100}])~");
    const std::string markup = R"~(<svg viewBox="0 0 100 100">)~" + c.body + "</svg>";
    RunResult r = run(*d, fmt::format("InsertSVG('f', {})", base::Quote(markup)), "agent-1", true);
    ASSERT_TRUE(r.success) << c.what << ": " << r.error;
    if (!c.parts.empty()) {
      EXPECT_EQ(r.logs, std::vector<std::string>{R"~(InsertSVG "Vector" parts in viewBox units (x,y wxh): )~" + c.parts})
          << c.what;
    }
    std::vector<std::string> want;
    for (const std::string& issue : c.issues) want.push_back(R"~(InsertSVG "Vector": )~" + issue);
    // Compares the complete list, so a warning too many fails just like a missing one. In the 400
    // shape case, 399 squares and the cover, three names are spelled out and 396 remain; one more
    // square and no hiding is reported.
    EXPECT_EQ(r.warnings, want) << c.what;
  }
}

// Tests both sides of the limit. Squares 2 wide stand 3 apart, so they never overlap, and number
// 12 starts at 12 * 3 = 36. With 13 the last one is only counted.
TEST_F(SVGRun, InsertSVGLogsTwelvePartsThenACount) {
  for (int n : {12, 13}) {
    std::string body;
    for (int i = 1; i <= n; ++i) body += fmt::format(R"~(<rect id="p{}" x="{}" width="2" height="2"/>)~", i, i * 3);
    auto d = open(R"~([{"id":"f","type":"frame","name":"F","width":100,"height":100}])~");
    RunResult r = run(*d, fmt::format("InsertSVG('f', {})", base::Quote(R"~(<svg viewBox="0 0 100 100">)~" + body + "</svg>")));
    ASSERT_TRUE(r.success) << r.error;
    ASSERT_EQ(r.logs.size(), 1u);
    EXPECT_THAT(r.logs[0], testing::EndsWith(n == 12 ? "; p12 36,0 2x2" : "; p12 36,0 2x2; and 1 more")) << n;
    EXPECT_THAT(r.logs[0], Not(HasSubstr("p13")));
  }
}

}  // namespace
}  // namespace vantle::execute
