/*
 * Checks how text turns into tspan lines, first through the static wrapText alone and then through
 * whole documents made by writeSVG. Without a measurer the writer estimates from the font size;
 * with fakeMeasurer it gets round numbers, so line breaks and baselines can be worked out by hand.
 * The fake also records the styles it is asked about, so a test can check what was measured as
 * well as what was drawn. Positions are relative to the root node's box, whose corner becomes the
 * origin.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "execute/paint/markup.h"
#include "execute/svgout/svg_testing.h"
#include "execute/svgout/svg_writer.h"
#include "render/text_css.h"

namespace vantle::execute {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::svgDoc;
using testing::writeSVG;

TEST(WrapText, BreaksAtWordsAndCutsLongWords) {
  struct row {
    std::string content;
    double width, glyph;
    std::vector<std::string> lines;
  };
  // Characters per line are width / glyph rounded down, but at least 1, so "ab" at 5 / 10 is cut
  // into single letters. Blanks before the first word vanish because a line still empty takes no
  // separator. Later runs are kept and count: at 4 per line "ab   cd" fills its line with "ab" and
  // two blanks, and the third blank is lost at the break.
  for (const row& c : std::vector<row>{
           {"abcdefgh", 30, 10, {"abc", "def", "gh"}},
           {"ab cd", 50, 10, {"ab cd"}},
           {"ab cd", 40, 10, {"ab", "cd"}},
           {"ab cdefgh", 30, 10, {"ab", "cde", "fgh"}},
           {"  ab", 100, 10, {"ab"}},
           {"ab  cd ", 100, 10, {"ab  cd "}},
           {"ab   cd", 40, 10, {"ab  ", "cd"}},
           {"   ", 100, 10, {""}},
           {"", 100, 10, {""}},
           {"ab\n\ncd", 0, 10, {"ab", "", "cd"}},
           {"one two three four", 0, 10, {"one two three four"}},
           {"one two", 30, 0, {"one two"}},
           {"ab", 5, 10, {"a", "b"}},
           {"abcd", 0.3, 0.1, {"abc", "d"}},  // 0.3 / 0.1 falls just short of 3
           {"éééé éé", 30, 10, {"ééé", "é", "éé"}},
           {"日本語の文", 20, 10, {"日本", "語の", "文"}},
       }) {
    EXPECT_EQ(svgWriter::wrapText(c.content, c.width, c.glyph), c.lines)
        << c.content << " at " << c.width << " / " << c.glyph;
  }
}

// Natural width: perChar for every code point of the longest line; height: lineHeight per line
// (or the style's own line height).
class fakeMeasurer : public layout::Measurer {
 public:
  double perChar = 10;
  double lineHeight = 30;
  // Mutable because MeasureText is const but has to log its calls.
  mutable std::vector<layout::TextStyle> asked;

  layout::Extent MeasureText(const layout::TextStyle& style, double width) const override {
    asked.push_back(style);
    size_t longest = 0, lines = 0;
    std::string_view rest = style.Content;
    // Counts one line more than there are line breaks, so empty content still has the height of
    // one line.
    for (;;) {
      ++lines;
      const size_t at = rest.find('\n');
      // Without a further break, at is npos and substr takes the whole rest, so the last line is
      // counted before the loop ends.
      longest = std::max(longest, base::utf8::Count(rest.substr(0, at)));
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 1);
    }
    const double lh = style.LineHeight > 0 ? style.LineHeight : lineHeight;
    return {width > 0 ? width : perChar * static_cast<double>(longest),
            lh * static_cast<double>(lines)};
  }
};

const std::string family = "font-family=\"&quot;Inter&quot;, system-ui, -apple-system, &quot;Segoe UI&quot;, sans-serif\"";

// With no measurer the line height is 1.2 × 20 = 24. The first baseline is (24 - 20) / 2 + 0.8 ×
// 20 = 18, and the second is 24 lower, at 42.
TEST(SvgText, EstimatedLineHeightPlacesTheBaselines) {
  auto out = writeSVG(R"({"id": "t", "type": "text", "content": "Hello\nWorld", "fontSize": 20,
      "fill": "#111"})",
                      {{"t", {0, 0, 200, 50}}});
  EXPECT_EQ(out.body, "  <text font-size=\"20\" fill=\"#111\" text-anchor=\"start\" " + family + ">\n"
                      "    <tspan x=\"0\" y=\"18\">Hello</tspan>\n"
                      "    <tspan x=\"0\" y=\"42\">World</tspan>\n"
                      "  </text>\n");
}

// The fake's 30 per line gives (30 - 20) / 2 + 16 = 21 and then 51. The box's own offset of 10
// does not show, since the root is moved to the origin.
TEST(SvgText, MeasuredLineHeightPlacesTheBaselines) {
  fakeMeasurer m;
  auto out = writeSVG(R"({"id": "t", "type": "text", "content": "One\nTwo", "fontSize": 20,
      "fontFamily": "Roboto", "fontWeight": 700, "fontStyle": "italic", "letterSpacing": 1.5,
      "fill": "#111"})",
                      {{"t", {10, 10, 200, 50}}}, &m);
  EXPECT_EQ(out.body,
            "  <text font-size=\"20\" fill=\"#111\" text-anchor=\"start\" font-family=\"" +
                std::string(esc(render::FontStack("Roboto"))) +
                "\" font-weight=\"700\" font-style=\"italic\" letter-spacing=\"1.5\">\n"
                "    <tspan x=\"0\" y=\"21\">One</tspan>\n"
                "    <tspan x=\"0\" y=\"51\">Two</tspan>\n"
                "  </text>\n");
  // The line height is asked of "Hg" in the text's font, without its spacing.
  ASSERT_FALSE(m.asked.empty());
  // The content is measured first for its character width, so the line height question is the last
  // one recorded.
  EXPECT_EQ(m.asked.back(), (layout::TextStyle{.Content = "Hg", .Family = "Roboto",
                                               .Weight = "700", .Style = "italic", .Size = 20}));

  // A line height of the text's own wins over the measured one.
  auto own = writeSVG(R"({"id": "t", "type": "text", "content": "One\nTwo", "fontSize": 20,
      "lineHeight": 40})",
                      {{"t", {0, 0, 200, 50}}}, &m);
  // (40 - 20) / 2 + 16 = 26, then 40 more for the second line.
  EXPECT_THAT(own.body, HasSubstr("<tspan x=\"0\" y=\"26\">One</tspan>\n"));
  EXPECT_THAT(own.body, HasSubstr("<tspan x=\"0\" y=\"66\">Two</tspan>\n"));
  EXPECT_THAT(own.body, HasSubstr("fill=\"none\""));
}

// The width member only chooses whether to wrap; the limit comes from the laid-out box. 36 / 12
// allows 3 characters, while the 30 in the third row would allow just 2 and cut "abc".
TEST(SvgText, WrapsAtTheBoxWidthOnlyWhenTheWidthIsSet) {
  struct row {
    std::string width;
    std::vector<std::string> lines;
  };
  // 12 per character estimated at size 20; the box is 36 wide.
  for (const row& c : std::vector<row>{
           {"", {"abc def", "gh"}},
           {R"(, "width": "hug")", {"abc def", "gh"}},
           {R"(, "width": 30)", {"abc", "def", "gh"}},
           {R"(, "width": "fill_container")", {"abc", "def", "gh"}},
       }) {
    auto out = writeSVG(R"({"id": "t", "type": "text", "content": "abc def\ngh", "fontSize": 20)" +
                            c.width + "}",
                        {{"t", {0, 0, 36, 50}}});
    svgDoc doc(out.svg);
    std::vector<std::string> lines;
    for (const pugi::xml_node& t : doc.all("tspan")) lines.emplace_back(t.text().get());
    EXPECT_EQ(lines, c.lines) << c.width;
  }
}

// Each é takes two bytes. Dividing 60 by 12 bytes would give 5 per character and fit all six on
// one line, so the two lines of three show that code points are counted.
TEST(SvgText, MeasuredGlyphWidthCountsCodePoints) {
  fakeMeasurer m;  // 10 per code point: "éééééé" is 60 wide, 10 per character
  auto out = writeSVG(R"({"id": "t", "type": "text", "content": "éééééé", "width": 30})",
                      {{"t", {0, 0, 30, 50}}}, &m);
  svgDoc doc(out.svg);
  std::vector<std::string> lines;
  for (const pugi::xml_node& t : doc.all("tspan")) lines.emplace_back(t.text().get());
  EXPECT_THAT(lines, ElementsAre("ééé", "ééé"));

  // Only line breaks: nothing to measure a character by.
  m.asked.clear();
  auto breaks = writeSVG(R"({"id": "t", "type": "text", "content": "\n\n", "width": 30})",
                         {{"t", {0, 0, 30, 50}}}, &m);
  // The content is not measured, as its longest line has 0 characters and would be the divisor.
  // The one question left is for the line height.
  ASSERT_EQ(m.asked.size(), 1u);
  EXPECT_EQ(m.asked[0].Content, "Hg");
  EXPECT_EQ(svgDoc(breaks.svg).all("tspan").size(), 3u);
}

// The text sits in a frame so that its x is 10 and not the origin. Centring adds half of the 200
// width, giving 110, and right alignment adds all of it, giving 210. An alignment without a case
// of its own, such as "justify", starts at the left.
TEST(SvgText, AnchorFollowsTheAlignment) {
  struct row {
    std::string align;
    std::string anchor;
    std::string x;
  };
  for (const row& c : std::vector<row>{{"left", "start", "10"},
                                       {"justify", "start", "10"},
                                       {"center", "middle", "110"},
                                       {"right", "end", "210"}}) {
    auto out = writeSVG(R"({"id": "f", "type": "frame", "children": [{"id": "t", "type": "text",
        "content": "Hi", "textAlign": ")" + c.align + R"("}]})",
                        {{"f", {0, 0, 300, 100}}, {"t", {10, 0, 200, 20}}});
    svgDoc doc(out.svg);
    ASSERT_EQ(doc.all("text").size(), 1u);
    EXPECT_STREQ(doc.all("text")[0].attribute("text-anchor").value(), c.anchor.c_str()) << c.align;
    EXPECT_STREQ(doc.all("tspan")[0].attribute("x").value(), c.x.c_str()) << c.align;
  }
}

TEST(SvgText, ContentIsEscapedAndEmptyContentIsOneEmptyLine) {
  auto out = writeSVG(R"({"id": "t", "type": "text", "content": "a < b & \"c\"",
      "fill": {"type": "gradient", "colors": [{"color": "#abc"}, {"color": "#def"}]}})",
                      {{"t", {0, 0, 100, 20}}});
  EXPECT_THAT(out.body, HasSubstr(">a &lt; b &amp; &quot;c&quot;</tspan>"));
  EXPECT_THAT(out.body, HasSubstr("fill=\"#abc\""));
  // A text takes the first colour of a gradient as a plain fill, so no definition is registered.
  EXPECT_TRUE(out.defs.empty());
  EXPECT_STREQ(svgDoc(out.svg).all("tspan")[0].text().get(), "a < b & \"c\"");

  // Control characters no XML reader accepts are left out of the document, names included.
  auto controls = writeSVG(
      R"({"id": "t", "type": "text", "name": "x\u0001y", "content": "a\u000bb\u0001c"})",
      {{"t", {0, 0, 100, 20}}});
  EXPECT_STREQ(svgDoc(controls.svg).all("tspan")[0].text().get(), "abc");

  auto empty = writeSVG(R"({"id": "t", "type": "text"})", {{"t", {0, 0, 100, 20}}});
  // With 1.2 × size as line height the baseline is at 0.9 × size, and 14.4 is that for a size of
  // 16.
  EXPECT_THAT(empty.body, HasSubstr("\n    <tspan x=\"0\" y=\"14.4\"></tspan>\n"));
  EXPECT_EQ(svgDoc(empty.svg).all("tspan").size(), 1u);
}

}  // namespace
}  // namespace vantle::execute
