/*
 * Compares whole documents, bodies and definition lists with exact text, so changes in attribute
 * order, indentation or number format show up here. Nodes are given as JSON with a table of boxes
 * in canvas coordinates, and writeSVG returns what the writer collected. Expected positions are
 * those coordinates minus the root's origin. The tests go from the document frame, grouping and
 * clipping through fills and strokes to icons, shapes and booleans. Icons need a registered entry,
 * which a fixture sets up and removes again.
 */
#include "execute/svgout/svg_writer.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execute/shapes/boolean.h"
#include "execute/svgout/svg_testing.h"
#include "icons/lookup_testing.h"

namespace vantle::execute {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::kFontFamilyAttr;
using testing::parsed;
using testing::svgDoc;
using testing::writeSVG;

// The start of an expected document. The size is repeated in the view box, so one unit of the
// drawing is one unit of the picture, and the font family constant also closes the tag.
std::string head(std::string_view w, std::string_view h) {
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" viewBox=\"0 0 {} {}\"{}",
      w, h, w, h, kFontFamilyAttr);
}

// The child has a box and the frame a shadow, yet neither leaves a trace: the missing box of the
// root ends the drawing before effects and children are looked at.
TEST(SvgDocument, NodeWithoutABoxIsAnEmptyDocument) {
  auto out = writeSVG(R"({"id": "a", "type": "frame", "fill": "#fff", "effect": {"type": "shadow"},
                          "children": [{"id": "k", "type": "rectangle", "fill": "#000"}]})",
                      {{"k", {0, 0, 10, 10}}});
  EXPECT_EQ(out.svg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\" viewBox=\"0 0 0 0\" "
            "font-family=\"&quot;Inter&quot;, system-ui, -apple-system, &quot;Segoe UI&quot;, "
            "sans-serif\">\n</svg>\n");
  EXPECT_TRUE(out.defs.empty());
  EXPECT_TRUE(out.warnings.empty());
}

// The first five rows must not open a group: an opacity of 1 changes nothing, an opacity given as
// text is ignored, a flip must be a true boolean, and a disabled shadow does not count. When two
// reasons meet, they share one g element.
TEST(SvgDocument, GroupOnlyForOpacityTurnFlipOrDropShadow) {
  const layout::Boxes boxes = {{"r", {10, 20, 100, 50}}};
  // The box starts at (10, 20), but as the root it is drawn at the origin.
  const std::string rect = "<rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"#f00\"/>";
  struct row {
    std::string extra;  // members added to the rectangle
    std::string body;
  };
  for (const row& c : std::vector<row>{
           {"", "  " + rect + "\n"},
           {R"(, "opacity": 1)", "  " + rect + "\n"},
           {R"(, "opacity": "0.5")", "  " + rect + "\n"},
           {R"(, "rotation": 0, "flipX": "yes")", "  " + rect + "\n"},
           {R"(, "effect": {"type": "shadow", "shadowType": "inner", "enabled": false})",
            "  " + rect + "\n"},
           {R"(, "opacity": 0.5)", "  <g opacity=\"0.5\">\n    " + rect + "\n  </g>\n"},
           {R"(, "opacity": 0.5, "flipY": true)",
            "  <g opacity=\"0.5\" transform=\"translate(50 25) scale(1 -1) translate(-50 -25)\">\n    " +
                rect + "\n  </g>\n"},
       }) {
    auto out = writeSVG(R"({"id": "r", "type": "rectangle", "fill": "#f00")" + c.extra + "}", boxes);
    EXPECT_EQ(out.body, c.body) << c.extra;
  }
}

// The centre of the box is (350, 425) and the turned size 50 × 100, so the origin is (325, 375).
// That puts the unturned rect at (300 - 325, 400 - 375) = (-25, 25) and the pivot at (25, 50), the
// middle of the picture.
TEST(SvgDocument, TurnedNodeIsCentredInItsTurnedBox) {
  auto out = writeSVG(R"({"id": "r", "type": "rectangle", "rotation": 90, "fill": "#f00"})",
                      {{"r", {300, 400, 100, 50}}});
  EXPECT_EQ(out.svg, head("50", "100") +
                         "  <g transform=\"rotate(90 25 50)\">\n"
                         "    <rect x=\"-25\" y=\"25\" width=\"100\" height=\"50\" fill=\"#f00\"/>\n"
                         "  </g>\n"
                         "</svg>\n");
}

// The hidden, disabled and note nodes have boxes, so it is their own members that keep them out;
// "nobox" is dropped for lack of one, and the string for not being an object.
TEST(SvgDocument, ChildrenAtTheirPlacesHiddenAndOverlayNodesLeftOut) {
  auto out = writeSVG(R"({"id": "f", "type": "frame", "children": [
      {"id": "a", "type": "rectangle", "fill": "#111"},
      {"id": "h", "type": "rectangle", "fill": "#222", "visible": false},
      {"id": "d", "type": "frame", "fill": "#333", "enabled": false},
      {"id": "n", "type": "note", "fill": "#444"},
      {"id": "nobox", "type": "rectangle", "fill": "#555"},
      "not a node",
      {"id": "g", "type": "group", "opacity": 0.25, "children": [
        {"id": "b", "type": "rectangle", "fill": "#666"}]}]})",
                      {{"f", {100, 100, 300, 200}},
                       {"a", {110, 120, 10, 10}},
                       {"h", {100, 100, 10, 10}},
                       {"d", {100, 100, 10, 10}},
                       {"n", {100, 100, 10, 10}},
                       {"g", {200, 150, 50, 50}},
                       {"b", {210, 160, 5, 5}}});
  // Nesting adds no offset: "b" lies at 210 - 100 = 110 and 160 - 100 = 60, counted from the root
  // and not from its group. The frame and the group have no fill and so write no rect.
  EXPECT_EQ(out.body,
            "  <rect x=\"10\" y=\"20\" width=\"10\" height=\"10\" fill=\"#111\"/>\n"
            "  <g opacity=\"0.25\">\n"
            "    <rect x=\"110\" y=\"60\" width=\"5\" height=\"5\" fill=\"#666\"/>\n"
            "  </g>\n");
}

