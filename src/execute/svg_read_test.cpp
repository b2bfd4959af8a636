// The SVG reader: its refusals, the shapes it draws, paint inheritance, the nodes it builds and
// the report of named parts.
#include "execute/svg_read.h"

#include <gtest/gtest.h>

#include "doc/doc_testing.h"

namespace vantle::execute::svgx {
namespace {

using doc::testing::Text;

// Covers both kinds of failure: markup that breaks off or closes tags in the wrong order, and
// markup that yields no svg element, which includes the empty string. Just the start of each
// message is compared, so the reason after "parse svg: " may change its wording freely.
TEST(SVGRead, RefusesUnreadableMarkup) {
  struct Case {
    std::string markup, prefix;
  } cases[] = {
      {"<svg><path d='M0 0'></svg", "parse svg: "},
      {"<svg><g></svg>", "parse svg: "},
      {"", "no <svg> element found"},
      {"<html><body/></html>", "no <svg> element found"},
  };
  for (const Case& c : cases) {
    auto r = ParseDetailed(c.markup);
    ASSERT_FALSE(r.has_value()) << c.markup;
    EXPECT_EQ(r.error().Text().substr(0, c.prefix.size()), c.prefix) << c.markup << " -> " << r.error().Text();
  }
}

// Pins the exact path text for each shape. In the rounded rect, rx alone also sets the vertical
// radius: with rx 2 on a 10 x 6 box the top edge runs from 2 to 8 and the arcs end at 10,2.
// Circles and ellipses start at their leftmost point, cx - rx, and close after two half arcs. Path
// data loses its outer blanks but keeps its inner spacing.
TEST(SVGRead, ShapesBecomePathData) {
  struct Case {
    std::string element, geometry;
  } cases[] = {
      {R"~(<rect x="1" y="2" width="10" height="5"/>)~", "M1 2H11V7H1Z"},
      {R"~(<rect width="10" height="6" rx="2"/>)~", "M2 0H8A2 2 0 0 1 10 2V4A2 2 0 0 1 8 6H2A2 2 0 0 1 0 4V2A2 2 0 0 1 2 0Z"},
      {R"~(<circle cx="5" cy="5" r="5"/>)~", "M0 5A5 5 0 1 0 10 5A5 5 0 1 0 0 5Z"},
      {R"~(<ellipse cx="5" cy="4" rx="5" ry="2"/>)~", "M0 4A5 2 0 1 0 10 4A5 2 0 1 0 0 4Z"},
      {R"~(<line x1="0" y1="1" x2="8" y2="9" stroke="red"/>)~", "M0 1L8 9"},
      {R"~(<polyline points="0,0 4,4 8 0"/>)~", "M0 0L4 4L8 0"},
      {R"~(<polygon points="0,0 4,4 8,0"/>)~", "M0 0L4 4L8 0Z"},
      {R"~(<path d=" M0 0 L 3 3 "/>)~", "M0 0 L 3 3"},
  };
  for (const Case& c : cases) {
    auto r = ParseDetailed("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>" + c.element + "</svg>");
    ASSERT_TRUE(r.has_value()) << r.error().Text();
    ASSERT_EQ(r->Nodes.size(), 1u) << c.element;
    EXPECT_EQ(r->Nodes[0].Geometry, c.geometry) << c.element;
  }
}

// The first shape takes its paint from the group, the second overrides it through style, and the
// circle's paint comes from a gradient.
TEST(SVGRead, PaintInheritsThroughGroupsAndStyleWins) {
  auto r = ParseDetailed(R"~(<svg width="40" height="20">
    <defs><linearGradient id="g"><stop offset="0" style="stop-color:#00ff00"/></linearGradient></defs>
    <g id="Body" fill="#f00" stroke="blue" stroke-width="3" opacity="0.5" transform="translate(2 0)">
      <rect id="A" width="4" height="4"/>
      <rect width="4" height="4" style="fill: rgb(0, 0, 255); stroke:none" transform="scale(2)"/>
      <g id="Inner"><circle r="2" fill="url(#g)" fill-rule="evenodd"/></g>
    </g>
    <text>hi</text><image href="x.png"/><image href="y.png"/>
    <rect width="2" height="2" display="none"/>
  </svg>)~");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  // Without a viewBox attribute, the width and height give a box starting at 0,0.
  EXPECT_EQ(r->ViewBox, (std::array<double, 4>{0, 0, 40, 20}));
  // The gradient inside defs and the rect with display="none" are neither drawn nor counted as
  // skipped.
  EXPECT_EQ(r->Skipped, (std::map<std::string, int, std::less<>>{{"image", 2}, {"text", 1}}));
  ASSERT_EQ(r->Nodes.size(), 3u);
  const PathNode &a = r->Nodes[0], &b = r->Nodes[1], &c = r->Nodes[2];
  EXPECT_EQ(a.Name, "A");
  EXPECT_EQ(a.Fill, "#FF0000");
  EXPECT_EQ(a.Stroke, "#0000FF");
  EXPECT_EQ(a.StrokeWidth, 3);
  EXPECT_EQ(a.Opacity, 0.5);
  EXPECT_EQ(a.Transform, "translate(2 0)");
  EXPECT_EQ(b.Fill, "#0000FF");
  // A stroke of none in the style beats the inherited blue and is stored as an empty string.
  EXPECT_EQ(b.Stroke, "");
  EXPECT_EQ(b.Transform, "translate(2 0) scale(2)");
  // The gradient reference is replaced by a plain colour, that of its one stop.
  EXPECT_EQ(c.Fill, "#00FF00");
  EXPECT_EQ(c.FillRule, "evenodd");
  ASSERT_EQ(c.Groups.size(), 2u);
  EXPECT_EQ(c.Groups[0].Name, "Body");
  EXPECT_EQ(c.Groups[1].Name, "Inner");
  // Equality of groups includes Key, so this shows that both shapes sit in the same group element,
  // not merely in groups of the same name.
  EXPECT_EQ(a.Groups, std::vector<Group>{c.Groups[0]});
}

TEST(SVGRead, BuildNodesNestsGroupFramesAndAsksIDsInOrder) {
  auto r = ParseDetailed(R"~(<svg viewBox="0 0 10 10">
    <g id="G"><path id="p1" d="M0 0H5V5Z" stroke="#000" opacity=".25"/><path d="M1 1H2V2Z" fill="none"/></g>
    <path id="p3" d="M0 0H1V1Z" transform="rotate(45)" fill-rule="evenodd"/>
  </svg>)~");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  int n = 0;
  auto ids = [&n] { return "n" + std::to_string(++n); };
  std::vector<json::Value> nodes = BuildNodes(*r, 20, 30, ids);
  ASSERT_EQ(nodes.size(), 2u);
  // The frame holds n1 because it asks for its id before its first child does, although the
  // children come first in the text. Each child has the full 20 x 30 size and the drawing's
  // viewBox, not its own bounds. A shape without a name is called "Path", and one without a stroke
  // has no stroke members.
  EXPECT_EQ(Text(nodes[0]),
            R"~({"children":[)~"
            R"~({"fill":"#000000","geometry":"M0 0H5V5Z","height":30,"id":"n2","name":"p1","opacity":0.25,"stroke":"#000000","strokeLinecap":"butt","strokeLinejoin":"miter","strokeWidth":1,"type":"path","viewBox":[0,0,10,10],"width":20},)~"
            R"~({"fill":"none","geometry":"M1 1H2V2Z","height":30,"id":"n3","name":"Path","type":"path","viewBox":[0,0,10,10],"width":20}],)~"
            R"~("height":30,"id":"n1","layout":"none","name":"G","type":"frame","width":20})~");
  EXPECT_EQ(Text(nodes[1]),
            R"~({"fill":"#000000","fillRule":"evenodd","geometry":"M0 0H1V1Z","height":30,"id":"n4","name":"p3","svgTransform":"rotate(45)","type":"path","viewBox":[0,0,10,10],"width":20})~");
}

TEST(SVGRead, InspectBoxesIssuesAndReportText) {
  auto r = ParseDetailed(R"~(<svg viewBox="0 0 100 50">
    <g id="Face"><circle id="Eye" cx="20" cy="20" r="5"/><path id="Mouth" d="M10 30 Q 20 40 30 30" fill="none"/></g>
    <rect id="Cover" x="10" y="10" width="20" height="20"/>
    <rect id="Wide" x="90" y="0" width="20" height="10" transform="translate(0 5)"/>
  </svg>)~");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  Report rep = Inspect(*r);
  // A group comes before its shapes, and its box is the union of theirs. Boxes follow the curve
  // itself, not its control points: Mouth peaks halfway at 0.25*30 + 0.5*40 + 0.25*30 = 35, so it
  // is 5 high, not 10. The translate moves Wide down to y 5.
  EXPECT_EQ(rep.String(), "Face 10,15 20x20; Eye 15,15 10x10; Mouth 10,30 20x5; Cover 10,10 20x20; Wide 90,5 20x10");
  // Wide ends at 90 + 20 = 110, past the width of 100. Eye spans 15 to 25 both ways, wholly inside
  // Cover's 10 to 30.
  EXPECT_EQ(rep.Issues, (std::vector<std::string>{
                            R"~("Wide" is cut off by the frame: its box 90,5 20x10 runs past the viewBox 0,0 100x50 on the right)~",
                            R"~("Eye" is hidden under "Cover", which is drawn after it)~"}));

  Report many;
  // Fourteen parts pass the limit of twelve, so p0 to p11 are printed and two are only counted.
  // The width 1.256 shows the rounding to two decimals.
  for (int i = 0; i < 14; ++i) many.Parts.push_back({"p" + std::to_string(i), {0, 0, 1.256, 2}});
  EXPECT_EQ(many.String().substr(0, 18), "p0 0,0 1.26x2; p1 ");
  EXPECT_TRUE(many.String().ends_with("p11 0,0 1.26x2; and 2 more")) << many.String();
}

// A horizontal line has a box of height 0, so only a stroke could make it visible. Having no id,
// it is reported by its element name and a number.
TEST(SVGRead, ShapeWithoutAreaOrStrokeIsAnIssue) {
  auto r = ParseDetailed(R"~(<svg viewBox="0 0 10 10"><line x1="0" y1="2" x2="5" y2="2"/></svg>)~");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Inspect(*r).Issues, std::vector<std::string>{R"~("line 1" draws nothing: it has no area and no stroke)~"});
}

}  // namespace
}  // namespace vantle::execute::svgx
