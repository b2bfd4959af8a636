// InsertSVG and ReplaceSVG inside real runs.
#include "execute/svg_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/gofmt.h"
#include "execute/edit_testing.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;

std::vector<apiFunction> api() {
  std::vector<apiFunction> fns = edittest::editAPI();
  for (apiFunction& f : svgAPI()) fns.push_back(std::move(f));
  // TestSequentialIDs(): the next new ids are "s1", "s2", ... in the order they are asked for,
  // as a live sketch hands its ids back.
  fns.push_back({"TestSequentialIDs", [](runtimeState& st, apiCall&) -> base::Result<json::Value> {
                   st.reuseIDs = [n = 0]() mutable { return "s" + std::to_string(++n); };
                   return json::Value();
                 }});
  return fns;
}

struct SVGRun : edittest::DocRun {
  SVGRun() : DocRun(api()) {}
};

const std::string cup = R"~(<svg viewBox="0 0 240 160"><path d="M0 0H240V160Z"/></svg>)~";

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
  const std::string widths[] = {"360", "120", "240", "10", "240"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto d = open(R"~([{"id":"f","type":"frame","name":"F","width":500,"height":500}])~");
    Result r = run(*d, fmt::format("const id = InsertSVG('f', {}, {}); TestLog(TestNode(id))",
                                   base::Quote(cup), cases[i].props));
    ASSERT_TRUE(r.Success) << r.Error;
    ASSERT_EQ(r.Logs.size(), 1u);
    const std::string& frame = r.Logs[0];
    EXPECT_THAT(frame, HasSubstr(cases[i].size)) << cases[i].props;
    EXPECT_THAT(frame, HasSubstr(R"~("type":"frame","width":)~" + widths[i])) << cases[i].props;
    EXPECT_THAT(frame, HasSubstr(R"~("name":")~" + cases[i].name + "\"")) << cases[i].props;
    EXPECT_THAT(frame, HasSubstr(R"~("layout":"none","name")~"));
    EXPECT_THAT(frame, HasSubstr(R"~("type":"frame")~"));
    EXPECT_THAT(frame, Not(HasSubstr("mine")));
    EXPECT_THAT(frame, HasSubstr(R"~("type":"path")~"));
  }
  auto d = open(R"~([{"id":"f","type":"frame","name":"F"}])~");
  Result r = run(*d, fmt::format("TestLog(TestNode(InsertSVG('f', {}, {{x: 7, fill: '#fff'}})))", base::Quote(cup)));
  ASSERT_TRUE(r.Success) << r.Error;
  EXPECT_THAT(r.Logs[0], HasSubstr(R"~("fill":"#fff")~"));
  EXPECT_THAT(r.Logs[0], HasSubstr(R"~("x":7)~"));
}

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
    Result r = run(*d, c.call);
    EXPECT_FALSE(r.Success) << c.call;
    EXPECT_THAT(r.Error, HasSubstr(c.error)) << c.call;
  }
  Result r = run(*d, R"~(InsertSVG('f', '<svg viewBox="0 0 4 4"><path id="Dot" d="M0 0H2V2Z"/><image href="a.png"/></svg>'))~");
  ASSERT_TRUE(r.Success) << r.Error;
  EXPECT_THAT(r.Warnings, testing::Contains(
                              "InsertSVG skipped 1 <image> element(s); draw text with text nodes and photos with image fills"));
  EXPECT_EQ(r.Logs, std::vector<std::string>{R"~(InsertSVG "Vector" parts in viewBox units (x,y wxh): Dot 0,0 2x2)~"});
  EXPECT_EQ(r.Names.count("Dot"), 1u);
}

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
  Result r = run(*d, fmt::format("TestSequentialIDs(); InsertSVG('f', {}, {{width: 48}})", base::Quote(icon)));
  ASSERT_TRUE(r.Success) << r.Error;
  EXPECT_THAT(r.Warnings, testing::Contains(
                              "InsertSVG skipped 2 <use> element(s); draw text with text nodes and photos with image fills"));
  // Ids in document order: the frame, then each shape after the frames it opens.
  const std::string box = R"~("type":"path","viewBox":[0,0,24,24],"width":48})~";
  EXPECT_EQ(doc::testing::Text(node(*d, "s1").Get("children")),
            R"~([{"fill":{"colors":[{"color":"#fff","position":0},{"color":"#00f","position":1}],"gradientType":"linear","rotation":0,"type":"gradient"},)~"
            R"~("geometry":"M0 0H24V24Z","height":48,"id":"s2","name":"back",)~" + box + ","
            R"~({"children":[{"fill":"none","geometry":"M1,5 a4,4 0 1,0 8,0 a4,4 0 1,0 -8,0 Z","height":48,"id":"s4","name":"ring",)~"
            R"~("stroke":"#e11","strokeWidth":2,"svgTransform":"translate(2 2) scale(2) rotate(5)",)~" + box + "],"
            R"~("height":48,"id":"s3","layout":"none","name":"badge","type":"frame","width":48},)~"
            R"~({"fill":"none","geometry":"M1 1L5 5","height":48,"id":"s5","name":"Path","stroke":"#000000","strokeWidth":2,)~" + box + "]");
}