// The child reaches 50 beyond the right and bottom edges of the frame. The stroke follows the
// closed clip group, so it is painted over the child and is not clipped itself.
TEST(SvgDocument, ClippingFrameClipsItsChildrenUnderItsStroke) {
  auto out = writeSVG(R"({"id": "f", "type": "frame", "clip": true, "cornerRadius": 12,
      "fill": "#fff", "stroke": "#000", "strokeWidth": 2,
      "children": [{"id": "c", "type": "rectangle", "fill": "#f00"}]})",
                      {{"f", {0, 0, 200, 100}}, {"c", {150, 50, 100, 100}}});
  EXPECT_THAT(out.defs,
              ElementsAre("<clipPath id=\"clip1\"><rect x=\"0\" y=\"0\" width=\"200\" "
                          "height=\"100\"/></clipPath>"));
  // A stroke of 2 is inset by 1 on each side, which leaves 198 × 98 of the 200 × 100 box.
  EXPECT_EQ(out.body,
            "  <rect x=\"0\" y=\"0\" width=\"200\" height=\"100\" rx=\"12\" fill=\"#fff\"/>\n"
            "  <g clip-path=\"url(#clip1)\">\n"
            "    <rect x=\"150\" y=\"50\" width=\"100\" height=\"100\" fill=\"#f00\"/>\n"
            "  </g>\n"
            "  <rect x=\"1\" y=\"1\" width=\"198\" height=\"98\" rx=\"12\" fill=\"none\" "
            "stroke=\"#000\" stroke-width=\"2\"/>\n");
  EXPECT_THAT(out.svg, HasSubstr("  <defs>\n    <clipPath id=\"clip1\">"));

  // Without children, or without "clip" true, there is nothing to clip.
  for (std::string_view node : {
           R"({"id": "f", "type": "frame", "clip": true, "children": []})",
           R"({"id": "f", "type": "frame", "clip": "true", "children": [{"id": "c", "type": "rectangle"}]})",
       }) {
    // An empty list would leave a clip group with nothing in it, and "true" as a string is not a
    // boolean.
    auto plain = writeSVG(node, {{"f", {0, 0, 200, 100}}, {"c", {0, 0, 1, 1}}});
    EXPECT_TRUE(plain.defs.empty()) << node;
    EXPECT_THAT(plain.body, Not(HasSubstr("clip-path"))) << node;
  }
}

// On a 100 × 50 box the limit is 25, which is what a radius of 100 becomes. Of a list just the
// first entry is used, and a radius of 0 writes no attribute at all.
TEST(SvgDocument, CornerRadiusIsTheFirstHeldToHalfTheShorterSide) {
  for (auto [radius, rx] : std::vector<std::pair<std::string, std::string>>{
           {"8", " rx=\"8\""}, {"[6, 20, 20, 20]", " rx=\"6\""}, {"100", " rx=\"25\""},
           {"0", ""}, {"[0, 0]", ""}}) {
    auto out = writeSVG(R"({"id": "r", "type": "rectangle", "fill": "#000", "cornerRadius": )" +
                            radius + "}",
                        {{"r", {0, 0, 100, 50}}});
    EXPECT_EQ(out.body, "  <rect x=\"0\" y=\"0\" width=\"100\" height=\"50\"" + rx +
                            " fill=\"#000\"/>\n")
        << radius;
  }
}

