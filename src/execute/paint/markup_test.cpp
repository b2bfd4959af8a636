/*
 * Checks the small text helpers that put document values into HTML, CSS and SVG: number printing,
 * markup escaping, CSS string escaping and the choice of loadable addresses. The expected texts
 * are exact, so a change in rounding, spacing or letter case shows up here.
 */
#include "execute/paint/markup.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantle::execute {
namespace {

TEST(Fnum, RoundsHalfAwayToTwoDecimalsWithoutExponent) {
  struct row {
    double v;
    std::string want;
  };
  // For 0.125 the scaled value 12.5 rounds away from zero to 13, giving 0.13. For -0.001 it is
  // -0.1, which rounds to negative zero and keeps its sign.
  for (const row& c : std::vector<row>{
           {3.14159, "3.14"},
           {0.125, "0.13"},
           {-0.125, "-0.13"},
           {-0.001, "-0"},
           {1e7, "10000000"},
           {1.5, "1.5"},
           {2, "2"},
           {0, "0"},
           {0.1 + 0.2, "0.3"},
           {1e15, "1000000000000000"},
           {0.004, "0"},
           {123456.789, "123456.79"},
           {std::nan(""), "0"},
           {std::numeric_limits<double>::infinity(), "0"},
       }) {
    EXPECT_EQ(fnum(c.v), c.want) << c.v;
  }
  EXPECT_EQ(px(12.345), "12.35px");
  EXPECT_EQ(px(-0.001), "-0px");
}

TEST(Esc, EscapesMarkupCharactersOnce) {
  EXPECT_EQ(esc("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; 'd'&gt;");
  EXPECT_EQ(esc("&amp; &#39;"), "&amp;amp; &amp;#39;");  // an entity is escaped again
  EXPECT_EQ(esc(json::Value("<x>")), "&lt;x&gt;");
  // A number is not converted to text: only string values produce output.
  EXPECT_EQ(esc(json::Value(42)), "");
  EXPECT_EQ(esc(json::Value()), "");
}

TEST(CssString, EscapesForASingleQuotedString) {
  EXPECT_EQ(cssString("a\\b'c\"d"), "a\\\\b\\'c\"d");
  // The carriage return is dropped and the line feed escaped, so a "\r\n" pair yields one escape,
  // not two.
  EXPECT_EQ(cssString("one\r\ntwo\nthree"), "one\\a two\\a three");
  EXPECT_EQ(cssString(""), "");
  // A form feed or any other control character cannot end the string.
  EXPECT_EQ(cssString("a\fb\x01" "c\x1f\x7f"), "a\\c b\\1 c\\1f \\7f ");
}

TEST(LoadableURL, WebAddressesEverywhereFilesAndImagesOnlyForFills) {
  struct row {
    std::string url;
    std::string fill, page;  // the result for an image fill and for a page
  };
  // Trimming comes before the control character check, so the trailing line feed after A.png is
  // harmless while a tab inside an address rejects it. Schemes match in any case, but the result
  // keeps the original letters. In "a%2" the percent sign lacks its second digit, and "vantle:"
  // counts as a scheme, so neither passes as a relative reference.
  for (const row& c : std::vector<row>{
           {"https://example.com/a.png", "https://example.com/a.png", "https://example.com/a.png"},
           {"  HTTP://Example.com/A.png\n", "HTTP://Example.com/A.png", "HTTP://Example.com/A.png"},
           {"Https://x.test", "Https://x.test", "Https://x.test"},
           {"//example.com/a.png", "", ""},
           {"ftp://example.com/a.png", "", ""},
           {"javascript:alert(1)", "", ""},
           {"file:///etc/passwd", "", ""},
           {"vantle:pending-image-abc", "", ""},
           {"data:text/html,<b>x</b>", "", ""},
           {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA", ""},
           {"DATA:IMAGE/png;base64,AA", "DATA:IMAGE/png;base64,AA", ""},
           {"./assets/a.png", "./assets/a.png", ""},
           {"assets/photo 1.png", "assets/photo 1.png", ""},
           {"../a%20b.png", "../a%20b.png", ""},
           {"/abs/a.png", "/abs/a.png", ""},
           {"a%zz.png", "", ""},
           {"a%2", "", ""},
           {"a\tb.png", "", ""},
           {"a\x7f.png", "", ""},
           {"http://x.test/a\x0c');background:url('http://127.0.0.1:38999/x", "", ""},
           {"https://x.test/a\tb.png", "", ""},
           {"data:image/png;base64,A\x0c" "A", "", ""},
           {"", "", ""},
       }) {
    // Each address goes through both modes, since data images and relative references pass for
    // fills but not for pages.
    EXPECT_EQ(loadableURL(c.url, false), c.fill) << c.url;
    EXPECT_EQ(loadableURL(c.url, true), c.page) << c.url;
  }
}

}  // namespace
}  // namespace vantle::execute