TEST_F(SVGRun, ReplaceSVGRedrawsInPlace) {
  auto d = open(R"~([{"id":"r","type":"rectangle","name":"Box","x":10,"y":20,"width":100,"height":50,"fill":"#123456"},
                     {"id":"f","type":"frame","name":"Card","width":80,"height":40,"fill":"#ABCDEF","children":[{"id":"old","type":"text","name":"T","fill":"#000"}]}])~");
  const std::string grouped = R"~(<svg viewBox="0 0 10 10"><g id="Outer"><path d="M0 0H5V5Z"/><g id="In"><path d="M5 5H9V9Z"/></g></g></svg>)~";
  Result r = run(*d, fmt::format("TestLog(ReplaceSVG('r', {0})); TestLog(ReplaceSVG('f', {0}))", base::Quote(grouped)));
  ASSERT_TRUE(r.Success) << r.Error;
  EXPECT_THAT(r.Logs, testing::ElementsAre(R"~(ReplaceSVG "Box" parts in viewBox units (x,y wxh): In 5,5 4x4)~", "r",
                                           R"~(ReplaceSVG "Card" parts in viewBox units (x,y wxh): In 5,5 4x4)~", "f"));
  json::Value rect = node(*d, "r");
  EXPECT_EQ(doc::testing::Text(rect.Get("type")), R"~("frame")~");
  EXPECT_EQ(rect.Get("x").AsNumber(), 10);
  EXPECT_EQ(rect.Get("y").AsNumber(), 20);
  EXPECT_EQ(rect.Get("width").AsNumber(), 100);
  EXPECT_EQ(rect.Get("name").AsString(), "Box");
  EXPECT_FALSE(rect.Has("fill"));
  // The one outer group is dropped: a path, then the inner group's frame.
  json::Value kids = rect.Get("children");
  ASSERT_EQ(kids.Size(), 2u);
  EXPECT_EQ(kids.At(0).Get("type").AsString(), "path");
  EXPECT_EQ(kids.At(1).Get("name").AsString(), "In");
  EXPECT_EQ(kids.At(1).Get("width").AsNumber(), 100);
  json::Value frame = node(*d, "f");
  EXPECT_EQ(frame.Get("fill").AsString(), "#ABCDEF");
  EXPECT_EQ(frame.Get("layout").AsString(), "none");
  EXPECT_EQ(frame.Get("children").At(0).Get("type").AsString(), "path");

  // Through InsertSVG the same markup keeps its outer group as a frame.
  Result ins = run(*d, fmt::format("TestLog(TestKids(InsertSVG('document', {})))", base::Quote(grouped)));
  ASSERT_TRUE(ins.Success) << ins.Error;
  EXPECT_THAT(ins.Logs.back(), Not(HasSubstr(",")));
  EXPECT_THAT(ins.Logs.front(), HasSubstr("Outer 0,0 9x9; In 5,5 4x4"));
}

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
    Result r = run(*d, c.call);
    EXPECT_FALSE(r.Success) << c.call;
    EXPECT_THAT(r.Error, HasSubstr(c.error)) << c.call;
  }
}

}  // namespace
}  // namespace vantle::execute
