/*
 * Pins the exact strings the font code produces, from picking a family name through the stylesheet
 * address and link tags to the CSS shorthand. Nothing is fetched; the addresses are only compared
 * as text. The expected addresses rest on the process-wide service setting, so the test that
 * changes it puts the old value back.
 */
#include "render/fonts.h"

#include <gtest/gtest.h>

namespace vantle::render {
namespace {

constexpr std::string_view kEndpoint = "https://fonts.googleapis.com/css2?";

// The empty defaults reach the code as unset fields, so cases that leave out weight or style also
// exercise its fallbacks.
layout::TextStyle style(std::string family, std::string weight = "", std::string fontStyle = "") {
  layout::TextStyle s;
  s.Family = std::move(family);
  s.Weight = std::move(weight);
  s.Style = std::move(fontStyle);
  s.Size = 16;
  return s;
}

TEST(PrimaryFamily, FirstEntryTrimmed) {
  EXPECT_EQ(PrimaryFamily(""), "Inter");
  // Blanks go first, then the quotes they enclosed; the space inside the name stays.
  EXPECT_EQ(PrimaryFamily(R"( 'Roboto Mono' , serif)"), "Roboto Mono");
  EXPECT_EQ(PrimaryFamily(R"("inter")"), "inter");
}

TEST(FontSet, HrefOfTheExamples) {
  struct Case {
    std::string_view name;
    std::vector<layout::TextStyle> styles;
    std::string want;  // after the endpoint and "?"
  };
  // The expected order is that of bytes: "0,700" comes before "1,400", "700" before "semibold",
  // and "Inter" before "inter". Styles that reduce to the same key, such as "Regular" and
  // "NORMAL", appear once.
  const Case cases[] = {
      {"regular and bold", {style("Inter", "400"), style("Inter", "700")},
       "family=Inter:wght@400;700&display=block"},
      {"italic turns every key into ital,wght",
       {style("Inter", "400"), style("Inter", "700"), style("Inter", "", "Italic")},
       "family=Inter:ital,wght@0,400;0,700;1,400&display=block"},
      {"families in byte order, space as +",
       {style("Roboto Mono"), style("Inter")},
       "family=Inter:wght@400&family=Roboto+Mono:wght@400&display=block"},
      {"Bold is 700, semibold stays, normal and regular are 400",
       {style("Inter", "Bold"), style("Inter", "semibold"), style("Inter", "Regular"),
        style("Inter", "NORMAL")},
       "family=Inter:wght@400;700;semibold&display=block"},
      {"names that differ in case are separate", {style("inter"), style("Inter")},
       "family=Inter:wght@400&family=inter:wght@400&display=block"},
      {"the query is escaped", {style("A&B=C")}, "family=A%26B%3DC:wght@400&display=block"},
  };
  for (const Case& c : cases) {
    // A new set for each case, since styles only add up and would leak into the next address.
    FontSet set;
    for (const layout::TextStyle& s : c.styles) set.Add(s);
    EXPECT_EQ(set.Href(), std::string(kEndpoint) + c.want) << c.name;
  }
}

TEST(FontSet, SystemFamiliesAndBlankNamesAddNothing) {
  FontSet set;
  for (const char* families : {"'Arial', serif", "Helvetica Neue", "HELVETICA NEUE",
                               "sf pro text", "SF Pro Text", "system-ui", "-apple-system"}) {
    // IsSystemFamily and Add each do their own lookup, so both are checked with the same names.
    EXPECT_TRUE(IsSystemFamily(families)) << families;
    set.Add(style(families));
  }
  // The first entry trims to two quotes and then to nothing. Add must not move on to "Inter", the
  // second entry.
  set.Add(style(" '' , Inter"));  // names no family at all
  EXPECT_TRUE(set.Empty());
  EXPECT_EQ(set.Href(), "");
  EXPECT_EQ(set.Links(), "");
  EXPECT_FALSE(IsSystemFamily("Inter"));
  // An empty list stands for "Inter", which is not a system family.
  EXPECT_FALSE(IsSystemFamily(""));

  set.Add(style(""));  // the default family
  EXPECT_EQ(set.Href(), std::string(kEndpoint) + "family=Inter:wght@400&display=block");
}

TEST(FontSet, LinksPreconnectThenTheEscapedStylesheet) {
  FontSet set;
  set.Add(style("Inter", "400"));
  set.Add(style("Roboto Mono", "700", "italic"));
  // The "&" between query parts must read "&amp;" inside the attribute. Roboto Mono has only an
  // italic key, yet still takes the ital,wght form.
  EXPECT_EQ(set.Links(),
            "<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\">"
            "<link rel=\"preconnect\" href=\"https://fonts.gstatic.com\" crossorigin>"
            "<link rel=\"stylesheet\" href=\"https://fonts.googleapis.com/css2?"
            "family=Inter:wght@400&amp;family=Roboto+Mono:ital,wght@1,700&amp;display=block\">");
}

TEST(FontSet, TheServiceIsASetting) {
  const FontService before = CurrentFontService();
  // The two origins differ in port, so swapping them in the tags would fail the test.
  SetFontService({.CSSURL = "http://127.0.0.1:1/css2",
                  .Origin = "http://127.0.0.1:1",
                  .FilesOrigin = "http://127.0.0.1:2"});
  FontSet set;
  set.Add(style("Inter"));
  EXPECT_EQ(set.Href(), "http://127.0.0.1:1/css2?family=Inter:wght@400&display=block");
  EXPECT_EQ(set.Links(),
            "<link rel=\"preconnect\" href=\"http://127.0.0.1:1\">"
            "<link rel=\"preconnect\" href=\"http://127.0.0.1:2\" crossorigin>"
            "<link rel=\"stylesheet\" href=\"http://127.0.0.1:1/css2?family=Inter:wght@400&amp;"
            "display=block\">");
  // EXPECT_EQ records a failure and carries on, so this line is reached even when a comparison
  // above fails.
  SetFontService(before);
}

TEST(FontShorthand, StyleWeightSizeFamily) {
  layout::TextStyle s = style("Inter, sans-serif", "bold", "italic");
  s.Size = 18;
  // The weight stays "bold" rather than 700, and the fallback family after the comma is dropped.
  EXPECT_EQ(FontShorthand(s), R"(italic bold 18px "Inter")");
  layout::TextStyle plain = style("");
  plain.Size = 12.5;
  // With family, weight and style empty, each default shows, and the fraction of the size is kept.
  EXPECT_EQ(FontShorthand(plain), R"(normal 400 12.5px "Inter")");
}

}  // namespace
}  // namespace vantle::render