TEST(SvgDocument, BoxStrokeLiesInsideOrBecomesBands) {
  struct row {
    std::string width;
    std::string body;
  };
  // A list is read as top, right, bottom, left, so the bottom band of 3 starts at 50 - 3 = 47. The
  // right band of 4 starts at 100 - 4 = 96. In the row of 200 the inset is half the width, 100,
  // while the inner size stops at 0.
  for (const row& c : std::vector<row>{
           {"2",
            "  <rect x=\"1\" y=\"1\" width=\"98\" height=\"48\" fill=\"none\" stroke=\"#00f\" "
            "stroke-width=\"2\"/>\n"},
           {"[1, 0, 3, 0]",
            "  <rect x=\"0\" y=\"0\" width=\"100\" height=\"1\" fill=\"#00f\"/>\n"
            "  <rect x=\"0\" y=\"47\" width=\"100\" height=\"3\" fill=\"#00f\"/>\n"},
           {R"({"right": 4, "left": 5})",
            "  <rect x=\"96\" y=\"0\" width=\"4\" height=\"50\" fill=\"#00f\"/>\n"
            "  <rect x=\"0\" y=\"0\" width=\"5\" height=\"50\" fill=\"#00f\"/>\n"},
           {"200",  // wider than the box: nothing is left of the inner size
            "  <rect x=\"100\" y=\"100\" width=\"0\" height=\"0\" fill=\"none\" stroke=\"#00f\" "
            "stroke-width=\"200\"/>\n"},
           {"0", ""},
       }) {
    auto out = writeSVG(R"({"id": "r", "type": "rectangle", "stroke": "#00f", "strokeWidth": )" +
                            c.width + "}",
                        {{"r", {0, 0, 100, 50}}});
    EXPECT_EQ(out.body, c.body) << c.width;
  }
}

// The numbers show the order of the work: the filter is made for the group, then the fill, then
// the clip before the children. One counter for all prefixes makes the last one "clip3" and not
// "clip1".
TEST(SvgDocument, IdsRunAcrossPrefixesInDrawingOrder) {
  auto out = writeSVG(R"({"id": "f", "type": "frame", "clip": true,
      "effect": {"type": "shadow", "offset": {"x": 0, "y": 2}, "blur": 4},
      "fill": {"type": "gradient", "colors": [{"color": "#000"}, {"color": "#fff"}]},
      "children": [{"id": "c", "type": "rectangle", "fill": "#f00"}]})",
                      {{"f", {0, 0, 100, 100}}, {"c", {0, 0, 10, 10}}});
  svgDoc doc(out.svg);
  std::vector<std::string> ids;
  // Read from the parsed document, so this also checks that the definitions are written in the
  // order they were made.
  for (const pugi::xml_node& d : doc.doc.document_element().child("defs").children()) {
    ids.emplace_back(d.attribute("id").value());
  }
  EXPECT_THAT(ids, ElementsAre("shadow1", "grad2", "clip3"));
  EXPECT_THAT(out.body, HasSubstr("<g filter=\"url(#shadow1)\">"));
  EXPECT_THAT(out.body, HasSubstr("fill=\"url(#grad2)\""));
  EXPECT_THAT(out.body, HasSubstr("<g clip-path=\"url(#clip3)\">"));
}

TEST(SvgDocument, ImageFillIsAPatternOverTheBox) {
  auto out = writeSVG(R"({"id": "r", "type": "rectangle",
      "fill": {"type": "image", "url": "data:image/png;base64,AAAA", "mode": "contain"}})",
                      {{"r", {0, 0, 40, 30}}});
  // In bounding box units 1 × 1 is the whole shape, so the pattern needs no pixel size. The
  // "contain" mode becomes "meet", which shows the full image centred in the box.
  EXPECT_THAT(out.defs, ElementsAre("<pattern id=\"img1\" patternContentUnits=\"objectBoundingBox\" "
                                    "width=\"1\" height=\"1\"><image href=\"data:image/png;base64,"
                                    "AAAA\" width=\"1\" height=\"1\" preserveAspectRatio=\"xMidYMid "
                                    "meet\"/></pattern>"));
  EXPECT_EQ(out.body, "  <rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" fill=\"url(#img1)\"/>\n");
}

