/*
 * Small JSON trees go through an htmlWriter and the markup that comes back is compared as text, in
 * whole or in part, attribute order and blanks included. No layout runs here: the boxes are maps
 * written by hand and keyed by node id, so a size in the expected CSS comes from such a box or
 * from the node's own members. A writer keeps its id counter, warnings and root from one call to
 * the next, so tests that reuse a writer depend on the order of their calls. The write helper
 * covers top nodes; tests that need a parent call node directly.
 */
#include "execute/html/html_writer.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"
#include "icons/lookup_testing.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::parsed;

// The number belongs to the writer and not to the prefix: the second "clip" gets 3, because "grad"
// took 2 in between.
TEST(HTMLWriterNewID, RunsAcrossPrefixesAndRestartsInANewWriter) {
  htmlWriter first;
  EXPECT_EQ(first.newID("clip"), "vantle-clip1");
  EXPECT_EQ(first.newID("grad"), "vantle-grad2");
  EXPECT_EQ(first.newID("clip"), "vantle-clip3");
  EXPECT_EQ(first.nextID, 3);

  // A fresh writer counts from 1 again, so ids are distinct only within the output of one writer.
  htmlWriter second;
  EXPECT_EQ(second.newID("grad"), "vantle-grad1");
}

// Answers the natural size of any text as a fixed line, and remembers what it was asked.
class fakeMeasurer final : public layout::Measurer {
 public:
  // The height 21.5 is unlike the "normal" written without a measurer, so finding it in the CSS
  // proves that this answer was used.
  layout::Extent MeasureText(const layout::TextStyle& style, double width) const override {
    asked.push_back(style);
    widths.push_back(width);
    return {30, 21.5};
  }
  // Both lists are mutable because MeasureText is const and the writer holds its measurer through
  // a pointer to const. They grow in step, one entry per call.
  mutable std::vector<layout::TextStyle> asked;
  mutable std::vector<double> widths;
};

// Writes the node as a top node, with a null parent and no indent, so each call that draws
// something also replaces the writer's root.
std::string write(htmlWriter& w, std::string_view node) {
  return w.node(parsed(node), json::Value(), 0);
}

// Covers placement under a frame with layout "none": the frame is position:relative so that its
// children's left and top count from its corner. Of the six children only the rectangle and the
// text are written; the hidden one, the note, the script and the plain string vanish without even
// an empty line.
TEST(HTMLWriterNode, ElementsIndentationAndPlacement) {
  // The rectangle has no width or height of its own, so its 30 by 40 px can only come from this
  // map. The text has no box and gets no size at all.
  htmlWriter w{.boxes = {{"f", {0, 0, 200, 100}}, {"r", {10, 20, 30, 40}}}};
  EXPECT_EQ(write(w, R"({"id":"f","type":"frame","layout":"none","fill":"#fff","children":[
      {"id":"r","type":"rectangle","x":10,"y":20,"fill":"#000"},
      {"id":"t","type":"text","x":1,"y":2,"content":"a<b"},
      {"id":"h","type":"rectangle","visible":false},
      {"id":"n","type":"note"},
      {"id":"s","type":"script"},
      "not a node"]})"),
            "<div style=\"position:relative;width:200px;height:100px;background:#fff\">\n"
            "  <div style=\"position:absolute;left:10px;top:20px;width:30px;height:40px;"
            "background:#000\">\n"
            "  </div>\n"
            "  <span style=\"position:absolute;left:1px;top:2px;font-family:&quot;Inter&quot;, "
            "system-ui, -apple-system, &quot;Segoe UI&quot;, sans-serif;font-size:16px;"
            "line-height:normal;white-space:pre\">a&lt;b</span>\n"
            "</div>\n");
  // Only a node written with a null parent becomes root, so the children written after the frame
  // leave it in place.
  EXPECT_EQ(w.root.Get("id").AsString(), "f");
  EXPECT_TRUE(w.warnings.empty());
}

