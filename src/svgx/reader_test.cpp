// The SVG reader: refusals, shapes as path data, paint and inheritance, gradients, groups and
// skipped elements.
#include "svgx/reader.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/gofmt.h"
#include "json/write.h"

namespace vantle::svgx {
namespace {

// Gives "none" and colour texts as they are and a gradient record as JSON, so both kinds of paint
// compare as one string. If the record cannot be written, the marker shows up in the failing
// comparison.
std::string paintText(const json::Value& v) {
  if (v.IsString()) return v.AsString();
  return json::Write(v).value_or("<unwritable>");
}

// One line per node, with only what differs from a plain black shape, then the skipped counts:
// "Name d=<geometry> fill=<paint> stroke=<paint>/<width> op=<opacity> tf=<transform>
//  rule=<fill rule> cap=<cap> join=<join> in=<group>:<key>,..." and "skipped name=count ...".
std::string summary(const Result& r) {
  // Lines are collected first and joined at the end, so a drawing with no nodes and no skipped
  // elements gives "" without a stray newline. The cases that expect nothing rely on this.
  std::vector<std::string> lines;
  for (const PathNode& p : r.Nodes) {
    std::string s = p.Name + " d=" + p.Geometry;
    // Only the default black is left out; a fill of "none" is printed, since it differs from a
    // plain shape.
    if (paintText(p.Fill) != "#000000") s += " fill=" + paintText(p.Fill);
    // The width is printed together with the stroke because it has no meaning without one.
    if (p.Stroke) s += " stroke=" + paintText(*p.Stroke) + "/" + base::FormatFloatG(p.StrokeWidth);
    if (p.Opacity != 1) s += " op=" + base::FormatFloatG(p.Opacity);
    if (!p.Transform.empty()) s += " tf=" + p.Transform;
    if (!p.FillRule.empty()) s += " rule=" + p.FillRule;
    if (!p.LineCap.empty()) s += " cap=" + p.LineCap;
    if (!p.LineJoin.empty()) s += " join=" + p.LineJoin;
    std::vector<std::string> groups;
    // Name and key are printed together so that two groups with the same id can be told apart, as
    // icon:1 and icon:2.
    for (const Group& g : p.Groups) groups.push_back(fmt::format("{}:{}", g.Name, g.Key));
    if (!groups.empty()) s += fmt::format(" in={}", fmt::join(groups, ","));
    // Not part of the text: each test that goes through summary() checks in passing that its nodes
    // carry the drawing's view box. It has to be EXPECT, since the ASSERT macros return without a
    // value and this function returns a string.
    EXPECT_EQ(p.ViewBox, r.ViewBox) << p.Name;
    lines.push_back(s);
  }
  if (!r.Skipped.empty()) {
    std::vector<std::string> skipped;
    // Skipped is a std::map, so the names come out sorted and the expected text does not depend on
    // document order.
    for (const auto& [name, n] : r.Skipped) skipped.push_back(fmt::format("{}={}", name, n));
    lines.push_back(fmt::format("skipped {}", fmt::join(skipped, " ")));
  }
  return fmt::format("{}", fmt::join(lines, "\n"));
}

// Puts refusals and drawings into one string, so a table can list either kind of outcome in the
// same column.
std::string parsed(const std::string& markup) {
  auto r = ParseDetailed(markup);
  if (!r) return "error: " + r.error().Text();
  return summary(*r);
}

// Passing an attrs text replaces the default view box altogether. An empty one therefore leaves
// the root without a view box, and the reader falls back to 100 by 100.
std::string inSVG(const std::string& body, const std::string& attrs = R"(viewBox="0 0 10 10")") {
  return parsed(fmt::format("<svg xmlns=\"http://www.w3.org/2000/svg\" {}>{}</svg>", attrs, body));
}

// Builds depth g elements below the root, with inner one level deeper. nested(255, path) thus puts
// the path on level 256, the deepest one accepted, and nested(256, path) puts it on level 257,
// which is refused.
std::string nested(int depth, const std::string& inner) {
  std::string s = "<svg>";
  for (int i = 0; i < depth; ++i) s += "<g>";
  s += inner;
  for (int i = 0; i < depth; ++i) s += "</g>";
  return s + "</svg>";
}

// Each want is a prefix of the outcome. The two cases with broken tags stop at "parse svg: "
// because the rest is the XML reader's own wording. Input without a root element, such as "" or a
// lone comment, is reported as a missing svg and not as a parse error. An svg inside html does not
// help, since only the root is looked at.
TEST(ParseDetailed, RefusesWhatIsNotOneWellFormedSVG) {
  struct Case {
    std::string markup, want;
  } cases[] = {
      {"<svg><path d='M0 0'></svg", "error: parse svg: "},
      {"<svg><g></svg>", "error: parse svg: "},
      {"<svg/><svg/>", "error: parse svg: more than one top-level element"},
      {"<svg/>junk", "error: parse svg: text outside the root element"},
      {"junk<svg/>", "error: parse svg: text outside the root element"},
      {"<svg/><![CDATA[x]]>", "error: parse svg: text outside the root element"},
      {R"(<svg><rect a="1" b="2" a="3"/></svg>)", R"(error: parse svg: attribute "a" appears twice on <rect>)"},
      {nested(257, ""), "error: parse svg: elements nested more than 256 deep"},
      {nested(256, "<path d='M0 0H1V1Z'/>"), "error: parse svg: elements nested more than 256 deep"},
      {nested(20000, "<path d='M0 0H1V1Z'/>"), "error: parse svg: elements nested more than 256 deep"},
      {"", "error: no <svg> element found"},
      {"<!-- nothing -->", "error: no <svg> element found"},
      {"<html><svg/></html>", "error: no <svg> element found"},
  };
  for (const Case& c : cases) {
    const std::string got = parsed(c.markup);
    // substr copes with an outcome shorter than the prefix by returning what there is, and the
    // comparison then fails normally. The markup is cut to 60 characters because one case is 20000
    // elements deep.
    EXPECT_EQ(got.substr(0, c.want.size()), c.want) << c.markup.substr(0, 60) << " -> " << got;
  }
}

// A declaration, a doctype, comments and white space may surround the root. Names match by local
// part and without regard to case, so both SVG and s:svg are read. The nested case sits exactly on
// the depth limit, one level short of the refused case in the test above.
TEST(ParseDetailed, AcceptsWellFormedSurroundings) {
  struct Case {
    std::string markup, want;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<!-- icon -->\n<svg viewBox=\"0 0 4 4\"><path d=\"M0 0H1V1Z\"/></svg>\n",
       "Path d=M0 0H1V1Z"},
      {R"(<SVG><path d="M0 0H1V1Z"/></SVG>)", "Path d=M0 0H1V1Z"},
      {R"(<s:svg xmlns:s="http://www.w3.org/2000/svg"><s:rect id="r" width="2" height="1"/></s:svg>)",
       "r d=M0,0 h2 v1 h-2 Z"},
      // Entities stay as the XML reader reads them: an unknown one is kept as text.
      {R"(<svg><path id="a&amp;b&foo;" d="M0 0H1V1Z"/></svg>)", "a&b&foo; d=M0 0H1V1Z"},
      {nested(255, "<path d='M0 0H1V1Z'/>"), "Path d=M0 0H1V1Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.markup), c.want) << c.markup.substr(0, 60);
}

// A view box needs exactly four numbers, parted by spaces or commas; with three or five the box
// becomes 0, 0, width, height. Width and height fall back to 100 separately, so width="7" alone
// gives 7 by 100. "48px" reads as 48, "2em" and "x" do not read and give 100, and "100%" reads as
// the plain number 1, because there is no outer size to measure it against.
TEST(ParseDetailed, ViewBox) {
  struct Case {
    std::string attrs;
    std::array<double, 4> want;
  } cases[] = {
      {R"(viewBox="-5 10,20  30")", {-5, 10, 20, 30}},
      {"", {0, 0, 100, 100}},
      {R"(width="100%")", {0, 0, 1, 100}},
      {R"(width="48px" height="24")", {0, 0, 48, 24}},
      {R"(width="2em" height="x")", {0, 0, 100, 100}},
      // The XML reader turns a literal tab into a space; a character reference keeps it.
      {R"(viewBox="0&#9;0 20 30" width="7" height="8")", {0, 0, 7, 8}},
      {"viewBox=\"0\t0 20 30\"", {0, 0, 20, 30}},
      {R"(viewBox="0 0 20" width="7" height="8")", {0, 0, 7, 8}},
      {R"(viewBox="0 0 20 30 40" width="7")", {0, 0, 7, 100}},
  };
  for (const Case& c : cases) {
    // Calls the reader directly, because the view box is needed as numbers and summary() does not
    // print it.
    auto r = ParseDetailed("<svg " + c.attrs + "><path d='M0 0H1V1Z'/></svg>");
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->ViewBox, c.want) << c.attrs;
    // Must be an ASSERT: the next line indexes the first node.
    ASSERT_EQ(r->Nodes.size(), 1u);
    EXPECT_EQ(r->Nodes[0].ViewBox, c.want) << c.attrs;
  }
}

// With width 10 and rx 2, the outline starts at x = 2 and the straight runs are 10 - 2 * 2 = 6;
// the missing ry copies rx. An rx of 20 is cut to half the side, 5, which leaves runs of 0. The
// circle starts at cx - r = 0 and is drawn as two half arcs, 10 to the right and 10 back. A
// polyline drops an odd last number, and coordinates in points keep their spelling, as 8.50 shows.
TEST(ParseDetailed, ShapesAsPathData) {
  // In the pair of rects, height="3pt" is no readable length and counts as 0, so the first rect
  // vanishes and just the second is drawn. Among the shapes that draw nothing, the ellipse shows
  // that a missing ry is 0 and not a copy of rx, unlike on a rect. The line has geometry but no
  // stroke, and its fill is none, so it is dropped for want of paint.
  struct Case {
    std::string body, want;
  } cases[] = {
      {R"(<rect x="1" y="2" width="10" height="5"/>)", "Rect d=M1,2 h10 v5 h-10 Z"},
      {R"(<rect width="10" height="10" rx="2"/>)",
       "Rect d=M2,0 h6 a2,2 0 0 1 2,2 v6 a2,2 0 0 1 -2,2 h-6 a2,2 0 0 1 -2,-2 v-6 a2,2 0 0 1 2,-2 Z"},
      {R"(<rect width="10" height="10" ry="2"/>)",
       "Rect d=M2,0 h6 a2,2 0 0 1 2,2 v6 a2,2 0 0 1 -2,2 h-6 a2,2 0 0 1 -2,-2 v-6 a2,2 0 0 1 2,-2 Z"},
      {R"(<rect width="10" height="10" rx="20"/>)",
       "Rect d=M5,0 h0 a5,5 0 0 1 5,5 v0 a5,5 0 0 1 -5,5 h-0 a5,5 0 0 1 -5,-5 v-0 a5,5 0 0 1 5,-5 Z"},
      {R"(<rect width="10" height="4" rx="1" ry="0"/>)", "Rect d=M0,0 h10 v4 h-10 Z"},
      {R"(<rect width="1e-5" height="2e6"/>)", "Rect d=M0,0 h1e-05 v2e+06 h-1e-05 Z"},
      {R"(<circle cx="5" cy="5" r="5"/>)", "Circle d=M0,5 a5,5 0 1,0 10,0 a5,5 0 1,0 -10,0 Z"},
      {R"(<ellipse cx="5" cy="4" rx="5" ry="2"/>)", "Ellipse d=M0,4 a5,2 0 1,0 10,0 a5,2 0 1,0 -10,0 Z"},
      {R"(<polyline points="0,0 4,4 8 0 9"/>)", "Polyline d=M0,0 L4,4 L8,0"},
      {R"(<polygon points=" 0,0,4,4  8.50,0 "/>)", "Polygon d=M0,0 L4,4 L8.50,0 Z"},
      {R"(<path d=" M0 0 L 3 3 "/>)", "Path d=M0 0 L 3 3"},
      {R"(<line x1="0" y1="1" x2="8" y2="9" stroke="red" stroke-width="2"/>)",
       "Line d=M0,1 L8,9 fill=none stroke=red/2"},
      {R"(<path id="Body" d="M0 0H1V1Z"/>)", "Body d=M0 0H1V1Z"},
      {R"(<rect x="1px" y="bad" width="2" height="3pt"/><rect width="2" height="2" x="-1.5"/>)",
       "Rect d=M-1.5,0 h2 v2 h-2 Z"},
      // Nothing drawn, nothing counted.
      {R"(<rect width="10" height="0"/><rect width="-1" height="5"/><circle r="0"/><ellipse rx="1"/>)"
       R"(<polygon points="1,1"/><polyline points="1 2 3"/><path/><path d="  "/><line x2="5"/>)",
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(inSVG(c.body), c.want) << c.body;
}

// x, width, cx and rx are measured against 10, y, height, cy and ry against 70, and the r of a
// circle against 50. In the second rect, rx="10%" gives 1, and ry copies that 1 instead of taking
// 10% of the height, so the vertical run is 35 - 2 = 33. In the third, ry is 7 and rx copies it,
// but is then cut to half the width, 2.5.
TEST(ParseDetailed, PercentGeometryIsOfTheViewBox) {
  // Width 10, height 70: the diagonal measure sqrt((10² + 70²) / 2) is 50.
  const std::string vb = R"(viewBox="0 0 10 70" width="20%")";
  // The width="20%" in vb must have no effect: a readable view box wins, and otherwise the drawing
  // would be 0.2 wide.
  struct Case {
    std::string body, want;
  } cases[] = {
      {R"(<rect width="100%" height="100%"/>)", "Rect d=M0,0 h10 v70 h-10 Z"},
      {R"(<rect x="10%" y="10%" width="50%" height="50%" rx="10%"/>)",
       "Rect d=M2,7 h3 a1,1 0 0 1 1,1 v33 a1,1 0 0 1 -1,1 h-3 a1,1 0 0 1 -1,-1 v-33 a1,1 0 0 1 1,-1 Z"},
      {R"(<rect width="50%" height="50%" ry="10%"/>)",
       "Rect d=M2.5,0 h0 a2.5,7 0 0 1 2.5,7 v21 a2.5,7 0 0 1 -2.5,7 h-0 a2.5,7 0 0 1 -2.5,-7 v-21 a2.5,7 0 0 1 2.5,-7 Z"},
      {R"(<circle cx="50%" cy="50%" r="10%"/>)", "Circle d=M0,35 a5,5 0 1,0 10,0 a5,5 0 1,0 -10,0 Z"},
      {R"(<ellipse cx="0" cy="0" rx="10%" ry="10%"/>)", "Ellipse d=M-1,0 a1,7 0 1,0 2,0 a1,7 0 1,0 -2,0 Z"},
      {R"(<line x1="0%" y1="0%" x2="100%" y2="100%" stroke="#000"/>)", "Line d=M0,0 L10,70 fill=none stroke=#000/1"},
      // Other numbers keep the plain reading: a percentage is a hundredth.
      {R"(<path d="M0 0H1V1Z" stroke="red" stroke-width="50%"/>)", "Path d=M0 0H1V1Z stroke=red/0.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(inSVG(c.body, vb), c.want) << c.body;
}

TEST(ParseDetailed, PaintAndInheritance) {
  // The class="i" case shows that a sheet inside the root can style the root itself, because the
  // rules are gathered before the root's declarations are read. The opacity="0" cases still expect
  // nodes: a shape is left out for lack of paint, not for being invisible.
  struct Case {
    std::string attrs, body, want;
  } cases[] = {
      // The root's presentation properties start the inheritance: the outline icon form.
      {R"(viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round")",
       R"(<path d="M1 1L5 5"/>)", "Path d=M1 1L5 5 fill=none stroke=#000000/2 cap=round join=round"},
      {R"~(color="#123456" opacity="0.5" fill-rule="evenodd" stroke="currentColor" transform="scale(2)" style="display:none; visibility: hidden")~",
       R"(<path d="M1 1L5 5"/>)", "Path d=M1 1L5 5 stroke=#123456/1 op=0.5 rule=evenodd"},
      {R"(class="i")", R"(<style>.i { fill: #f00 }</style><path d="M0 0H1V1Z"/>)", "Path d=M0 0H1V1Z fill=#f00"},
      // Colours stay as written; an opacity folds into # colours only.
      {"", R"(<path d="M0 0H1V1Z" fill="#0a0" fill-opacity="0.5"/>)", "Path d=M0 0H1V1Z fill=#00aa0080"},
      {"", R"(<path d="M0 0H1V1Z" fill="#00AA00" fill-opacity="0"/>)", "Path d=M0 0H1V1Z fill=#00AA0000"},
      {"", R"(<path d="M0 0H1V1Z" fill="red" fill-opacity="0.5"/>)", "Path d=M0 0H1V1Z fill=red"},
      {"", R"(<path d="M0 0H1V1Z" fill="#12345678" fill-opacity="0.5"/>)", "Path d=M0 0H1V1Z fill=#12345678"},
      {"", R"(<path d="M0 0H1V1Z" fill=" rgb(1, 2, 3) "/>)", "Path d=M0 0H1V1Z fill=rgb(1, 2, 3)"},
      {"", R"(<path d="M0 0H1V1Z" fill="TRANSPARENT" stroke="#abc" stroke-opacity=".2"/>)",
       "Path d=M0 0H1V1Z fill=none stroke=#aabbcc33/1"},
      {"", R"(<g color="#00f"><path d="M0 0H1V1Z" fill="CurrentColor" fill-opacity=".5"/></g>)",
       "Path d=M0 0H1V1Z fill=#0000ff80"},
      {"", R"(<g fill="red"><path d="M0 0H1V1Z" fill="inherit"/></g><g fill="red"><path d="M0 0H1V1Z" style="fill:"/></g>)",
       "Path d=M0 0H1V1Z fill=red\nPath d=M0 0H1V1Z fill=red"},
      // Opacity compounds; transforms join outermost first.
      {"", R"~(<g opacity="0.5" transform="translate(1 2)"><g><path d="M0 0H1V1Z" opacity="50%" transform=" scale(2) "/></g></g>)~",
       "Path d=M0 0H1V1Z op=0.25 tf=translate(1 2) scale(2)"},
      {"", R"(<g opacity="0"><path d="M0 0H1V1Z"/></g><path d="M0 0H1V1Z" opacity="-1"/><path d="M0 0H1V1Z" opacity="3"/>)",
       "Path d=M0 0H1V1Z op=0\nPath d=M0 0H1V1Z op=0\nPath d=M0 0H1V1Z"},
      // Strokes need a paint and a width above 0.
      {"", R"(<path d="M0 0H1V1Z" stroke="red" stroke-width="0"/><path d="M0 0H1V1Z" stroke="none" stroke-width="3"/>)",
       "Path d=M0 0H1V1Z\nPath d=M0 0H1V1Z"},
      {"", R"(<g stroke="red" stroke-width="4"><path d="M0 0H1V1Z" fill="none" stroke-width="inherit"/></g>)",
       "Path d=M0 0H1V1Z fill=none stroke=red/4"},
      {"", R"(<path d="M0 0H1V1Z" fill="none"/><path d="M0 0H1V1Z" fill="none" stroke="red" stroke-width="-1"/>)", ""},
      {"", R"(<g stroke-linecap="round" fill-rule="evenodd"><path d="M0 0H1V1Z" stroke-linecap="inherit"/></g>)",
       "Path d=M0 0H1V1Z rule=evenodd cap=inherit"},
      // Hidden content is skipped whole and not counted.
      {"", R"(<g display="none"><path d="M0 0H1V1Z"/><text/></g><g style="visibility:Hidden"><path visibility="visible" d="M0 0H1V1Z"/></g><path d="M0 0H2V2Z" display="NONE"/>)",
       ""},
  };
  for (const Case& c : cases) {
    // The default view box is filled in here because passing an empty attrs would override the
    // default argument of inSVG().
    EXPECT_EQ(inSVG(c.body, c.attrs.empty() ? R"(viewBox="0 0 10 10")" : c.attrs), c.want) << c.body;
  }
}

// The accepted spellings of a reference, bare, in single quotes, or in double quotes with spaces,
// lead to the same record. A fallback colour is ignored when the gradient exists and used when it
// does not. Without a fallback, or with an empty id, the fill is "none".
TEST(ParseDetailed, PaintReferences) {
  const std::string defs =
      R"(<defs><linearGradient id="g"><stop offset="0" stop-color="#fff"/></linearGradient></defs>)";
  // The keys are in alphabetical order, which is not the order in which gradient() sets them. The
  // rotation is -90 because the gradient gives no coordinates and so runs from left to right.
  const std::string record = R"({"colors":[{"color":"#fff","position":0}],"gradientType":"linear","rotation":-90,"type":"gradient"})";
  struct Case {
    std::string fill, want;
  } cases[] = {
      {"url(#g)", record},
      {"url('#g')", record},
      {"url( &quot;#g&quot; ) #00f", record},
      {"url(#missing)", "none"},
      {"url(#missing) #00f", "#00f"},
      {"url()", "none"},
      {"url(#)", "none"},
      {"url(#missing) red", "red"},
  };
  for (const Case& c : cases) {
    // The red stroke keeps the node in the drawing when the fill comes out as "none". Without it
    // the path would have no paint, would be dropped, and the size check below would fail.
    auto r = ParseDetailed(R"(<svg>)" + defs + R"(<path d="M0 0H1V1Z" stroke="red" fill=")" + c.fill + R"("/></svg>)");
    ASSERT_TRUE(r) << r.error().Text();
    ASSERT_EQ(r->Nodes.size(), 1u) << c.fill;
    EXPECT_EQ(paintText(r->Nodes[0].Fill), c.want) << c.fill;
  }
}

// Draws one path with the given fill and returns its paint as text. The sheet is there for the
// stop with class s in the first gradient case; more adds attributes to the path, such as a fill
// opacity.
std::string gradientOf(const std::string& defs, const std::string& fill = "url(#g)", const std::string& more = "") {
  auto r = ParseDetailed("<svg><style>.s { stop-color: #0f0 }</style>" + defs + "<path d=\"M0 0H1V1Z\" fill=\"" +
                         fill + "\" " + more + "/></svg>");
  if (!r) return "error: " + r.error().Text();
  // Reached when the fill resolves to "none", since this path has no stroke unless more supplies
  // one.
  if (r->Nodes.empty()) return "no node";
  return paintText(r->Nodes[0].Fill);
}

// Links c0 to c1 and so on up to the last element, the only one with a stop, so reaching that stop
// from c0 takes exactly hops steps. The last is radial and the others linear, which shows in the
// record where the search ended.
std::string chain(int hops) {
  std::string out;
  for (int i = 0; i < hops; ++i) out += fmt::format(R"(<linearGradient id="c{}" xlink:href="#c{}"/>)", i, i + 1);
  return out + fmt::format(R"(<radialGradient id="c{}"><stop offset="1" stop-color="red"/></radialGradient>)", hops);
}

// Offsets are read as numbers and held to [0, 1]: "10%" is 0.1, 1.5 becomes 1, -1 becomes 0, and
// the unreadable x counts as 0. A stop without a colour is black. The rotation is 0 for a gradient
// running straight down and 90 for one running right to left. From (0, 0) to (3, 1) it is
// atan2(-3, 1), about -71.565 degrees, which rounds to -71.57.
TEST(ParseDetailed, Gradients) {
  // chain(8) needs exactly the eight hops allowed and finds the radial stop. chain(9) stops at c8,
  // still linear and without stops, so the colours are empty and the rotation is the default -90.
  // A gradient that refers to itself ends through the same limit, and one that refers to a missing
  // id ends at once. These empty gradients still count as a paint, not as "none".
  struct Case {
    std::string defs, fill, more, want;
  } cases[] = {
      {R"(<linearGradient id="g" x2="0" y2="1"><stop offset="10%" stop-color="#fff" stop-opacity=".5"/><stop offset="1.5" style="stop-color: red"/><stop offset="x" class="s"/><stop offset="-1"/></linearGradient>)",
       "url(#g)", "",
       R"({"colors":[{"color":"#ffffff80","position":0.1},{"color":"red","position":1},{"color":"#0f0","position":0},{"color":"#000000","position":0}],"gradientType":"linear","rotation":0,"type":"gradient"})"},
      // The fill opacity multiplies into every stop.
      {R"(<linearGradient id="g" x1="100%" x2="0%"><stop stop-color="#000" stop-opacity="0.5"/><stop stop-color="currentColor"/></linearGradient>)",
       "url(#g)", R"(fill-opacity="0.5")",
       R"({"colors":[{"color":"#00000040","position":0},{"color":"currentColor","position":0}],"gradientType":"linear","rotation":90,"type":"gradient"})"},
      {R"(<linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop/></linearGradient>)", "url(#g)", "",
       R"({"colors":[{"color":"#000000","position":0}],"gradientType":"linear","rotation":-45,"type":"gradient"})"},
      {R"(<linearGradient id="g" x2="3" y2="1"><stop/></linearGradient>)", "url(#g)", "",
       R"({"colors":[{"color":"#000000","position":0}],"gradientType":"linear","rotation":-71.57,"type":"gradient"})"},
      {R"(<RadialGradient id="g" cx="0.2"><stop stop-color="#abc"/></RadialGradient>)", "url(#g)", "",
       R"({"colors":[{"color":"#abc","position":0}],"gradientType":"radial","type":"gradient"})"},
      // Stops borrowed by reference; the kind and the coordinates are the lender's.
      {R"(<radialGradient id="g" href="#h"/><linearGradient id="h" x2="0" y2="1"><stop stop-color="red"/></linearGradient>)",
       "url(#g)", "",
       R"({"colors":[{"color":"red","position":0}],"gradientType":"linear","rotation":0,"type":"gradient"})"},
      {R"(<linearGradient id="g" href="#nowhere"/>)", "url(#g)", "",
       R"({"colors":[],"gradientType":"linear","rotation":-90,"type":"gradient"})"},
      {R"(<linearGradient id="g" href="#g"/>)", "url(#g)", "",
       R"({"colors":[],"gradientType":"linear","rotation":-90,"type":"gradient"})"},
      {chain(8), "url(#c0)", "", R"({"colors":[{"color":"red","position":1}],"gradientType":"radial","type":"gradient"})"},
      {chain(9), "url(#c0)", "", R"({"colors":[],"gradientType":"linear","rotation":-90,"type":"gradient"})"},
      // A later gradient of the same id replaces an earlier one, wherever either stands.
      {R"(<linearGradient id="g"><stop stop-color="red"/></linearGradient><text><radialGradient id="g"><stop stop-color="blue"/></radialGradient></text>)",
       "url(#g)", "", R"({"colors":[{"color":"blue","position":0}],"gradientType":"radial","type":"gradient"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(gradientOf(c.defs, c.fill, c.more), c.want) << c.defs;
}

// SameAs asks whether two values are one and the same record, while == compares their contents.
// The three uses of one gradient must be equal and yet separate, both between fill and stroke of
// one shape and between shapes. Caching the record by id in the reader would break this test.
TEST(ParseDetailed, EveryUseOfAGradientGetsItsOwnRecord) {
  auto r = ParseDetailed(R"~(<svg><linearGradient id="g"><stop/></linearGradient>
    <path d="M0 0H1V1Z" fill="url(#g)" stroke="url(#g)"/><path d="M0 0H1V1Z" fill="url(#g)"/></svg>)~");
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_EQ(r->Nodes.size(), 2u);
  // Checked before the stroke is dereferenced below.
  ASSERT_TRUE(r->Nodes[0].Stroke);
  EXPECT_FALSE(r->Nodes[0].Fill.SameAs(*r->Nodes[0].Stroke));
  EXPECT_FALSE(r->Nodes[0].Fill.SameAs(r->Nodes[1].Fill));
  EXPECT_EQ(r->Nodes[0].Fill, r->Nodes[1].Fill);
}

// A rule beats a presentation attribute: width 40 replaces the 10 on the rect. The style attribute
// beats the rule, giving 12, while the height of 5 still comes from the rule. An !important rule
// beats a plain style attribute and even a matching id rule, but loses to a style attribute that
// is !important as well.
TEST(ParseDetailed, StyleSheets) {
  // Sheets inside a g or a text are found because the first pass visits the whole tree, though the
  // text element itself is still counted as skipped. An unclosed comment swallows the rest of its
  // sheet, so only the red rule before it remains. The last case names a group through a rule,
  // which works because the id is read from the merged declarations.
  struct Case {
    std::string body, want;
  } cases[] = {
      {R"(<style><![CDATA[ .a > b, .q { fill: #123 } ]]></style><path class="q" d="M0 0H1V1Z"/>)",
       "Path d=M0 0H1V1Z fill=#123"},
      // Rules give geometry too; the style attribute still wins.
      {R"(<style>rect { width: 40; height: 5 }</style><rect width="10" height="10"/><rect width="10" height="10" style="width: 12"/>)",
       "Rect d=M0,0 h40 v5 h-40 Z\nRect d=M0,0 h12 v5 h-12 Z"},
      {R"(<style>#p { fill: red } .q { fill: blue !important }</style><path id="p" class="q" d="M0 0H1V1Z" style="fill: green"/>)",
       "p d=M0 0H1V1Z fill=blue"},
      {R"(<style>.q { fill: blue !important }</style><path class="q" d="M0 0H1V1Z" style="fill: green !important"/>)",
       "Path d=M0 0H1V1Z fill=green"},
      // Sheets anywhere, numbered on from one to the next: the later equal rule wins.
      {R"(<g><style>.q { fill: red }</style></g><text><style>.q { fill: blue }</style></text><path class="q" d="M0 0H1V1Z"/>)",
       "Path d=M0 0H1V1Z fill=blue\nskipped text=1"},
      {R"(<style>.q { fill: red } /* never closed .q { fill: blue }</style><path class="q" d="M0 0H1V1Z"/>)",
       "Path d=M0 0H1V1Z fill=red"},
      // Rules may hide elements and name groups.
      {R"(<style>.h { display: none } g { id: G }</style><g><path class="h" d="M0 0H1V1Z"/><path d="M0 0H2V2Z"/></g>)",
       "Path d=M0 0H2V2Z in=G:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(inSVG(c.body), c.want) << c.body;
}

// In the second case outer takes key 1 on entry and inner takes 2, with the unnamed g, the a and
// the switch between them leaving no trace. The spaces around " inner " are gone from its name.
// The last path stands after inner has closed and so lists only outer. An a with an id is no
// group, and neither is a g whose id is empty.
TEST(ParseDetailed, GroupsAndSkippedElements) {
  // text and Text are counted under one lower-case name, giving 2. The tspan and the path in the
  // nested svg are missing from the result because a skipped element is counted once and its
  // children are not visited. The last case holds the elements that are passed over without a
  // count, together with the shapes inside them.
  struct Case {
    std::string body, want;
  } cases[] = {
      {R"(<g id="icon"><path d="M0 0H1V1Z"/><path id="b" d="M0 0H2V2Z"/></g><g id="icon"><path d="M0 0H3V3Z"/></g>)",
       "Path d=M0 0H1V1Z in=icon:1\nb d=M0 0H2V2Z in=icon:1\nPath d=M0 0H3V3Z in=icon:2"},
      {R"(<g id="outer"><g><a><switch><g id=" inner "><path d="M0 0H1V1Z"/></g></switch></a></g><path d="M0 0H2V2Z"/></g>)",
       "Path d=M0 0H1V1Z in=outer:1,inner:2\nPath d=M0 0H2V2Z in=outer:1"},
      {R"(<a id="link"><path d="M0 0H1V1Z"/></a><g id=""><path d="M0 0H2V2Z"/></g>)",
       "Path d=M0 0H1V1Z\nPath d=M0 0H2V2Z"},
      // A named group without shapes still takes its number.
      {R"(<g id="empty"/><g id="full"><path d="M0 0H1V1Z"/></g>)", "Path d=M0 0H1V1Z in=full:2"},
      {R"(<text>a<tspan>b</tspan></text><image href="x.png"/><image/><use href="#a"/><Text/><svg><path d="M0 0H1V1Z"/></svg><foreignObject/>)",
       "skipped foreignobject=1 image=2 svg=1 text=2 use=1"},
      {R"(<defs><path id="a" d="M0 0H1V1Z"/></defs><symbol><path d="M0 0H1V1Z"/></symbol><clipPath><rect width="1" height="1"/></clipPath>)"
       R"(<mask/><filter/><pattern/><metadata/><title/><desc/><stop/><linearGradient/><radialGradient/>)",
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(inSVG(c.body), c.want) << c.body;
}

}  // namespace
}  // namespace vantle::svgx