TEST(SvgDocument, PathIsANestedSvgOfItsViewBox) {
  struct row {
    std::string members;
    std::string viewBox;
    std::string path;
  };
  // Three entries or a string are no view box, so the box size 40 × 20 is used. In the second row
  // "x" counts as 0 and 12.345 is rounded to two decimals. The image fill of the first row ends up
  // as "none".
  for (const row& c : std::vector<row>{
           {R"("fill": {"type": "image", "url": "https://x.test/a.png"}, "viewBox": [0, 0, 24])",
            "0 0 40 20", "<path d=\"M0 0L10 10\" fill=\"none\" fill-rule=\"nonzero\"/>"},
           {R"("fill": "#0a0", "viewBox": [0, "x", 24, 12.345])", "0 0 24 12.35",
            "<path d=\"M0 0L10 10\" fill=\"#0a0\" fill-rule=\"nonzero\"/>"},
           {R"("fill": "#0a0", "viewBox": "0 0 1 1")", "0 0 40 20",
            "<path d=\"M0 0L10 10\" fill=\"#0a0\" fill-rule=\"nonzero\"/>"},
       }) {
    auto out = writeSVG(R"({"id": "p", "type": "path", "geometry": "M0 0L10 10", )" + c.members + "}",
                        {{"p", {10, 10, 40, 20}}});
    EXPECT_EQ(out.body, "  <svg x=\"0\" y=\"0\" width=\"40\" height=\"20\" viewBox=\"" + c.viewBox +
                            "\" preserveAspectRatio=\"none\" overflow=\"visible\">" + c.path +
                            "</svg>\n")
        << c.members;
  }
  // A gradient fill is defined in the document's defs.
  auto grad = writeSVG(R"({"id": "p", "type": "path", "fill": {"type": "gradient",
      "colors": [{"color": "#000"}]}})",
                       {{"p", {0, 0, 10, 10}}});
  ASSERT_EQ(grad.defs.size(), 1u);
  EXPECT_THAT(grad.defs[0], HasSubstr("id=\"grad1\""));
  // Without a geometry the path is still written, with empty data.
  EXPECT_THAT(grad.body, HasSubstr("<path d=\"\" fill=\"url(#grad1)\""));
}

// Registers one icon before each test and resets the registry after it, so the icon does not stay
// behind for other tests.
class SvgIcons : public ::testing::Test {
 protected:
  void SetUp() override { icons::testing::Register(star); }
  void TearDown() override { icons::testing::Reset(); }
  const icons::Icon star{.Library = "lucide", .Name = "star", .Variant = "default",
                         .Attrs = {{"viewBox", "0 0 24 24"}}, .Body = "<path d=\"M1 1\"/>"};
};

TEST_F(SvgIcons, IconIsDrawnInItsColourAtItsPlace) {
  auto out = writeSVG(R"({"id": "f", "type": "frame", "children": [
      {"id": "i", "type": "icon", "icon": "star", "fill": "#f00", "name": "Star"},
      {"id": "j", "type": "icon", "icon": "nope", "name": "Gone"}]})",
                      {{"f", {100, 100, 200, 200}}, {"i", {105, 110, 24, 24}}, {"j", {0, 0, 24, 24}}});
  // The place is relative to the frame: 105 - 100 = 5 and 110 - 100 = 10. This line builds its
  // expectation with the icon's own SVG method, so the next one pins part of the text literally.
  // The icon that was not found adds nothing to the body.
  EXPECT_EQ(out.body, "  " + star.SVG("#f00", "x=\"5\" y=\"10\"", 24, 24) + "\n");
  EXPECT_THAT(out.body, HasSubstr(" color=\"#f00\" style=\"color:#f00\" x=\"5\" y=\"10\">"));
  EXPECT_THAT(out.warnings, ElementsAre("icon not found: \"nope\" in lucide"));

  auto unnamed = writeSVG(R"({"id": "i", "type": "icon", "name": "Blank"})", {{"i", {0, 0, 24, 24}}});
  // A missing icon name and an unknown one give different warnings, and both leave the rest of the
  // drawing going.
  EXPECT_THAT(unnamed.warnings, ElementsAre("icon node \"Blank\" has no icon name"));
  EXPECT_EQ(unnamed.body, "");
}

// Unlike a box stroke, this one is not moved inwards: the radii stay 50 and 25, and half of the 3
// wide stroke lies outside. Without fill or stroke the element is still written, with "none".
TEST(SvgShapes, WholeEllipseIsStrokedOnItsOutline) {
  auto out = writeSVG(R"({"id": "e", "type": "ellipse", "fill": "#0f0", "stroke": "#000", "strokeWidth": 3})",
                      {{"e", {0, 0, 100, 50}}});
  EXPECT_EQ(out.body,
            "  <ellipse cx=\"50\" cy=\"25\" rx=\"50\" ry=\"25\" fill=\"#0f0\" stroke=\"#000\" "
            "stroke-width=\"3\"/>\n");
  auto bare = writeSVG(R"({"id": "e", "type": "ellipse"})", {{"e", {0, 0, 10, 10}}});
  EXPECT_EQ(bare.body, "  <ellipse cx=\"5\" cy=\"5\" rx=\"5\" ry=\"5\" fill=\"none\"/>\n");
}