TEST(HTMLWriterNode, HiddenAndCanvasOnlyNodesLeaveNoTrace) {
  // One writer serves all the nodes below, so the check of root after the loop holds for every one
  // of them.
  htmlWriter w{.nodeIDs = true};
  for (const char* node : {
           R"({"id":"f","type":"frame","visible":false,"children":[{"id":"k","type":"text"}]})",
           R"({"id":"f","type":"frame","enabled":false})",
           R"({"id":"n","type":"note"})",
           R"({"id":"n","type":"prompt"})",
           R"({"id":"n","type":"script"})",
           R"({"id":"n","type":"context"})",
           R"({"id":"n","type":"connection"})",
           "7",
       }) {
    EXPECT_EQ(write(w, node), "") << node;
  }
  EXPECT_TRUE(w.root.IsNull()) << "a node that is not drawn is not the root";
}

TEST(HTMLWriterNode, MarksOfTheWebClientAndOfCodeExport) {
  // Designated initializers must follow the order in which htmlWriter declares its members, here
  // nodeIDs before rootID. The third child has no id and still gets the attribute, as data-pid="".
  htmlWriter ids{.nodeIDs = true, .rootID = "vantle-root"};
  const std::string html = write(ids, R"({"id":"i1","type":"frame","name":"Card","children":[
      {"id":"i1/p","type":"path","geometry":"M0 0L1 1"},
      {"id":"i1/r","type":"rectangle"},
      {"type":"rectangle"}]})");
  EXPECT_THAT(html, HasSubstr("<div id=\"vantle-root\" data-pid=\"i1\" style="));
  EXPECT_THAT(html, HasSubstr("<svg data-pid=\"i1/p\" data-ptype=\"path\""));
  EXPECT_THAT(html, HasSubstr("<div data-pid=\"i1/r\">"));
  EXPECT_THAT(html, HasSubstr("<div data-pid=\"\">"));
  EXPECT_THAT(html, Not(HasSubstr("data-layer")));
  // The first and the last match are at the same position, so the id occurs exactly once.
  EXPECT_EQ(html.find("vantle-root"), html.rfind("vantle-root")) << "only the top element";

  // An absent name and an empty one are treated alike: neither "b" nor "c" gets a data-layer
  // attribute, and with nothing to declare they get no style either.
  htmlWriter names{.layerNames = true};
  const std::string named = write(names, R"({"id":"a","type":"frame","name":"Say \"hi\" & go",
      "children":[{"id":"b","type":"rectangle"},{"id":"c","type":"rectangle","name":""}]})");
  EXPECT_THAT(named, HasSubstr("<div data-layer=\"Say &quot;hi&quot; &amp; go\" style="));
  EXPECT_THAT(named, HasSubstr("<div>\n  </div>\n  <div>\n  </div>\n"));
  EXPECT_THAT(named, Not(HasSubstr("data-pid")));
  // The leading blank limits the search to an attribute called id, since "data-pid=" also ends in
  // "id=".
  EXPECT_THAT(named, Not(HasSubstr(" id=")));
}

