// Colour texts and palette snapping.
#include "svgx/colour.h"

#include <cmath>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/write.h"
#include "svgx/palette.h"

namespace vantle::svgx {
namespace {

// Rows with ok false leave out the channels, which are then zero and never compared. The clamped
// rows and the "1,,2" row pin how lenient the function form is, while the "#" rows show that a
// wrong length or digit refuses the whole text.
TEST(ParseColor, ReadsHexNamesAndRgbForms) {
  struct Case {
    const char* text;
    bool ok;
    double r, g, b, a;
  };
  const Case cases[] = {
      {"#abc", true, 0xAA, 0xBB, 0xCC, 1},
      {"#abc8", true, 0xAA, 0xBB, 0xCC, 0x88 / 255.0},
      {"#A0B1C2", true, 0xA0, 0xB1, 0xC2, 1},
      {"#ff000080", true, 255, 0, 0, 128 / 255.0},
      {"  Navy ", true, 0, 0, 0x80, 1},
      {"GREY", true, 0x80, 0x80, 0x80, 1},
      {"rgb(1, 2, 3)", true, 1, 2, 3, 1},
      {"rgba(255, 0, 0, 0.5)", true, 255, 0, 0, 0.5},
      {"rgb(100%, 0%, 50%)", true, 255, 0, 127.5, 1},
      {"rgb(300, -5, 0)", true, 255, 0, 0, 1},
      {"rgb(1 2 3 / 50%)", true, 1, 2, 3, 0.5},
      {"rgba(1,2,3)", true, 1, 2, 3, 1},
      {"rgb(1, 2, 3, 7)", true, 1, 2, 3, 1},
      {"rgb(1,,2 ,  3)", true, 1, 2, 3, 1},
      {"#ab", false},
      {"#abcde", false},
      {"#ggg", false},
      {"#+1234567", false},
      {"rgb(1, 2)", false},
      {"rgb(1, 2, 3, 4, 5)", false},
      {"rgb(1, 2, 3", false},
      {"rgb(a, 2, 3)", false},
      {"rgb(inf, 2, 3)", false},
      {"rgb(1e999, 2, 3)", false},
      {"hsl(0, 100%, 50%)", false},
      {"none", false},
      {"transparent", false},
      {"currentColor", false},
      {"url(#g)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto got = parseColor(c.text);
    // Fatal, because the channel checks below read through got and need a value there.
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    // Allows for a few units of rounding, which the percent rows need: 50 × 2.55 is not exactly
    // 127.5 in doubles.
    EXPECT_DOUBLE_EQ(got->r, c.r) << c.text;
    EXPECT_DOUBLE_EQ(got->g, c.g) << c.text;
    EXPECT_DOUBLE_EQ(got->b, c.b) << c.text;
    EXPECT_DOUBLE_EQ(got->a, c.a) << c.text;
  }
}

TEST(ParseColor, HexAndOklab) {
  // 127.5 rounds up to 128 (80), 0.4 down to 0 and 254.5 up to 255 (FF); the alpha of 0.2 leaves
  // no trace.
  EXPECT_EQ((rgbaColor{127.5, 0.4, 254.5, 0.2}).hex(), "#8000FF");
  // 50 × 2.55 falls just below 127.5 in doubles.
  EXPECT_EQ(parseColor("rgb(100%, 50%, 10%)")->hex(), "#FF7F1A");
  // White is L 1 with no hue, black L 0; pure red has a positive a and b.
  const auto white = parseColor("white")->oklab(), black = parseColor("black")->oklab();
  const auto red = parseColor("red")->oklab();
  EXPECT_NEAR(white[0], 1, 1e-4);
  EXPECT_NEAR(white[1], 0, 1e-4);
  EXPECT_NEAR(white[2], 0, 1e-4);
  // Exact equality works for black alone: zero stays zero through the linear step, the cube roots
  // and the sums. The other colours pass through rounded constants and need a tolerance.
  EXPECT_EQ(black, (std::array<double, 3>{0, 0, 0}));
  EXPECT_NEAR(red[0], 0.62796, 1e-4);
  EXPECT_NEAR(red[1], 0.22486, 1e-4);
  EXPECT_NEAR(red[2], 0.12585, 1e-4);
}

// The rows with alpha show when the two extra digits appear: 0.5 and "80" both end in 80, an alpha
// of 0 ends in 00, and "#f00f" has full alpha and so gets none. Texts that can't be read must come
// back character for character.
TEST(SnapColor, NearestSwatchKeepsAlpha) {
  const std::vector<swatch> dark = swatchesOf({"#112233", "#FFEEDD"});
  const std::vector<swatch> red = swatchesOf({"#EE1111"});
  struct Case {
    const char* in;
    const std::vector<swatch>* palette;
    const char* want;
  } cases[] = {
      {"#000", &dark, "#112233"},
      {"white", &dark, "#FFEEDD"},
      {"#ff000080", &red, "#EE111180"},
      {"rgba(255, 0, 0, 0.5)", &red, "#EE111180"},
      {"rgba(255, 0, 0, 0)", &red, "#EE111100"},
      {"#f00f", &red, "#EE1111"},
      {"none", &red, "none"},
      {"currentColor", &red, "currentColor"},
      {"hsl(0, 100%, 50%)", &red, "hsl(0, 100%, 50%)"},
      {"rgb(1, 2)", &red, "rgb(1, 2)"},
      {"rgb(1, 2, 3", &red, "rgb(1, 2, 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(snapColor(c.in, *c.palette), c.want) << c.in;

  // Two swatches at the same distance: the earlier one wins.
  const std::vector<swatch> twins = {{"#111111", {0.5, 0, 0}}, {"#222222", {0.5, 0, 0}}};
  // The coordinates are set by hand, equal to each other and unrelated to the hex texts, because
  // only an exact tie reaches this case.
  EXPECT_EQ(snapColor("#777", twins), "#111111");

  // Palette entries lose their alpha; unreadable ones are skipped.
  const std::vector<swatch> s = swatchesOf({"#abc", "#abcd", "tomato", "rgb(1,2)"});
  // "#abcd" loses its alpha and so equals "#abc"; duplicates are kept, and "tomato" is not among
  // the known names.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].hex, "#AABBCC");
  EXPECT_EQ(s[1].hex, "#AABBCC");
}

// Makes path nodes from a JSON list of fill and stroke members. The text must be valid JSON, since
// the parse result is read unchecked. Stroke is set only when the member is present, which keeps
// "no stroke" apart from a stroke with some value.
std::vector<PathNode> nodes(const char* fills) {
  std::vector<PathNode> out;
  json::Value list = *json::Parse(fills);
  for (const json::Value& f : list.Items()) {
    PathNode n;
    n.Fill = f.Get("fill");
    if (f.Has("stroke")) n.Stroke = f.Get("stroke");
    out.push_back(std::move(n));
  }
  return out;
}

// Covers plain texts, texts that aren't colours, and a gradient whose last two stops, a bare 5 and
// a color of 7, have nothing to snap and must survive in place.
TEST(SnapColors, FillsStrokesAndGradientStopsInPlace) {
  std::vector<PathNode> ns = nodes(R"~([
    {"fill": "#000", "stroke": "#fff"},
    {"fill": "none", "stroke": "currentColor"},
    {"fill": {"type": "gradient", "gradientType": "linear", "rotation": 90,
              "colors": [{"color": "#000000", "position": 0}, {"color": "#ffffff", "position": 0.7}, 5, {"color": 7}]}}
  ])~");
  // Refers to the same record as the node's fill, so the SameAs check below fails if snapping
  // replaced the record instead of editing it.
  const json::Value gradient = ns[2].Fill;
  SnapColors(ns, {"#222222", "#DDDDDD"});
  EXPECT_EQ(ns[0].Fill.AsString(), "#222222");
  EXPECT_EQ(ns[0].Stroke->AsString(), "#DDDDDD");
  EXPECT_EQ(ns[1].Fill.AsString(), "none");
  EXPECT_EQ(ns[1].Stroke->AsString(), "currentColor");
  EXPECT_TRUE(ns[2].Fill.SameAs(gradient));
  EXPECT_FALSE(ns[2].Stroke.has_value());
  EXPECT_EQ(*json::Write(ns[2].Fill),
            R"~({"colors":[{"color":"#222222","position":0},{"color":"#DDDDDD","position":0.7},5,{"color":7}],)~"
            R"~("gradientType":"linear","rotation":90,"type":"gradient"})~");
}

// Neither an empty palette nor one with only unreadable entries yields a swatch. The short "#000"
// and the name "red" must keep their spelling, which shows that colours aren't even rewritten into
// the six-digit form.
TEST(SnapColors, UnreadablePaletteChangesNothing) {
  for (const std::vector<std::string>& palette : {std::vector<std::string>{}, {"sky", "brand blue", "hsl(1,2%,3%)"}}) {
    std::vector<PathNode> ns = nodes(R"~([{"fill": "#123456", "stroke": "red"},
      {"fill": {"type": "gradient", "colors": [{"color": "#000", "position": 0}]}}])~");
    SnapColors(ns, palette);
    EXPECT_EQ(ns[0].Fill.AsString(), "#123456");
    EXPECT_EQ(ns[0].Stroke->AsString(), "red");
    EXPECT_EQ(ns[1].Fill.Get("colors").At(0).Get("color").AsString(), "#000");
  }
}

}  // namespace
}  // namespace vantle::svgx
