/*
 * Checks how a fill value becomes one paint, which texts pass as colours, and how gradients turn
 * into stops and SVG definitions. Documents are parsed from JSON text, run through the real
 * functions and compared with exact results. The colour tests matter to the others, since paints
 * and gradient stops both drop a colour the grammar refuses.
 */
#include "execute/paint/paint.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/paint/gradient.h"
#include "execute/paint/paint_testing.h"

namespace vantle::execute {
namespace {

using testing::parsed;

// What a paint holds, in one comparable text: "color:<c>", "gradient", "image" or "".
std::string kind(const paint& p) {
  // The fields are tried in a fixed order, which is enough because a paint has at most one of them
  // set. The "id" member is there only so that a row can tell which gradient or image was chosen.
  if (!p.color.empty()) return "color:" + p.color;
  if (!p.gradient.IsNull()) return "gradient:" + p.gradient.Get("id").AsString();
  if (!p.image.IsNull()) return "image:" + p.image.Get("id").AsString();
  return "";
}

TEST(PaintOf, TakesTheTopmostVisibleLayer) {
  struct row {
    std::string name, fill, want;
  };
  // The list rows pin the search order. In the nested case the top entry has an unknown type and
  // gives nothing, so the search enters the inner list from its end and finds "#222" before
  // "#111". In the row where nothing is visible, the disabled entry, the empty text and the number
  // each give an empty paint.
  for (const row& c : std::vector<row>{
           {"colour string", R"("#ff0000")", "color:#ff0000"},
           {"empty string", R"("")", ""},
           {"object without type is a colour", R"({"color": "#123"})", "color:#123"},
           {"type color without colour gives nothing", R"({"type": "color"})", ""},
           {"null type is a colour", R"({"type": null, "color": "#abc"})", "color:#abc"},
           {"gradient", R"({"type": "gradient", "id": "g"})", "gradient:g"},
           {"image", R"({"type": "image", "id": "i", "url": "a.png"})", "image:i"},
           {"unknown type", R"({"type": "solid", "color": "#fff"})", ""},
           {"disabled layer", R"({"color": "#fff", "enabled": false})", ""},
           {"enabled not a boolean counts as enabled", R"({"color": "#fff", "enabled": 0})",
            "color:#fff"},
           {"last layer wins", R"(["#111", {"color": "#222"}])", "color:#222"},
           {"disabled top layer shows the one beneath",
            R"(["#111", {"type": "gradient", "id": "g"}, {"color": "#333", "enabled": false}])",
            "gradient:g"},
           {"nested lists", R"([["#111", ["#222"]], {"type": "foo"}])", "color:#222"},
           {"nothing visible", R"([{"color": "#1", "enabled": false}, "", 7])", ""},
           {"number", "7", ""},
           {"absent", "null", ""},
       }) {
    const paint p = paintOf(parsed(c.fill));
    EXPECT_EQ(kind(p), c.want) << c.name;
    // Ties empty() to the expected text, so a paint that holds something can never report itself
    // empty.
    EXPECT_EQ(p.empty(), c.want.empty()) << c.name;
  }
}

TEST(CssColor, ReadsTheColourGrammarOnly) {
  // Covers each accepted length of hexadecimal digits, blanks around a keyword, a function name in
  // capitals, and both the comma and the blank-separated way of writing arguments.
  for (const std::string& colour :
       {"#abc", "#ABCD", "#a1b2c3", "#a1b2c3d4", " red ", "transparent", "currentColor", "none",
        "rgb(1, 2, 3)", "RGBA(1,2,3,0.5)", "rgb(1 2 3 / 50%)", "hsl(120deg 50% 50%)",
        "hsla(120, 50%, 50%, .5)", "oklch(70% 0.1 200)", "color(display-p3 1 0 0)",
        "lab(50% 40 -20)", "hwb(90 10% 10%)"}) {
    EXPECT_TRUE(cssColor(colour)) << colour;
  }
  // Each text misses the grammar in one place: a wrong digit count, a character that is no
  // hexadecimal digit, an unknown function, a missing ")" or something after it. The trailing
  // newline fails too, because only blanks and tabs are trimmed.
  for (const std::string& text :
       {"", " ", "#ab", "#abcde", "#ggg", "red;background:url(http://127.0.0.1:38999/x)",
        "url(http://127.0.0.1:38999/x)", "rgb(1,2,3);x:y", "rgb(1,2,3)x", "rgb(url(x))",
        "rgb(1,2,3", "var(--x)", "$surface", "red blue", "red}", "expression(alert(1))",
        "linear-gradient(red, blue)", "rgb(1,2,3)\n", "rgb('x')", "\"red\""}) {
    EXPECT_FALSE(cssColor(text)) << text;
  }
}

TEST(PaintOf, TakesOnlyColoursOfTheGrammar) {
  // The text begins with a valid keyword, so it shows that the whole text has to match and not
  // just its start. The quotes are part of it, which lets it be placed into the JSON below as a
  // string value.
  const std::string hostile = R"j("red;background:url(http://127.0.0.1:38999/x)")j";
  EXPECT_EQ(kind(paintOf(parsed(hostile))), "");
  EXPECT_EQ(kind(paintOf(parsed(R"({"color": )" + hostile + "}"))), "");
  // A layer that is no colour is no layer: the one beneath shows.
  EXPECT_EQ(kind(paintOf(parsed(R"(["#111", )" + hostile + "]"))), "color:#111");
  // The refused entry disappears from the stops, while the one after it keeps its given position
  // of 1.
  EXPECT_EQ(gradientStops(parsed(R"({"colors": [{"color": )" + hostile +
                                 R"(, "position": 0}, {"color": "#fff", "position": 1}]})")),
            (std::vector<gradientStop>{{"#fff", 1}}));
}

TEST(PaintFirstColor, ColourThenFirstGradientStopThenNothing) {
  EXPECT_EQ(paintOf(parsed(R"("#abc")")).firstColor(), "#abc");
  // The first entry has a position but no colour, so the first stop is the second entry.
  EXPECT_EQ(paintOf(parsed(R"({"type": "gradient", "colors": [{"position": 0},
             {"color": "#f00"}, {"color": "#0f0"}]})"))
                .firstColor(),
            "#f00");
  EXPECT_EQ(paintOf(parsed(R"({"type": "gradient"})")).firstColor(), "");
  EXPECT_EQ(paintOf(parsed(R"({"type": "image", "url": "a.png"})")).firstColor(), "");
}

TEST(GradientStops, SpreadsMissingPositionsOverEveryEntry) {
  struct row {
    std::string name, gradient;
    std::vector<gradientStop> want;
  };
  // A missing position is the entry's index divided by the last index, counted over the whole
  // list. With five entries "#ddd" has index 3 and lands at 3 / 4 = 0.75, although two entries
  // before it are dropped. A position that is not a number, such as "x", counts as missing, and a
  // single entry sits at 0.
  for (const row& c : std::vector<row>{
           {"three without positions", R"({"colors": [{"color": "#aaa"}, {"color": "#bbb"}, {"color": "#ccc"}]})",
            {{"#aaa", 0}, {"#bbb", 0.5}, {"#ccc", 1}}},
           {"colourless entry skipped but counted",
            R"({"colors": [{"color": "#aaa"}, {"position": 0.3}, {"color": ""}, {"color": "#ddd"}, {"color": "#eee"}]})",
            {{"#aaa", 0}, {"#ddd", 0.75}, {"#eee", 1}}},
           {"one stop", R"({"colors": [{"color": "#aaa"}]})", {{"#aaa", 0}}},
           {"positions as given, not clamped",
            R"({"colors": [{"color": "#aaa", "position": 1.5}, {"color": "#bbb", "position": "x"}]})",
            {{"#aaa", 1.5}, {"#bbb", 1}}},
           {"items that are not objects", R"({"colors": ["#aaa", {"color": "#bbb"}]})", {{"#bbb", 1}}},
           {"no list", R"({"colors": "#aaa"})", {}},
           {"none", "null", {}},
       }) {
    EXPECT_EQ(gradientStops(parsed(c.gradient)), c.want) << c.name;
  }
}

TEST(GradientDef, WritesRadialAndTurnedLinearGradients) {
  // A radial gradient ignores the rotation of 45. The first stop has no position and gets 0, 0.333
  // is written as 0.33, and the last entry is dropped because its colour is outside the grammar.
  EXPECT_EQ(gradientDef("g1", parsed(R"j({"gradientType": "radial", "rotation": 45,
                "colors": [{"color": "#fff"}, {"color": "rgb(1 2 3 / 50%)", "position": 0.333},
                           {"color": "a\"b", "position": 1}]})j")),
            "<radialGradient id=\"g1\"><stop offset=\"0\" stop-color=\"#fff\"/>"
            "<stop offset=\"0.33\" stop-color=\"rgb(1 2 3 / 50%)\"/></radialGradient>");
  // A gradient type other than radial, here "angular", is written as a linear one turned about the
  // middle of the box.
  EXPECT_EQ(gradientDef("g2", parsed(R"({"gradientType": "angular", "rotation": 22.5,
                "colors": [{"color": "#000", "position": 0.5}]})")),
            "<linearGradient id=\"g2\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\" "
            "gradientTransform=\"rotate(22.5 .5 .5)\"><stop offset=\"0.5\" stop-color=\"#000\"/>"
            "</linearGradient>");
  // A rotation given as text reads as 0, and a gradient without colours still yields an element,
  // only with no stops in it.
  EXPECT_EQ(gradientDef("g3", parsed(R"({"rotation": "90"})")),
            "<linearGradient id=\"g3\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\" "
            "gradientTransform=\"rotate(0 .5 .5)\"></linearGradient>");
}

}  // namespace
}  // namespace vantle::execute