TEST(HTMLWriterNode, TextCSS) {
  // This writer has no measurer, which is why each expected style says line-height:normal.
  htmlWriter w;
  struct row {
    std::string name;
    std::string node;
    bool top;
    std::string want;  // the style attribute's value
  };
  // Every row shares this start. The quotes around font names appear as &quot; because the
  // declarations sit inside a double-quoted attribute.
  const std::string font =
      "font-family:&quot;Inter&quot;, system-ui, -apple-system, &quot;Segoe UI&quot;, "
      "sans-serif;font-size:16px;line-height:normal";
  // A text that hugs its width keeps white-space:pre and never wraps, while a fixed or filling
  // width switches to pre-wrap. In the last row "underline" is the number 1, which does not count
  // as true, so only line-through is left.
  for (const row& c : std::vector<row>{
           {"a top text is an inline block at the top of its line", R"({"id":"t","type":"text"})",
            true, font + ";white-space:pre;display:inline-block;vertical-align:top"},
           {"a text inside a row is not", R"({"id":"t","type":"text"})", false,
            font + ";white-space:pre"},
           {"a fixed width wraps", R"({"id":"t","type":"text","width":80})", false,
            "width:80px;flex-shrink:0;" + font +
                ";white-space:pre-wrap;overflow-wrap:break-word"},
           {"a filling width wraps", R"({"id":"t","type":"text","width":"fill"})", false,
            font + ";white-space:pre-wrap;overflow-wrap:break-word;flex:1 1 0;min-width:0"},
           {"colour, alignment and decoration",
            R"({"id":"t","type":"text","fill":[{"type":"gradient","colors":[{"color":"#123"}]}],
                "textAlign":"center","underline":true,"strikethrough":true})",
            false,
            font + ";white-space:pre;color:#123;text-align:center;"
                   "text-decoration:underline line-through"},
           {"strikethrough alone", R"({"id":"t","type":"text","strikethrough":true,"underline":1})",
            false, font + ";white-space:pre;text-decoration:line-through"},
       }) {
    // The parent frame names no layout and so acts as a row; a null parent makes the text a top
    // node, which adds the inline-block declarations.
    const json::Value parent = c.top ? json::Value() : parsed(R"({"id":"p","type":"frame"})");
    std::string html = w.node(parsed(c.node), parent, 0);
    // The grow declarations of a filling text come before its text CSS.
    if (c.name == "a filling width wraps") {
      // In a row, "fill" turns into flex:1 1 0, and min-width:0 lets the text become narrower than
      // its content so that it can wrap.
      EXPECT_THAT(html, HasSubstr("style=\"flex:1 1 0;min-width:0;" + font)) << c.name;
      continue;
    }
    EXPECT_EQ(html, "<span style=\"" + c.want + "\"></span>\n") << c.name;
  }
}

TEST(HTMLWriterNode, LineHeightIsMeasuredOnlyWithAMeasurer) {
  const char* text = R"({"id":"t","type":"text","content":"x","fontFamily":"Lora",
      "fontWeight":600,"fontStyle":"italic","fontSize":20,"letterSpacing":2})";
  fakeMeasurer m;
  // The measurer is borrowed through a plain pointer, so it has to outlive each write that uses
  // it.
  htmlWriter measured{.measure = &m};
  EXPECT_THAT(write(measured, text), HasSubstr(";line-height:21.5px;"));
  ASSERT_EQ(m.asked.size(), 1u);
  // The question is about "Hg" in the node's font, not about its content "x", so the line height
  // does not depend on what the text says. The numeric weight 600 arrives as the string "600", and
  // the letter spacing is not passed on.
  EXPECT_EQ(m.asked[0], (layout::TextStyle{.Content = "Hg", .Family = "Lora", .Weight = "600",
                                           .Style = "italic", .Size = 20}));
  EXPECT_EQ(m.widths[0], 0);

  htmlWriter unmeasured;
  EXPECT_THAT(write(unmeasured, text), HasSubstr(";line-height:normal;"));

  // A line height of its own is not measured.
  EXPECT_THAT(write(measured, R"({"id":"t","type":"text","lineHeight":1.5})"),
              HasSubstr(";line-height:24px;"));
  // Still one question after the second text: its height is 1.5 times the default size of 16 px,
  // which gives 24px without measuring.
  EXPECT_EQ(m.asked.size(), 1u);
}

class HTMLWriterIcon : public ::testing::Test {
 protected:
  // Puts one known icon in the registry before each test of the fixture, so the results don't
  // depend on the real icon sets.
  void SetUp() override {
    icons::testing::Register({.Library = "simple-icons", .Name = "github", .Variant = "default",
                              .Attrs = {{"viewBox", "0 0 24 24"}}, .Body = "<path d=\"M0 0\"/>",
                              .BrandColor = "#181717"});
  }
  // The registry outlives the fixture, so it is emptied here to keep the icon from reaching other
  // tests.
  void TearDown() override { icons::testing::Reset(); }
};

