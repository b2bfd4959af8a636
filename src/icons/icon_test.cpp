/*
 * Checks the exact text of an icon's svg element through one table of cases, covering the order of
 * attributes, the default fill, the form of sizes, the colour pair, extra text and the escaping of
 * values.
 */
#include "icons/icon.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantle::icons {
namespace {

TEST(IconSVG, WritesOneStandaloneElement) {
  const Icon stroked{.Library = "lucide",
                     .Name = "house",
                     .Variant = "default",
                     .Attrs = {{"viewBox", "0 0 24 24"},
                               {"stroke-width", "2"},
                               {"fill", "none"},
                               {"stroke", "currentColor"}},
                     .Body = "<path d=\"M3 9l9-7\"/>"};
  // Has no fill, so the element gets currentColor; the unset fields stay empty and do not affect
  // the output.
  const Icon filled{.Attrs = {{"viewBox", "0 0 24 24"}}, .Body = "<path/>"};
  // Both values hold characters that could break the markup. The wanted text escapes the quote,
  // ampersand and less-than sign but leaves the greater-than sign, which may stand in a quoted
  // value.
  const Icon hostile{.Attrs = {{"viewBox", "0 0 24 24\" onload=\"x"}, {"fill", "a&b<c>d"}},
                     .Body = "<path/>"};
  // The icon is held by reference, so the icons above must outlive the table.
  struct row {
    std::string name;
    const Icon& icon;
    std::string color, extra;
    double w, h;
    std::string want;
  };
  // Whole strings are compared, so a changed order or blank fails too. The width 1e7 must come out
  // as 10000000, without an exponent.
  for (const row& c : std::vector<row>{
           {"attributes by name, own fill kept", stroked, "", "", 24, 24,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"none\" stroke=\"currentColor\" "
            "stroke-width=\"2\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">"
            "<path d=\"M3 9l9-7\"/></svg>"},
           {"default fill, sizes not rounded", filled, "", "", 20.125, 0.333,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"currentColor\" "
            "width=\"20.125\" height=\"0.333\"><path/></svg>"},
           {"colour and style", filled, "#ff0000", "", 16, 16,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"currentColor\" "
            "width=\"16\" height=\"16\" color=\"#ff0000\" style=\"color:#ff0000\"><path/></svg>"},
           {"extra attributes last", filled, "#00f", "x=\"4\" y=\"8\"", 16, 16,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"currentColor\" "
            "width=\"16\" height=\"16\" color=\"#00f\" style=\"color:#00f\" x=\"4\" y=\"8\">"
            "<path/></svg>"},
           {"a colour cannot end its attribute", filled, "red\" onload=\"x", "", 1e7, 2,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"currentColor\" "
            "width=\"10000000\" height=\"2\" color=\"red&quot; onload=&quot;x\" "
            "style=\"color:red&quot; onload=&quot;x\"><path/></svg>"},
           {"attribute values cannot end their attribute either", hostile, "a<b&c", "", 1, 1,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"a&amp;b&lt;c>d\" "
            "viewBox=\"0 0 24 24&quot; onload=&quot;x\" width=\"1\" height=\"1\" "
            "color=\"a&lt;b&amp;c\" style=\"color:a&lt;b&amp;c\"><path/></svg>"},
       }) {
    EXPECT_EQ(c.icon.SVG(c.color, c.extra, c.w, c.h), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vantle::icons
