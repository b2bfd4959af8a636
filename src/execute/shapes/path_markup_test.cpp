/*
 * Compares the exact markup and gradient definitions that pathMarkup returns for a table of nodes,
 * and checks that the geometry is escaped. The strings are matched whole, so a change in attribute
 * order, spacing or number format fails the tests too.
 */
#include "execute/shapes/path_markup.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"

namespace vantle::execute {
namespace {

using testing::parsed;

// An id maker as a writer hands one out: prefix and a running number.
struct pathIds {
  // Counts across all prefixes and is raised before use, so the first id is "t-grad1".
  int next = 0;
  std::vector<std::string> asked;
  idMaker maker() {
    // The returned function writes to this object through the captured pointer, so the pathIds
    // must outlive it and stay where it is.
    return [this](std::string_view prefix) {
      asked.emplace_back(prefix);
      return fmt::format("t-{}{}", prefix, ++next);
    };
  }
};

// Each row gives a node, the definitions expected in order and the whole element. Between them the
// rows cover the fallback to "none", the fill's gradient being numbered before the stroke's, the
// optional attributes and their order, and the two strokeWidth forms: a list, which yields its top
// side, and 0, which drops the stroke along with its cap.
TEST(PathMarkup, PaintsAndStrokesThePath) {
  struct row {
    std::string name, node;
    std::vector<std::string> defs;
    std::string markup;
  };
  // Spliced into the row's JSON as the fill, so the input and the definition expected for it below
  // have to change together.
  const std::string grad = R"({"type": "gradient", "colors": [{"color": "#f00"}, {"color": "#00f"}]})";
  const std::string gradDef1 =
      "<linearGradient id=\"t-grad1\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\" "
      "gradientTransform=\"rotate(0 .5 .5)\"><stop offset=\"0\" stop-color=\"#f00\"/>"
      "<stop offset=\"1\" stop-color=\"#00f\"/></linearGradient>";
  for (const row& c : std::vector<row>{
           {"colour fill only", R"({"fill": "#123456"})", {},
            "<path d=\"M0 0L10 10\" fill=\"#123456\" fill-rule=\"nonzero\"/>"},
           {"no fill, none, image", R"({"fill": [{"type": "image", "url": "a.png"}]})", {},
            "<path d=\"M0 0L10 10\" fill=\"none\" fill-rule=\"nonzero\"/>"},
           {"fill none", R"({"fill": "none", "fillRule": "evenodd"})", {},
            "<path d=\"M0 0L10 10\" fill=\"none\" fill-rule=\"evenodd\"/>"},
           {"gradient fill and gradient stroke, fill first",
            R"({"fill": )" + grad + R"(, "stroke": {"type": "gradient", "rotation": 90,
                "colors": [{"color": "#0f0"}]}, "strokeWidth": 2.5})",
            {gradDef1,
             "<linearGradient id=\"t-grad2\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\" "
             "gradientTransform=\"rotate(90 .5 .5)\"><stop offset=\"0\" stop-color=\"#0f0\"/>"
             "</linearGradient>"},
            "<path d=\"M0 0L10 10\" fill=\"url(#t-grad1)\" fill-rule=\"nonzero\" "
            "stroke=\"url(#t-grad2)\" stroke-width=\"2.5\"/>"},
           {"colour stroke with caps, joins and transform",
            R"json({"fill": "#fff", "stroke": {"fill": "rgb(1 2 3)", "thickness": 3}, "strokeLinecap": "round",
                "strokeLinejoin": "bevel", "svgTransform": "translate(1 2) scale(0.5)",
                "fillRule": "nonzero"})json",
            {},
            "<path d=\"M0 0L10 10\" fill=\"#fff\" fill-rule=\"nonzero\" stroke=\"rgb(1 2 3)\" "
            "stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"bevel\" "
            "transform=\"translate(1 2) scale(0.5)\"/>"},
           {"stroke width of the top side", R"({"stroke": "#000", "strokeWidth": [4, 1, 1, 1]})", {},
            "<path d=\"M0 0L10 10\" fill=\"none\" fill-rule=\"nonzero\" stroke=\"#000\" "
            "stroke-width=\"4\"/>"},
           {"strokeWidth 0 gives no stroke", R"({"stroke": "#000", "strokeWidth": 0,
                "strokeLinecap": "round"})", {},
            "<path d=\"M0 0L10 10\" fill=\"none\" fill-rule=\"nonzero\"/>"},
       }) {
    // A new maker for each row restarts the numbering, so the expected ids don't depend on the
    // order of the rows.
    pathIds maker;
    const svgMarkup got = pathMarkup(parsed(c.node), "M0 0L10 10", maker.maker());
    EXPECT_EQ(got.defs, c.defs) << c.name;
    EXPECT_EQ(got.markup, c.markup) << c.name;
    // One id per definition: a row without gradients must not ask for any, and none may be
    // requested and then left undefined.
    EXPECT_EQ(maker.asked.size(), c.defs.size()) << c.name;
  }
}

// The quote in the geometry would close the d attribute early and let the rest be read as markup.
// Escaped, it stays part of the attribute's value. The empty node also shows the defaults: no
// fill, the nonzero rule and no stroke.
TEST(PathMarkup, EscapesTheGeometry) {
  pathIds maker;
  EXPECT_EQ(pathMarkup(parsed("{}"), "M0 0\"/><script>", maker.maker()).markup,
            "<path d=\"M0 0&quot;/&gt;&lt;script&gt;\" fill=\"none\" fill-rule=\"nonzero\"/>");
}

}  // namespace
}  // namespace vantle::execute