TEST_F(HTMLWriterIcon, FoundAsSVGMissingAsAnEmptySpan) {
  htmlWriter w{.nodeIDs = true, .boxes = {{"i", {0, 0, 24, 24}}}};
  // The group parent makes the icon absolute at its x and y, and indent 1 gives the two leading
  // blanks. The SVG itself is filled with currentColor, so the node's fill works through the CSS
  // color.
  EXPECT_EQ(w.node(parsed(R"({"id":"i","type":"icon","library":"simple-icons","icon":"github",
                              "fill":"#f00","x":3,"y":4})"),
                   parsed(R"({"id":"g","type":"group"})"), 1),
            "  <svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" "
            "fill=\"currentColor\" width=\"24\" height=\"24\" data-pid=\"i\" "
            "style=\"position:absolute;left:3px;top:4px;width:24px;height:24px;color:#f00;"
            "display:block\"><path d=\"M0 0\"/></svg>\n");
  // Without a fill the brand colour paints it.
  EXPECT_THAT(write(w, R"({"id":"i","type":"icon","library":"simple-icons","icon":"github"})"),
              HasSubstr("style=\"width:24px;height:24px;color:#181717;display:block\""));
  // Checked before the failing icons below, since warnings pile up in the same writer.
  EXPECT_TRUE(w.warnings.empty());

  // A missing icon leaves an empty span that keeps the node's id and the wanted name; its fill is
  // not written.
  EXPECT_EQ(write(w, R"({"id":"m","type":"icon","library":"simple-icons","icon":"gitlab",
                         "fill":"#f00"})"),
            "<span data-pid=\"m\" data-icon=\"gitlab\"></span>\n");
  EXPECT_EQ(write(w, R"({"id":"n","type":"icon","name":"Logo"})"),
            "<span data-pid=\"n\" data-icon=\"\"></span>\n");
  // An unknown icon is reported by icon and library, a node without an icon name by the node's own
  // name.
  EXPECT_EQ(w.warnings, (std::vector<std::string>{R"(icon not found: "gitlab" in simple-icons)",
                                                  R"(icon node "Logo" has no icon name)"}));
}

TEST(HTMLWriterNode, BrowserPagesOnlyOverTheWeb) {
  htmlWriter w{.boxes = {{"b", {0, 0, 300, 200}}}};
  // The blanks around the URL are trimmed, and the & in its query is escaped for the attribute.
  EXPECT_EQ(write(w, R"({"id":"b","type":"browser","name":"Docs","url":" https://example.test/a?b=1&c=2 "})"),
            "<iframe style=\"width:300px;height:200px\" "
            "src=\"https://example.test/a?b=1&amp;c=2\"></iframe>\n");
  EXPECT_TRUE(w.warnings.empty());
  // A refused page keeps its iframe at full size with an empty src, so the space it takes in the
  // design does not change.
  EXPECT_EQ(write(w, R"({"id":"b","type":"browser","name":"Local \"x\"","url":"file:///etc/passwd"})"),
            "<iframe style=\"width:300px;height:200px\" src=\"\"></iframe>\n");
  // A relative URL has no http or https scheme and is refused in the same way.
  EXPECT_EQ(write(w, R"({"id":"b","type":"browser","url":"./page.html"})"),
            "<iframe style=\"width:300px;height:200px\" src=\"\"></iframe>\n");
  // Names are quoted with inner quotes escaped, and a node without a name shows as "".
  EXPECT_EQ(w.warnings,
            (std::vector<std::string>{R"(browser "Local \"x\"": only http and https pages are shown)",
                                      R"(browser "": only http and https pages are shown)"}));
}

