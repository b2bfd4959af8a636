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
  if (!p.color.empty()) return "color:" + p.color;
  if (!p.gradient.IsNull()) return "gradient:" + p.gradient.Get("id").AsString();
  if (!p.image.IsNull()) return "image:" + p.image.Get("id").AsString();
  return "";
}

TEST(PaintOf, TakesTheTopmostVisibleLayer) {
  struct row {
    std::string name, fill, want;
  };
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
    EXPECT_EQ(p.empty(), c.want.empty()) << c.name;
  }
}

TEST(PaintFirstColor, ColourThenFirstGradientStopThenNothing) {
  EXPECT_EQ(paintOf(parsed(R"("#abc")")).firstColor(), "#abc");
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
  for (const row& c : std::vector<row>{
           {"three without positions", R"({"colors": [{"color": "#a"}, {"color": "#b"}, {"color": "#c"}]})",
            {{"#a", 0}, {"#b", 0.5}, {"#c", 1}}},
           {"colourless entry skipped but counted",
            R"({"colors": [{"color": "#a"}, {"position": 0.3}, {"color": ""}, {"color": "#d"}, {"color": "#e"}]})",
            {{"#a", 0}, {"#d", 0.75}, {"#e", 1}}},
           {"one stop", R"({"colors": [{"color": "#a"}]})", {{"#a", 0}}},
           {"positions as given, not clamped",
            R"({"colors": [{"color": "#a", "position": 1.5}, {"color": "#b", "position": "x"}]})",
            {{"#a", 1.5}, {"#b", 1}}},
           {"items that are not objects", R"({"colors": ["#a", {"color": "#b"}]})", {{"#b", 1}}},
           {"no list", R"({"colors": "#a"})", {}},
           {"none", "null", {}},
       }) {
    EXPECT_EQ(gradientStops(parsed(c.gradient)), c.want) << c.name;
  }
}

TEST(GradientDef, WritesRadialAndTurnedLinearGradients) {
  EXPECT_EQ(gradientDef("g1", parsed(R"({"gradientType": "radial", "rotation": 45,
                "colors": [{"color": "#fff"}, {"color": "a\"b", "position": 0.333}]})")),
            "<radialGradient id=\"g1\"><stop offset=\"0\" stop-color=\"#fff\"/>"
            "<stop offset=\"0.33\" stop-color=\"a&quot;b\"/></radialGradient>");
  EXPECT_EQ(gradientDef("g2", parsed(R"({"gradientType": "angular", "rotation": 22.5,
                "colors": [{"color": "#000", "position": 0.5}]})")),
            "<linearGradient id=\"g2\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\" "
            "gradientTransform=\"rotate(22.5 .5 .5)\"><stop offset=\"0.5\" stop-color=\"#000\"/>"
            "</linearGradient>");
  EXPECT_EQ(gradientDef("g3", parsed(R"({"rotation": "90"})")),
            "<linearGradient id=\"g3\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\" "
            "gradientTransform=\"rotate(0 .5 .5)\"></linearGradient>");
}

}  // namespace
}  // namespace vantle::execute
