/*
 * Pins the exact wording of ParseSVGOptions' refusals and the values it accepts. J turns a case's
 * JSON text into the value a script would have passed, with empty text for no options. Refusals
 * compare the whole error text, so a change of wording in the parser must be made here as well.
 */
#include "execute/script/svg_options.h"

#include <gtest/gtest.h>

#include "json/parse.h"

namespace vantle::execute {
namespace {

json::Value J(std::string_view text) {
  if (text.empty()) return json::Value();
  auto v = json::Parse(text);
  // An ASSERT can't be used in a function that returns a value, so bad JSON is recorded as a
  // failure and the test goes on with null.
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(json::Value());
}

TEST(ParseSVGOptions, Refusals) {
  struct Case {
    const char* kind;
    const char* options;
    const char* want;
  };
  // The thirteen-entry palette is refused for its size before a colour is looked at, so "#1" not
  // being a colour doesn't show. In ["#fff", 5] the first entry passes and the number is shown as
  // "5".
  const Case cases[] = {
      {"ai", R"({})", R"(Generate("ai") takes no options; palette and background are for Generate("svg"))"},
      {"svg", R"([1])",
       R"(Generate("svg") options must be an object like {palette: ["#0F4C5C", "#FFFFFF"], background: "remove"})"},
      {"svg", R"({"palette":[]})", R"(palette takes 1 to 12 hex colors, like ["#0F4C5C", "#FFFFFF"])"},
      {"svg", R"({"palette":"#fff"})", R"(palette takes 1 to 12 hex colors, like ["#0F4C5C", "#FFFFFF"])"},
      {"svg", R"({"palette":["#1","#2","#3","#4","#5","#6","#7","#8","#9","#a","#b","#c","#d"]})",
       R"(palette takes 1 to 12 hex colors, like ["#0F4C5C", "#FFFFFF"])"},
      {"svg", R"({"palette":["0F4C5C"]})",
       R"(palette color "0F4C5C" is not a hex color like #0F4C5C; use the hex values of the style variables)"},
      {"svg", R"({"palette":["#fff", 5]})",
       R"(palette color "5" is not a hex color like #0F4C5C; use the hex values of the style variables)"},
      {"svg", R"({"palette":["#ffff"]})",
       R"(palette color "#ffff" is not a hex color like #0F4C5C; use the hex values of the style variables)"},
      {"svg", R"({"background":"transparent"})", R"(background is "keep" (the default) or "remove", not "transparent")"},
      {"svg", R"({"background":true})", R"(background is "keep" (the default) or "remove", not "true")"},
      {"svg", R"({"style":"flat"})", R"(unknown Generate("svg") option "style" (want palette, background))"},
  };
  for (const Case& c : cases) {
    auto got = ParseSVGOptions(c.kind, J(c.options));
    ASSERT_FALSE(got.has_value()) << c.options;
    EXPECT_EQ(got.error().Text(), c.want) << c.options;
  }
}

TEST(ParseSVGOptions, Accepted) {
  // No options are fine for any kind.
  for (const char* kind : {"ai", "stock", "svg", "whatever"}) {
    // The kind isn't looked at when there are no options, so even an unknown one passes.
    auto none = ParseSVGOptions(kind, json::Value());
    ASSERT_TRUE(none.has_value()) << kind;
    EXPECT_EQ(*none, SVGOptions{});
  }
  auto got = ParseSVGOptions("svg", J(R"({"palette":["#0f4c5c","#FFF","#A1b2C3"],"background":"remove"})"));
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  // Order and letter case must survive.
  EXPECT_EQ(got->palette, (std::vector<std::string>{"#0f4c5c", "#FFF", "#A1b2C3"}));
  EXPECT_TRUE(got->removeBackground);

  auto keep = ParseSVGOptions("svg", J(R"({"background":"keep"})"));
  ASSERT_TRUE(keep.has_value());
  EXPECT_FALSE(keep->removeBackground);
  EXPECT_TRUE(keep->palette.empty());
}

}  // namespace
}  // namespace vantle::execute
