// Empty images, contrast, small text and the colour arithmetic of the checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "doc/doc_testing.h"
#include "execute/lint/design_lint.h"
#include "execute/lint/lint_testing.h"

namespace vantle::execute {
namespace {

using linttest::lintDoc;
using linttest::texts;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the colour arithmetic and the node readers by direct calls, then runs the empty-image,
// contrast and small-text checks on small screens written as JSON. The screen built here has the
// id "S" and no layout, so children stay at their own x and y, and nested cards supply the
// ancestors that the contrast check climbs. The builders paste their fill, extra and props
// arguments in as raw JSON, so extras must begin with a comma and colours need their own quotes.
// The tables compare the whole message, so a change of wording in a check has to be made in the
// finding builders too.
std::string screen(std::string_view kids, double width = 390, std::string_view extra = "") {
  return fmt::format(R"([{{"id":"S","type":"frame","name":"Screen","layout":"none",
                           "width":{},"height":800{},"children":[{}]}}])",
                     width, extra, kids);
}

TEST(LintColour, Arithmetic) {
  const rgba white{1, 1, 1, 1};
  const rgba black{0, 0, 0, 1};
  EXPECT_EQ(over(rgba{1, 1, 1, 0.5}, black), (rgba{0.5, 0.5, 0.5, 1}));
  // A fully transparent top leaves the lower colour as it is, and the result is opaque although
  // the lower alpha was 0.2.
  EXPECT_EQ(over(rgba{0, 0, 0, 0}, rgba{1, 0, 0, 0.2}), (rgba{1, 0, 0, 1}));
  EXPECT_EQ(hex(rgba{127.5 / 255, 0, 1, 0}), "#8000FF");  // half rounds up, alpha not printed
  EXPECT_EQ(hex(rgba{0.2, 0.4, 0.6, 1}), "#336699");
  EXPECT_DOUBLE_EQ(luminance(white), 1);
  EXPECT_DOUBLE_EQ(luminance(black), 0);
  // Takes the power branch: ((0.5 + 0.055) / 1.055) ^ 2.4 is about 0.21404. Equal channels keep
  // that value because the weights add up to 1.
  EXPECT_NEAR(luminance(rgba{0.5, 0.5, 0.5, 1}), 0.21404, 1e-5);
  EXPECT_NEAR(luminance(rgba{0.03, 0, 0, 1}), 0.2126 * 0.03 / 12.92, 1e-12);  // linear below
  EXPECT_DOUBLE_EQ(contrastRatio(white, black), 21);
  // Swapping the two colours must not turn the ratio into 1 / 21.
  EXPECT_DOUBLE_EQ(contrastRatio(black, white), 21);
  // Just short of the 4.5 limit, which makes this grey on white the borderline pair of the
  // contrast table below.
  EXPECT_NEAR(contrastRatio(parseRGBA("#777777").first, white), 4.478, 1e-3);
}

