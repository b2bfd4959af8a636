/*
 * Checks the SVG written for shadow effects by passing small JSON nodes with fixed boxes through
 * writeSVG and comparing the resulting definitions and body text. A drop shadow shows up as a
 * filter on a group around the shape, an inner shadow as an extra copy of the shape painted after
 * it. The number in a filter id starts again at 1 with each writeSVG call, and the body must refer
 * to the same id that the definition declares.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execute/svgout/svg_testing.h"
#include "execute/svgout/svg_writer.h"

namespace vantle::execute {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::writeSVG;

// The disabled shadow and the blur effect are passed over, so the third entry is the one drawn and
// the fourth is dropped. Its blur of 8 is halved to a deviation of 4, and its spread of 6 leaves
// no trace in the filter.
TEST(SvgShadows, OneFilterForTheFirstDropShadow) {
  auto out = writeSVG(R"({"id": "r", "type": "rectangle", "fill": "#fff", "effect": [
      {"type": "shadow", "enabled": false, "offset": {"x": 50, "y": 50}},
      {"type": "blur", "radius": 4},
      {"type": "shadow", "offset": {"x": 2, "y": 4}, "blur": 8, "spread": 6, "color": "#123"},
      {"type": "shadow", "offset": {"x": 9, "y": 9}, "blur": 1}]})",
                      {{"r", {0, 0, 100, 50}}});
  EXPECT_THAT(out.defs, ElementsAre("<filter id=\"shadow1\" x=\"-50%\" y=\"-50%\" width=\"200%\" "
                                    "height=\"200%\"><feDropShadow dx=\"2\" dy=\"4\" stdDeviation=\"4\" "
                                    "flood-color=\"#123\"/></filter>"));
  EXPECT_EQ(out.body,
            "  <g filter=\"url(#shadow1)\">\n"
            "    <rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"#fff\"/>\n"
            "  </g>\n");

  // Missing offsets and blur count 0; no colour is the default shade.
  auto bare = writeSVG(R"({"id": "r", "type": "rectangle", "effect": {"type": "shadow", "offset": "2 4"}})",
                       {{"r", {0, 0, 10, 10}}});
  // A single effect object works like a list of one. The offset here is a string, so it has no x
  // or y to read and both become 0.
  EXPECT_THAT(bare.defs, ElementsAre(HasSubstr("<feDropShadow dx=\"0\" dy=\"0\" stdDeviation=\"0\" "
                                               "flood-color=\"rgba(0,0,0,0.25)\"/>")));
}

TEST(SvgShadows, InnerShadowIsAFilteredCopyOfTheShape) {
  // The table "1 0" inverts the alpha: opaque pixels become clear and clear ones opaque, so the
  // "hole" covers everything outside the shape.
  const std::string filterHead =
      "<filter id=\"inner1\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\">"
      "<feComponentTransfer in=\"SourceAlpha\" result=\"hole\"><feFuncA type=\"table\" "
      "tableValues=\"1 0\"/></feComponentTransfer>";
  // The blur of 4 is halved here too. The first composite gives the blurred hole the shadow's
  // colour, and the second cuts away whatever falls outside the shape.
  const std::string filterTail =
      "<feOffset in=\"hole\" dx=\"0\" dy=\"2\"/><feGaussianBlur stdDeviation=\"2\" "
      "result=\"shade\"/><feFlood flood-color=\"rgba(0,0,0,0.25)\"/><feComposite in2=\"shade\" "
      "operator=\"in\"/><feComposite in2=\"SourceAlpha\" operator=\"in\"/></filter>";
  struct row {
    std::string spread;
    std::string morphology;
  };
  // Each spread is pasted into the JSON as written, so "\"3\"" arrives as a string and counts as
  // 0. Only a number above 0 adds the step that grows the hole.
  for (const row& c : std::vector<row>{
           {"0", ""},
           {"-3", ""},
           {"\"3\"", ""},
           {"3", "<feMorphology in=\"hole\" operator=\"dilate\" radius=\"3\" result=\"hole\"/>"},
       }) {
    // No fill: the shadow is drawn all the same.
    auto out = writeSVG(R"({"id": "r", "type": "rectangle", "cornerRadius": 4, "effect":
        {"type": "shadow", "shadowType": "inner", "offset": {"x": 0, "y": 2}, "blur": 4, "spread": )" +
                            c.spread + "}}",
                        {{"r", {0, 0, 100, 50}}});
    EXPECT_THAT(out.defs, ElementsAre(filterHead + c.morphology + filterTail)) << c.spread;
    // The node has no fill, so the copy is the only shape written. Its black never shows, because
    // the filter reads just its alpha and paints with the flood colour, but it has to be opaque
    // for that alpha to exist.
    EXPECT_EQ(out.body,
              "  <rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" rx=\"4\" fill=\"#000\" "
              "filter=\"url(#inner1)\"/>\n")
        << c.spread;
  }
}

// Two inner shadows need two filters and two copies, stacked over the filled shape in the order of
// the effects. The copies repeat the geometry of the shape, corner radius or path included, so the
// shading follows its real outline.
TEST(SvgShadows, InnerShadowsFollowEllipsesAndCutShapes) {
  auto whole = writeSVG(R"({"id": "e", "type": "ellipse", "fill": "#eee", "effect": [
      {"type": "shadow", "shadowType": "inner", "color": "#f00"},
      {"type": "shadow", "shadowType": "inner", "color": "#00f"}]})",
                        {{"e", {0, 0, 40, 20}}});
  EXPECT_EQ(whole.body,
            "  <ellipse cx=\"20\" cy=\"10\" rx=\"20\" ry=\"10\" fill=\"#eee\"/>\n"
            "  <ellipse cx=\"20\" cy=\"10\" rx=\"20\" ry=\"10\" fill=\"#000\" filter=\"url(#inner1)\"/>\n"
            "  <ellipse cx=\"20\" cy=\"10\" rx=\"20\" ry=\"10\" fill=\"#000\" filter=\"url(#inner2)\"/>\n");
  // The count is asserted first because the next line indexes the second definition.
  ASSERT_EQ(whole.defs.size(), 2u);
  EXPECT_THAT(whole.defs[1], HasSubstr("<feFlood flood-color=\"#00f\"/>"));

  // A shape at the origin is written without a placement, its shadow copy with one.
  auto polygon = writeSVG(R"({"id": "p", "type": "polygon", "fill": "#eee",
      "effect": {"type": "shadow", "shadowType": "inner"}})",
                          {{"p", {0, 0, 100, 100}}});
  EXPECT_EQ(polygon.body,
            "  <path d=\"M50 0L100 100L0 100Z\" fill=\"#eee\"/>\n"
            "  <path transform=\"translate(0 0)\" d=\"M50 0L100 100L0 100Z\" fill=\"#000\" "
            "filter=\"url(#inner1)\"/>\n");
}

// The filter sits on the group, so the shadow is cast by the stroke as well as by any fill.
// Opacity goes on the same group and therefore fades shape and shadow together.
TEST(SvgShadows, DropShadowGroupHoldsTheStroke) {
  auto out = writeSVG(R"({"id": "r", "type": "rectangle", "stroke": "#000", "opacity": 0.5,
      "effect": {"type": "shadow"}})",
                      {{"r", {0, 0, 10, 10}}});
  // The stroke of width 1 is kept inside the 10 x 10 box: the rect is inset by half the width to
  // 0.5 and shrinks to 10 - 1 = 9, which puts the stroke's outer edge exactly on the box.
  EXPECT_EQ(out.body,
            "  <g opacity=\"0.5\" filter=\"url(#shadow1)\">\n"
            "    <rect x=\"0.5\" y=\"0.5\" width=\"9\" height=\"9\" fill=\"none\" stroke=\"#000\" "
            "stroke-width=\"1\"/>\n"
            "  </g>\n");
  // A shadow without a shadowType is a drop shadow only and must not also produce an inner filter
  // or copy.
  EXPECT_THAT(out.svg, Not(HasSubstr("inner")));
}

}  // namespace
}  // namespace vantle::execute