TEST(HTMLWriterNode, ShapesPathsAndBooleansAsInlineSVG) {
  // The boxes share one coordinate space: "b2" at 105,55 lies 5 px in from the corner of "b" at
  // 100,50, whose viewBox nevertheless starts at 0 0.
  htmlWriter w{.nodeIDs = true,
               .boxes = {{"poly", {0, 0, 40, 30}},
                         {"p", {0, 0, 10, 20}},
                         {"b", {100, 50, 20, 20}},
                         {"b1", {100, 50, 10, 10}},
                         {"b2", {105, 55, 15, 15}},
                         {"e", {0, 0, 20, 20}}}};
  // This has to be the first write of the test, because the gradient's id is expected to carry
  // number 1. The shape takes its shadow as a drop-shadow filter, which follows the outline and
  // not the box.
  const std::string poly = write(w, R"({"id":"poly","type":"polygon","polygonCount":3,
      "fill":{"type":"gradient","colors":[{"color":"#fff"},{"color":"#000"}]},
      "effect":{"type":"shadow","offset":{"x":1,"y":1},"color":"#000"}})");
  EXPECT_THAT(poly, ::testing::StartsWith(
                        "<svg data-pid=\"poly\" style=\"width:40px;height:30px;"
                        "filter:drop-shadow(1px 1px 0px #000);display:block\" width=\"40\" height=\"30\" "
                        "viewBox=\"0 0 40 30\" preserveAspectRatio=\"none\" overflow=\"visible\">"
                        "<defs><linearGradient id=\"vantle-grad1\""));
  EXPECT_THAT(poly, HasSubstr("fill=\"url(#vantle-grad1)\""));
  EXPECT_THAT(poly, ::testing::EndsWith("</svg>\n"));

  // An uncut ellipse is a CSS box; a ring is a path.
  EXPECT_THAT(write(w, R"({"id":"e","type":"ellipse","fill":"#f00"})"),
              ::testing::StartsWith("<div data-pid=\"e\" style=\"width:20px;height:20px;"
                                    "background:#f00;border-radius:50%\">"));
  // An inner radius of 0.5 cuts a hole that a CSS box cannot show, so the same node now becomes an
  // SVG.
  EXPECT_THAT(write(w, R"({"id":"e","type":"ellipse","fill":"#f00","innerRadius":0.5})"),
              ::testing::StartsWith("<svg data-pid=\"e\" style=\"width:20px;height:20px;"
                                    "border-radius:50%;display:block\" width=\"20\" height=\"20\" "
                                    "viewBox=\"0 0 20 20\""));

  // A fourth viewBox entry that is no number reads as 0, giving "0 0 4 0". The shadow falls back
  // to zero offsets and blur and to its default colour; its spread does not show, since
  // drop-shadow takes none.
  const std::string path = write(w, R"({"id":"p","type":"path","geometry":"M0 0L4 4",
      "viewBox":[0,0,4,"x"],"fill":"#0f0","effect":{"type":"shadow","spread":2}})");
  EXPECT_THAT(path, ::testing::StartsWith(
                        "<svg data-pid=\"p\" data-ptype=\"path\" style=\"width:10px;height:20px;"
                        "filter:drop-shadow(0px 0px 0px rgba(0,0,0,0.25));display:block\" width=\"10\" "
                        "height=\"20\" viewBox=\"0 0 4 0\" preserveAspectRatio=\"none\" "
                        "overflow=\"visible\"><path d=\"M0 0L4 4\""));
  // With only three entries the viewBox is dropped as a whole, and the box size of 10 by 20 takes
  // its place.
  EXPECT_THAT(write(w, R"({"id":"p","type":"path","geometry":"M0 0","viewBox":[0,0,4]})"),
              HasSubstr("viewBox=\"0 0 10 20\""));

  const std::string boolean = write(w, R"({"id":"b","type":"boolean","operation":"subtract",
      "fill":"#00f","children":[{"id":"b1","type":"rectangle"},{"id":"b2","type":"ellipse"}]})");
  EXPECT_THAT(boolean, ::testing::StartsWith("<svg data-pid=\"b\" style=\"width:20px;height:20px;display:block\" "
                                             "width=\"20\" height=\"20\" viewBox=\"0 0 20 20\""));
  // Only the prefix is checked, because the number depends on how many ids the writes above have
  // used.
  EXPECT_THAT(boolean, HasSubstr("<defs><mask id=\"vantle-mask"));
  EXPECT_THAT(boolean, HasSubstr("<g fill=\"#00f\">"));
  EXPECT_THAT(boolean, Not(HasSubstr("data-pid=\"b1\""))) << "the kids are drawn inside the SVG";

  // Warnings of effects SVG cannot show, a boolean's own first.
  w.warnings.clear();
  // Only the warnings matter here, so the markup is thrown away. Two are expected, one for the
  // image fill and one for the inner shadow.
  write(w, R"({"id":"b","type":"boolean","name":"B","fill":{"type":"image","url":"x.png"},
      "effect":{"type":"shadow","shadowType":"inner"},"children":[{"id":"b1","type":"rectangle"}]})");
  ASSERT_EQ(w.warnings.size(), 2u);
  EXPECT_THAT(w.warnings[0], HasSubstr("image fills are not drawn on booleans"));
}