TEST(LintColour, NodeHelpers) {
  using doc::testing::JSON;
  // Weight and opacity are read independently, so each row tests one value of both. A weight may
  // be a numeric string, whereas the opacity "0.5" is ignored; 1.5 and -0.1 fall back to 1, but 0
  // stays 0.
  const struct {
    const char* node;
    double weight;
    double opacity;
  } cases[] = {
      {R"({"fontWeight":700,"opacity":0.5})", 700, 0.5},
      {R"({"fontWeight":"600","opacity":0})", 600, 0},
      {R"({"fontWeight":"Bold","opacity":1})", 700, 1},
      {R"({"fontWeight":"SEMIBOLD","opacity":1.5})", 600, 1},
      {R"({"fontWeight":"heavy","opacity":-0.1})", 400, 1},
      {R"({"fontWeight":true,"opacity":"0.5"})", 400, 1},
      {R"({})", 400, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(fontWeightOf(JSON(c.node)), c.weight);
    EXPECT_EQ(opacityOf(JSON(c.node)), c.opacity);
  }

  // The colour's alpha 0x80 is 128 of 255, and the node's opacity halves it again.
  auto [half, ok] = solidFill(JSON(R"({"fill":"#FFFFFF80","opacity":0.5})"));
  EXPECT_TRUE(ok);
  EXPECT_DOUBLE_EQ(half.a, 128.0 / 255 * 0.5);
  // Of two plain colours in a list, the last one is the fill that counts.
  EXPECT_EQ(solidFill(JSON(R"({"fill":["#000000","#336699"]})")),
            std::make_pair(parseRGBA("#336699").first, true));
  // A colour name does not parse, so the fill is reported as unknown and not as some default
  // colour.
  EXPECT_FALSE(solidFill(JSON(R"({"fill":"red"})")).second);
  EXPECT_FALSE(solidFill(JSON(
      R"({"fill":{"type":"gradient","stops":[{"color":"#000000","position":0},{"color":"#FFFFFF","position":1}]}})")).second);
  EXPECT_FALSE(solidFill(JSON(R"({"fill":{"type":"image","url":"a.png"}})")).second);

  const layout::Box in{10, 10, 100, 20};
  // Short by exactly half a pixel on all four sides: it starts at 10.5 and ends at 109.5 and 29.5,
  // against 10, 110 and 30.
  EXPECT_TRUE(covers({10.5, 10.5, 99, 19}, in));
  // The three misses each break one edge by a tenth of a pixel: the left at 10.6, the right at
  // 109.4 and the bottom at 29.4.
  EXPECT_FALSE(covers({10.6, 10, 100, 20}, in));
  EXPECT_FALSE(covers({10, 10, 99.4, 20}, in));
  EXPECT_FALSE(covers({10, 10, 100, 19.4}, in));
}

// The list comes in already quoted, and the verb is passed separately because it changes with the
// number of layers.
std::string emptyFinding(std::string_view list, std::string_view has) {
  return fmt::format(
      "in \"Screen\", {} {} an image fill with no image; fill it with Generate(\"stock\", id, "
      "\"1-3 keywords\") (or \"ai\" / \"svg\"), or remove the empty fill",
      list, has);
}

// The fill may be a quoted colour, an object or a whole list, which lets one builder serve all the
// rows of the table.
std::string rect(std::string_view id, std::string_view name, std::string_view fill) {
  return fmt::format(R"({{"id":"{}","type":"rectangle","name":"{}","width":50,"height":50,
                          "fill":{}}})",
                     id, name, fill);
}

TEST(EmptyImages, Listed) {
  const std::string blank = R"({"type":"image","url":"  "})";
  struct Case {
    std::string name;
    std::string doc;
    std::string want;  // "" for no finding
  };
  // The second row shows that "enabled": false does not excuse an empty fill. The row with one
  // name twice gets "have": the verb follows the two layers found, not the single name that listOf
  // prints with its count.
  const Case cases[] = {
      {"url of blanks", screen(rect("a", "Img", blank)), emptyFinding(R"("Img")", "has")},
      {"url not text", screen(rect("a", "Img", R"({"type":"image","url":7,"enabled":false})")),
       emptyFinding(R"("Img")", "has")},
      {"two empty fills, listed once",
       screen(rect("a", "Img", "[" + blank + "," + blank + "]")), emptyFinding(R"("Img")", "has")},
      {"the screen's own fill first", screen(rect("a", "Img", blank), 390, R"(,"fill":{"type":"image"})"),
       emptyFinding(R"("Screen", "Img")", "have")},
      {"one name twice",
       screen(rect("a", "Img", blank) + "," + rect("b", "Img", blank)),
       emptyFinding(R"("Img" (2×))", "have")},
      {"an image", screen(rect("a", "Img", R"({"type":"image","url":"a.png"})")), ""},
      {"a colour", screen(rect("a", "Img", R"("#FFFFFF")")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lintDoc doc(c.doc);
    const std::vector<lintFinding> got = doc.screen("S").emptyImages();
    if (c.want.empty()) {
      EXPECT_THAT(got, IsEmpty());
    } else {
      // ElementsAre with one element also checks that several layers end up in one finding, not in
      // one each.
      EXPECT_THAT(got, ElementsAre(lintFinding{lintEmptyImage, c.want}));
    }
  }
}

// The list is what textContrast returns for each failing text, with "; " between them.
std::string contrastFinding(std::string_view list) {
  return fmt::format(
      "in \"Screen\", text is hard to read against its background: {}; darken the text or "
      "lighten what is behind it (or the other way around) until it passes",
      list);
}

// A text at (10, 10) in its parent, 100 × 20.
std::string text(std::string_view fill, std::string_view extra = R"(,"fontSize":16)") {
  // Passing an extra replaces the default font size instead of adding to it. A row that sets just
  // an opacity or an empty string therefore leaves the text without a size, and it is judged as 16
  // px.
  return fmt::format(R"({{"id":"T","type":"text","name":"T","content":"Label","x":10,"y":10,
                          "width":100,"height":20,"fill":{}{}}})",
                     fill, extra);
}

// A 200 × 100 frame at (0, 0) holding kids.
std::string card(std::string_view id, std::string_view props, std::string_view kids) {
  // The id doubles as the name. At 200 × 100 the card surrounds the 100 × 20 text at (10, 10), and
  // it is an ancestor, so its fill counts without any test of its box.
  return fmt::format(R"({{"id":"{0}","type":"frame","name":"{0}","layout":"none","width":200,
                          "height":100{1},"children":[{2}]}})",
                     id, props, kids);
}

TEST(Contrast, Texts) {
  // Nearly black, so white text placed straight on the canvas passes.
  const rgba defaultCanvas = parseRGBA("#0A0A0C").first;
  const std::string white = R"(,"fill":"#FFFFFF")";
  const std::string grey = R"("#777777")";
  const std::string light = R"("#999999")";  // passes on the canvas, fails on white
  // Ends before the size so that each row can add its own. The ratio of 4.478 appears cut down to
  // 4.4.
  const std::string greyOnWhite = R"("T" #777777 on #FFFFFF is 4.4:1, needs 4.5:1 at )";
  struct Case {
    std::string name;
    std::string kids;
    std::string list;  // "" for no finding
  };
  // Some rows are worked out by hand. Half-white over the canvas #0A0A0C gives 128 + 10 × 127 /
  // 255 ≈ 133 for red and green and 134 for blue, hence #858586. The sibling from 9.6 to 110.4
  // covers the text from 10 to 110; the one ending at 109.4 misses the half-pixel tolerance, so
  // the light grey is judged on the canvas and passes. The opaque card in a translucent frame is
  // still judged, because the climb ends at the card before it reaches the frame's opacity.
  const Case cases[] = {
      {"white on the default canvas", text(R"("#FFFFFF")"), ""},
      {"#777777 on white", card("K", white, text(grey)), greyOnWhite + "16px"},
      {"#767676 on white", card("K", white, text(R"("#767676")")), ""},
      {"18 px", card("K", white, text(grey, R"(,"fontSize":18)")), ""},
      {"14 px bold", card("K", white, text(grey, R"(,"fontSize":14,"fontWeight":"bold")")), ""},
      {"14 px 700", card("K", white, text(grey, R"(,"fontSize":14,"fontWeight":700)")), ""},
      {"14 px 600", card("K", white, text(grey, R"(,"fontSize":14,"fontWeight":600)")),
       greyOnWhite + "14px"},
      {"no font size", card("K", white, text(grey, "")), greyOnWhite + "16px"},
      {"half-white card over its parent's fill",
       card("P", R"(,"fill":"#000000")",
            card("K", R"(,"fill":"#FFFFFF80")", text(R"("#FFFFFF")"))),
       R"("T" #FFFFFF on #808080 is 3.9:1, needs 4.5:1 at 16px)"},
      {"half-white card over the canvas", card("K", R"(,"fill":"#FFFFFF80")", text(R"("#FFFFFF")")),
       R"("T" #FFFFFF on #858586 is 3.6:1, needs 4.5:1 at 16px)"},
      {"a sibling covering the text",
       R"({"id":"r","type":"rectangle","name":"r","x":9.6,"y":9.6,"width":100.8,"height":20.8,
           "fill":"#FFFFFF"},)" + text(grey),
       greyOnWhite + "16px"},
      {"a sibling covering part of the text",
       R"({"id":"r","type":"rectangle","name":"r","x":10,"y":10,"width":99.4,"height":20,
           "fill":"#FFFFFF"},)" + text(light),
       ""},
      {"a sibling above the text", text(light) + R"(,{"id":"r","type":"rectangle","name":"r",
           "x":0,"y":0,"width":200,"height":100,"fill":"#FFFFFF"})",
       ""},
      {"a translucent frame", card("F", R"(,"opacity":0.5,"fill":"#FFFFFF")", text(grey)), ""},
      {"a translucent frame without fill", card("F", R"(,"opacity":0.5)", text(R"("#111111")")),
       ""},
      {"an opaque card in a translucent frame",
       card("F", R"(,"opacity":0.5)", card("K", white, text(grey))), greyOnWhite + "16px"},
      {"a gradient card",
       card("K",
            R"(,"fill":{"type":"gradient","stops":[{"color":"#FFFFFF","position":0},{"color":"#FFFFFF","position":1}]})",
            text(grey)),
       ""},
      {"a named colour", card("K", white, text(R"("gray")")), ""},
      {"blank content",
       card("K", white,
            R"({"id":"T","type":"text","name":"T","content":"  ","x":10,"y":10,"width":100,
                "height":20,"fill":"#777777"})"),
       ""},
      {"translucent text",
       card("K", white, text(R"("#000000")", R"(,"opacity":0.3)")),
       R"("T" #B3B3B3 on #FFFFFF is 2.1:1, needs 4.5:1 at 16px)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lintDoc doc(screen(c.kids));
    // The canvas is passed in because it is the bottom layer wherever no opaque fill lies beneath
    // the text.
    const std::vector<lintFinding> got = doc.screen("S", defaultCanvas).contrast();
    if (c.list.empty()) {
      EXPECT_THAT(got, IsEmpty());
    } else {
      EXPECT_THAT(got, ElementsAre(lintFinding{lintContrast, contrastFinding(c.list)}));
    }
  }
}

TEST(Contrast, UnreadableCanvas) {
  // A page background such as "white" leaves the canvas unknown: only texts over an opaque
  // layer are judged.
  const rgba zero{};
  const lintDoc dark(screen(text(R"("#333333")")));
  // Nothing but the canvas lies beneath this text, so an unknown canvas leaves nothing to judge it
  // by.
  EXPECT_THAT(dark.screen("S", zero, false).contrast(), IsEmpty());
  // The same zero colour, now declared as known, is real black, and #333333 fails on it. Only the
  // flag tells the two cases apart.
  EXPECT_THAT(dark.screen("S", zero, true).contrast(), testing::SizeIs(1));  // black canvas
  const lintDoc half(screen(card("K", R"(,"fill":"#FFFFFF80")", text(R"("#FFFFFF")"))));
  // The half-white card is a known layer, but the canvas would shine through it, so the background
  // stays unknown.
  EXPECT_THAT(half.screen("S", zero, false).contrast(), IsEmpty());
  const lintDoc onCard(screen(card("K", R"(,"fill":"#FFFFFF")", text(R"("#777777")"))));
  // The opaque card hides the canvas entirely, so the text is judged as usual although the canvas
  // is unknown.
  EXPECT_THAT(texts(onCard.screen("S", zero, false).contrast()),
              ElementsAre(contrastFinding(
                  R"("T" #777777 on #FFFFFF is 4.4:1, needs 4.5:1 at 16px)")));
}

TEST(SmallText, PhoneScreens) {
  // Ten is exactly on the limit, Plain has no font size at all, and Half shows that fractions
  // below the limit are caught and printed as they are.
  const std::string kids =
      R"({"id":"a","type":"text","name":"Tiny","content":"x","fontSize":9,"y":0},
         {"id":"b","type":"text","name":"Ten","content":"x","fontSize":10,"y":30},
         {"id":"c","type":"text","name":"Plain","content":"x","y":60},
         {"id":"d","type":"text","name":"Half","content":"x","fontSize":9.5,"y":90})";
  EXPECT_THAT(lintDoc(screen(kids, 390)).screen("S").smallText(),
              ElementsAre(lintFinding{
                  lintSmallText,
                  "in \"Screen\", text is too small to read on a phone: \"Tiny\" at 9px, \"Half\" "
                  "at 9.5px; use 10px or more (10\u201311px only for tab bar labels, 12px and up "
                  "elsewhere)"}));
  // The width limit is inclusive: a screen 500 px wide still counts as a phone, one of 501 px does
  // not.
  EXPECT_THAT(lintDoc(screen(kids, 500)).screen("S").smallText(), testing::SizeIs(1));
  EXPECT_THAT(lintDoc(screen(kids, 501)).screen("S").smallText(), IsEmpty());
}

}  // namespace
}  // namespace vantle::execute