TEST(SvgShapes, CutEllipsesAndPolygonsArePathsAtTheirPlace) {
  auto slice = writeSVG(R"({"id": "f", "type": "frame", "children": [
      {"id": "e", "type": "ellipse", "sweepAngle": 90, "fill": "#0f0", "stroke": "#000"}]})",
                        {{"f", {0, 0, 300, 300}}, {"e", {10, 20, 100, 100}}});
  // The slice runs from the right point (100, 50) to the bottom point (50, 100) around the centre
  // (50, 50), in the shape's own coordinates.
  EXPECT_THAT(slice.defs, ElementsAre("<clipPath id=\"clip1\"><path d=\"M50 50L100 50A50 50 0 0 1 50 "
                                      "100Z\"/></clipPath>"));
  // The stroke is 2 wide but clipped to the outline it is centred on, so 1 unit of it shows,
  // inside the shape.
  EXPECT_EQ(slice.body,
            "  <path transform=\"translate(10 20)\" d=\"M50 50L100 50A50 50 0 0 1 50 100Z\" "
            "fill=\"#0f0\"/><path transform=\"translate(10 20)\" d=\"M50 50L100 50A50 50 0 0 1 50 "
            "100Z\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\" clip-path=\"url(#clip1)\"/>\n");

  auto polygon = writeSVG(R"({"id": "p", "type": "polygon", "fill": "#00f"})", {{"p", {0, 0, 100, 100}}});
  // At the origin there is no translate. The default polygon is a triangle that fills its box.
  EXPECT_EQ(polygon.body, "  <path d=\"M50 0L100 100L0 100Z\" fill=\"#00f\"/>\n");

  // Nothing to draw: no area.
  auto flat = writeSVG(R"({"id": "p", "type": "polygon", "fill": "#00f",
      "effect": {"type": "shadow", "shadowType": "inner"}})",
                       {{"p", {0, 0, 0, 100}}});
  EXPECT_EQ(flat.body, "");
  // The inner shadow must not leave a filter behind for a shape that is not drawn.
  EXPECT_TRUE(flat.defs.empty());
}

TEST(SvgBooleans, BooleanIsDrawnByItsMarkupAndInnerShadowsAreWarned) {
  const std::string node = R"({"id": "b", "type": "boolean", "name": "Blob", "operation": "union",
      "fill": "#f00", "effect": [{"type": "shadow", "shadowType": "inner", "blur": 4}],
      "children": [{"id": "k1", "type": "rectangle"}, {"id": "k2", "type": "ellipse"}]})";
  const layout::Boxes boxes = {{"b", {50, 50, 150, 100}}, {"k1", {50, 50, 100, 100}},
                               {"k2", {100, 50, 100, 100}}};
  auto out = writeSVG(node, boxes);

  // The writer is compared with a direct call of booleanMarkup. The ids match only if this counter
  // also starts at 0, and the positions only with the origin (50, 50) of the root's box.
  int next = 0;
  booleanDrawing want = booleanMarkup(parsed(node), boxes, 50, 50, [&next](std::string_view p) {
    return fmt::format("{}{}", p, ++next);
  });
  EXPECT_EQ(out.defs, want.defs);
  // An inner shadow opens no group, so the markup stands alone at the first indent level.
  EXPECT_EQ(out.body, "  " + want.body + "\n");
  EXPECT_THAT(out.warnings, ElementsAre("boolean \"Blob\": inner shadows are not drawn on booleans"));
  EXPECT_THAT(out.svg, Not(HasSubstr("id=\"inner")));

  // The boolean's own warnings are passed on; no inner shadow, no warning of it.
  auto image = writeSVG(R"({"id": "b", "type": "boolean", "name": "Pic",
      "fill": {"type": "image", "url": "a.png"}, "children": [{"id": "k1", "type": "rectangle"}]})",
                        boxes);
  // Exactly one warning: the image fill is reported, and with no effect present nothing is said
  // about inner shadows.
  EXPECT_THAT(image.warnings, ElementsAre("boolean \"Pic\": image fills are not drawn on booleans yet"));
}

}  // namespace
}  // namespace vantle::execute