// A horizontal line is 1 px high: at the top of the page its svg is a block at the page's top
// left, not an inline element on the baseline of an empty line some 13 px down, below the box.
// Placed inside a parent it is a block already and gets no display of its own.
TEST(HTMLWriterNode, AnSVGAtTheTopIsABlock) {
  htmlWriter w{.boxes = {{"line", {0, 0, 163, 1}}, {"g", {0, 0, 163, 1}}}};
  // The path runs at y 0.5 with a stroke 1 px wide, so it covers y 0 to 1 and fills the box
  // exactly.
  EXPECT_THAT(write(w, R"({"id":"line","type":"path","geometry":"M0 0.5 L163 0.5","width":163,
      "height":1,"stroke":"#000000","strokeWidth":1})"),
              ::testing::StartsWith("<svg style=\"width:163px;height:1px;display:block\" "
                                    "width=\"163\" height=\"1\" viewBox=\"0 0 163 1\""));
  // The group gives its child absolute placement, which makes any element a block in CSS; without
  // x and y in the node, left and top are 0px.
  const std::string inGroup = write(w, R"({"id":"g","type":"group","children":[
      {"id":"line","type":"path","geometry":"M0 0.5 L163 0.5","width":163,"height":1}]})");
  EXPECT_THAT(inGroup, HasSubstr("<svg style=\"position:absolute;left:0px;top:0px;width:163px;"
                                 "height:1px\" width"));
  EXPECT_THAT(inGroup, Not(HasSubstr("display")));
}

TEST(HTMLWriterNode, PlayModeRecordsScrollingBeforeTheDeclarations) {
  // "nav" ends at 740 + 60 = 800, the bottom of the screen, so its distance to that edge is 0.
  htmlWriter w{.nodeIDs = true, .boxes = {{"s", {0, 0, 400, 800}}, {"list", {0, 0, 400, 300}},
                                          {"nav", {0, 740, 400, 60}}},
               .rootID = "vantle-root", .play = true};
  const std::string html = write(w, R"({"id":"s","type":"frame","layout":"vertical","overflow":"scroll",
      "width":400,"height":800,"children":[
        {"id":"list","type":"frame","overflow":"scroll-x","width":"fill","height":300,"children":[
          {"id":"card","type":"rectangle","width":"hug"}]},
        {"id":"nav","type":"frame","scrollPosition":"fixed","layoutPosition":"absolute","width":400,"height":60}]})");
  // The top node scrolls as a screen, not as a frame.
  EXPECT_EQ(w.scrolls.count("s"), 0u);
  EXPECT_EQ(w.scrolls.at("list"), (scrollingAxes{.x = true, .y = false}));
  // The mark comes before the style attribute. The frame's own style stays overflow:hidden; the
  // play sheet overrides it with !important.
  EXPECT_THAT(html, HasSubstr("<div data-pid=\"list\" data-scroll=\"x\" style=\"align-self:stretch;"
                              "height:300px;flex-shrink:0;display:flex;align-items:flex-start;"
                              "overflow:hidden\">"));
  // Without flex-shrink:0 the card could be squeezed into the list's width, and there would be
  // less to scroll sideways.
  EXPECT_THAT(html, HasSubstr("<div data-pid=\"card\" style=\"flex-shrink:0\">"));
  EXPECT_THAT(html, HasSubstr("data-pid=\"nav\" data-fixed=\"bottom\" style=\"position:absolute;"));
  // The fixed-layer declarations close the style, after the element's own. "nav" is absolute, so
  // its position is fixed and not sticky although its screen is a column.
  EXPECT_THAT(html, HasSubstr("--fixed-pos:fixed;--fixed-bottom:0px\">"));

  // Without play mode the same tree carries no marks but still clips the scrolling frame.
  htmlWriter still{.boxes = w.boxes};
  const std::string plain = write(still, R"({"id":"s","type":"frame","children":[
      {"id":"list","type":"frame","overflow":"scroll-y"}]})");
  EXPECT_THAT(plain, Not(HasSubstr("data-scroll")));
  EXPECT_THAT(plain, HasSubstr("overflow:hidden"));
}

