/*
 * Pins the exact CSS text, since the expectations compare whole strings and whole declaration
 * lists, order included. Most tests run a table of cases and print the failing input; the
 * TextDecls tests start from one shared style and vary it.
 */
#include "render/text_css.h"

#include <gtest/gtest.h>

namespace vantle::render {
namespace {

constexpr std::string_view kInterStack =
    R"("Inter", system-ui, -apple-system, "Segoe UI", sans-serif)";

// The fields left unset matter too: the tests below expect their defaults to give a "normal" line
// height and no weight, style or spacing.
layout::TextStyle interStyle() {
  layout::TextStyle s;
  s.Family = "Inter";
  s.Size = 16;
  return s;
}

TEST(TextDecls, InOrderWithAndWithoutWrap) {
  const std::vector<Decl> base = {
      {"font-family", std::string(kInterStack)},
      {"font-size", "16px"},
      {"line-height", "normal"},
  };
  std::vector<Decl> nowrap = base;
  nowrap.push_back({"white-space", "pre"});
  EXPECT_EQ(TextDecls(interStyle(), false), nowrap);

  std::vector<Decl> wrap = base;
  wrap.push_back({"white-space", "pre-wrap"});
  wrap.push_back({"overflow-wrap", "break-word"});
  EXPECT_EQ(TextDecls(interStyle(), true), wrap);
}

TEST(TextDecls, WeightStyleAndSpacingSitBetweenLineHeightAndWhiteSpace) {
  layout::TextStyle s = interStyle();
  s.LineHeight = 24;
  s.Weight = "700";
  s.Style = "italic";
  s.LetterSpacing = -0.5;
  EXPECT_EQ(declString(TextDecls(s, false)),
            std::string("font-family:") + std::string(kInterStack) +
                ";font-size:16px;line-height:24px;font-weight:700;font-style:italic;"
                "letter-spacing:-0.5px;white-space:pre");

  // Zero spacing must drop the declaration altogether, not write "0px".
  s.LetterSpacing = 0;
  for (const Decl& d : TextDecls(s, false)) EXPECT_NE(d.Prop, "letter-spacing");
}

TEST(FontStack, CleansEntriesAndAppendsTheFallbacks) {
  struct Case {
    std::string_view families;
    // Owns its text because several expectations are concatenated temporaries, which a string_view
    // would outlive.
    std::string want;
  };
  const std::string fallbacks = R"(system-ui, -apple-system, "Segoe UI", sans-serif)";
  // The "," case differs from the empty list: Inter replaces only a wholly empty string, so a list
  // of blank entries leaves just the fallbacks. In the case before it, the inner quote and the
  // backslash stay in the name and are escaped.
  const Case cases[] = {
      {"", std::string(kInterStack)},
      {"Inter", std::string(kInterStack)},
      {R"( 'Roboto Mono' , "Inter")", R"("Roboto Mono", "Inter", )" + fallbacks},
      {R"(Lato, , '', serif)", R"("Lato", "serif", )" + fallbacks},
      {R"(A"b\c)", R"("A\"b\\c", )" + fallbacks},
      {",", fallbacks},
  };
  for (const Case& c : cases) EXPECT_EQ(FontStack(c.families), c.want) << c.families;
}

TEST(Px, RoundsToThreeDecimalsWithoutExponent) {
  struct Case {
    double v;
    std::string_view want;
  };
  // 0.0005 scales to 0.5, a half, and rounds away from zero to 1, giving 0.001. 1e7 checks that
  // large values are written out in digits.
  const Case cases[] = {
      {16, "16px"},       {1.23456, "1.235px"}, {0.0004, "0px"},       {-0.0004, "0px"},
      {0.0005, "0.001px"}, {-1.2345, "-1.235px"}, {1e7, "10000000px"}, {-0.5, "-0.5px"},
  };
  for (const Case& c : cases) EXPECT_EQ(px(c.v), c.want) << c.v;
}

TEST(DeclString, JoinsWithoutSpacesOrTrailingSemicolon) {
  EXPECT_EQ(declString({}), "");
  EXPECT_EQ(declString({{"a", "1"}, {"b", "x y"}}), "a:1;b:x y");
  // A value that would add a declaration of its own is left out.
  EXPECT_EQ(declString({{"font-weight", "bold;background:url(http://127.0.0.1:9/x)"}, {"b", "2"}}),
            "b:2");
}

TEST(ContainedValue, StaysInsideItsDeclaration) {
  // Characters that would end a declaration are accepted here only inside strings, and the escaped
  // quotes must not close theirs.
  for (const std::string& v :
       {"", "12px", "\"Inter\", system-ui, -apple-system, \"Segoe UI\", sans-serif",
        "url('./a;b{c}!.png') center/cover no-repeat", "url('a\\'b')",
        "linear-gradient(180deg, #fff 0%, rgba(0,0,0,0.5) 100%)", "0px 1px 2px 0px #000, inset 0 0 0 1px red",
        "\"a\\\"b\"", "[x]"}) {
    EXPECT_TRUE(ContainedValue(v)) << v;
  }
  // The bracket cases fail at different points: "a)" has nothing to close, "[a)" closes the wrong
  // kind, and "(a" is caught only at the end. In "a\x0c b" the space stops the hex escape from
  // taking in the b.
  for (const std::string& v :
       {"red;background:url(x)", "left}body{background:red", "red!important", "red/*", "a)",
        "(a", "[a)", "'open", "\"open", "a\\", "a\nb", "a\x0c b", "url('a\x0c')", "a\x7f"}) {
    EXPECT_FALSE(ContainedValue(v)) << v;
  }
}

}  // namespace
}  // namespace vantle::render
