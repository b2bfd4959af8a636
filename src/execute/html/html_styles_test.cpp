/*
 * Tests the style helpers bottom up: reading a pixel length, splitting declarations, then applying
 * them to a node, where parseStyleText supplies the input.
 */
#include "execute/html/html_styles.h"

#include <gtest/gtest.h>

#include "doc/doc_testing.h"

namespace vantle::execute {
namespace {

TEST(HTMLStyles, ParsePx) {
  struct Case {
    const char* in;
    double want;
    bool ok;
  };
  // The unit is optional and only one is removed, so "12pxpx" leaves "12px" and fails. "1e400" has
  // a valid shape but doesn't fit a double, and "1e" lacks its exponent digits.
  const Case cases[] = {
      {"12", 12, true},      {" 12px ", 12, true}, {"12 px", 12, true}, {"-1.5px", -1.5, true},
      {"+3", 3, true},       {".5", 0.5, true},    {"5.", 5, true},     {"1e2px", 100, true},
      {"2em", 0, false},     {"50%", 0, false},    {"auto", 0, false},  {"px", 0, false},
      {"Infinity", 0, false}, {"NaN", 0, false},   {"1e400", 0, false}, {"0x10", 0, false},
      {"12pxpx", 0, false},  {"", 0, false},       {"1e", 0, false},    {"- 1", 0, false},
  };
  for (const Case& c : cases) {
    auto got = parsePx(c.in);
    EXPECT_EQ(got.has_value(), c.ok) << c.in;
    if (got && c.ok) {
      EXPECT_EQ(*got, c.want) << c.in;
    }
  }
}

TEST(HTMLStyles, ParseStyleText) {
  // The second color replaces the first, Color stays a separate key, and only the first colon
  // splits, so url keeps "a:b".
  styleDecls d = parseStyleText(" color : red ;junk; Color:blue; color: green; url: a:b ;;");
  EXPECT_EQ(d, (styleDecls{{"color", "green"}, {"Color", "blue"}, {"url", "a:b"}}));
  EXPECT_TRUE(parseStyleText("").empty());
}

TEST(HTMLStyles, ApplyInlineStyles) {
  json::Value node = json::Value::Object({{"fill", "#333333"}, {"fontSize", 16}});
  // Red wins although background-color is written later, because the order of application is fixed
  // in the code. The unreadable 2em leaves the size at 16, while auto and 50% add no member at
  // all.
  applyInlineStyles(node, parseStyleText("color: red; background-color: blue; font-size: 2em; "
                                         "font-weight: bold; border-radius: 6px; width: 10px; "
                                         "height: auto; text-align: center; opacity: 50%"));
  EXPECT_EQ(doc::testing::Text(node),
            doc::testing::Text(doc::testing::JSON(
                R"({"fill":"red","fontSize":16,"fontWeight":"bold","cornerRadius":6,"width":10,"textAlign":"center"})")));

  json::Value other = json::Value::Object();
  applyInlineStyles(other, parseStyleText("background-color: rgb(1, 2, 3); opacity: 0.25; font-size: 18px"));
  EXPECT_EQ(doc::testing::Text(other),
            doc::testing::Text(doc::testing::JSON(R"j({"fill":"rgb(1, 2, 3)","opacity":0.25,"fontSize":18})j")));
}

}  // namespace
}  // namespace vantle::execute