TEST(HTMLWriterAttr, StyleOrUtilityClasses) {
  htmlWriter css;
  EXPECT_EQ(css.attr({}), "");
  EXPECT_EQ(css.attr({{"opacity", "0.5"}}), " style=\"opacity:0.5\"");
  // Declarations are joined by semicolons with none at the end, and quotes are escaped for the
  // attribute.
  EXPECT_EQ(css.attr({{"width", "10px"}, {"font-family", "\"A\", sans-serif"}}),
            " style=\"width:10px;font-family:&quot;A&quot;, sans-serif\"");

  htmlWriter tw{.tailwind = true};
  EXPECT_EQ(tw.attr({}), "");
  EXPECT_EQ(tw.attr({{"display", "flex"}, {"width", "320px"}}), " class=\"flex w-[320px]\"");

  // The writer has no boxes here, so the sizes come from the node's own width and height.
  const std::string html = write(tw, R"({"id":"f","type":"frame","width":320,"height":100,
      "fill":"#fff","children":[{"id":"t","type":"text","content":"Hi"}]})");
  EXPECT_THAT(html, HasSubstr("<div class=\"w-[320px] h-[100px] flex items-start bg-[#fff]\">"));
  EXPECT_THAT(html, HasSubstr("<span class=\""));
  // One stray style attribute at any depth would show that some element bypassed attr.
  EXPECT_THAT(html, Not(HasSubstr("style=")));
}

// Document text that reaches CSS cannot add declarations: a fill that is no colour paints
// nothing, and any other value that would leave its declaration is dropped.
TEST(HTMLWriterAttr, DocumentTextAddsNoDeclaration) {
  // The text ends a colour with a semicolon and goes on with a second declaration; the number
  // 38999 in it is what the check below searches for.
  const std::string hostile = "red;background:url(http://127.0.0.1:38999/x)";
  for (bool tailwind : {false, true}) {
    htmlWriter w{.tailwind = tailwind};
    // The last piece needs the raw string delimiter j because its text contains a closing bracket
    // followed by a quote, which would end a plain raw string early.
    const std::string html = write(w, R"({"id":"f","type":"frame","width":20,"height":20,
        "fill":")" + hostile + R"(","stroke":")" + hostile + R"(",
        "effect":{"type":"shadow","color":")" + hostile + R"("},
        "children":[{"id":"t","type":"text","content":"Hi","fill":")" + hostile + R"(",
                     "textAlign":")" + hostile + R"(","fontWeight":")" + hostile + R"j(",
                     "fontStyle":"italic;background:url(http://127.0.0.1:38999/y)"}]})j");
    EXPECT_THAT(html, Not(HasSubstr("38999"))) << html;
    EXPECT_THAT(html, HasSubstr("rgba(0,0,0,0.25)")) << "the shadow keeps its default colour";
  }
}

}  // namespace
}  // namespace vantle::execute
