// Touching blocks and edge-to-edge cards, on screens laid out from JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "execute/lint/design_lint.h"
#include "execute/lint/lint_testing.h"

namespace vantle::execute {
namespace {

using linttest::lintDoc;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs through each way a fill can be judged: alpha digits in both hex lengths, keywords with
// stray case and spaces, non-text values, layer lists and objects with an enabled flag.
TEST(VisibleFill, WhatShows) {
  struct Case {
    std::string_view fill;  // JSON
    bool want;
  };
  // In the first list one layer is clear and the other solid, which is enough to show. In the
  // second both are invisible, so the whole fill is.
  const Case cases[] = {
      {R"("#ffffff00")", false}, {R"("#FFF0")", false},  {R"(" None ")", false},
      {R"("transparent")", false}, {R"("")", false},      {"null", false},
      {"12", false},             {R"("#fff")", true},    {R"("red")", true},
      {R"("#ffffff80")", true},  {R"(["#fff0", {"type":"color","color":"#000"}])", true},
      {R"(["#fff0", "none"])", false}, {R"({"type":"gradient"})", true},
      {R"({"color":"#000","enabled":false})", false},
  };
  for (const Case& c : cases) {
    // Prints the JSON on failure, since the cases carry no names.
    EXPECT_EQ(visibleFill(doc::testing::JSON(c.fill)), c.want) << c.fill;
  }
}

TEST(PaintKey, WhatANodePaints) {
  struct Case {
    std::string_view node;  // JSON
    std::string_view want;  // "" for no key
  };
  // The first four types have a fill yet expect no key, which pins the type check ahead of the
  // fill. The transparent frame with a stroke pins the fall-through from an invisible fill to the
  // stroke.
  const Case cases[] = {
      {R"({"type":"text","fill":"#fff"})", ""},
      {R"({"type":"icon","fill":"#fff"})", ""},
      {R"({"type":"group","fill":"#fff","stroke":"#000"})", ""},
      {R"({"type":"boolean","fill":"#fff"})", ""},
      {R"({"type":"rectangle"})", ""},
      {R"({"type":"rectangle","fill":"#ABCDEF"})", "#abcdef"},
      {R"({"type":"frame","fill":[{"type":"image","url":"./a.png"}]})", "image ./a.png"},
      {R"({"type":"frame","fill":"transparent","stroke":"#FF0000"})", "#ff0000"},
      {R"({"type":"frame","stroke":"#FF0000","strokeWidth":0})", ""},
      {R"({"type":"frame","stroke":"#FF0000","strokeWidth":{"top":0}})", ""},
      {R"({"type":"frame","stroke":"#FF0000","strokeWidth":{"top":2}})", "#ff0000"},
  };
  for (const Case& c : cases) {
    auto [key, ok] = paintKey(doc::testing::JSON(c.node));
    // The flag is checked apart from the text, because callers branch on it and not on an empty
    // key.
    EXPECT_EQ(ok, !c.want.empty()) << c.node;
    EXPECT_EQ(key, c.want) << c.node;
  }
  // A stroke and a fill of one colour read alike.
  EXPECT_EQ(paintKey(doc::testing::JSON(R"({"type":"rectangle","stroke":"#FF0000"})")),
            paintKey(doc::testing::JSON(R"({"type":"rectangle","fill":"#ff0000"})")));
  // Gradients are each node's own, and never a colour's.
  const json::Value gradient = doc::testing::JSON(
      R"({"type":"rectangle","fill":{"type":"gradient","colors":[{"color":"#fff"}]}})");
  // Same JSON, but a separate value. The key prints a pointer taken from the node, so both values
  // are kept alive while their keys are compared.
  const json::Value twin = doc::testing::JSON(
      R"({"type":"rectangle","fill":{"type":"gradient","colors":[{"color":"#fff"}]}})");
  auto [a, aok] = paintKey(gradient);
  auto [b, bok] = paintKey(twin);
  EXPECT_TRUE(aok && bok);
  EXPECT_NE(a, b);
  // Asking twice about one node must give one key, or a surface would not even match itself.
  EXPECT_EQ(a, paintKey(gradient).first);
  EXPECT_NE(a, "#fff");
}

// A column screen 400 wide, padded by pad, with a gap, holding two rectangles.
std::string column(double pad, double gap, std::string_view a, std::string_view b) {
  // Doubled braces come out as single ones in fmt::format; the four plain pairs take pad, gap and
  // the two children in that order.
  return fmt::format(
      R"([{{"id":"S","type":"frame","name":"Screen","x":0,"y":0,"width":400,"height":800,
            "layout":"vertical","padding":{},"gap":{},"children":[{},{}]}}])",
      pad, gap, a, b);
}

std::string rect(std::string_view id, double width, std::string_view fill) {
  // The fill is pasted in as raw JSON. A colour has to bring its own quotes, and a gradient object
  // can be passed as it is.
  return fmt::format(R"({{"id":"{}","type":"rectangle","name":"{}","width":{},"height":100,
                          "fill":{}}})",
                     id, id == "a" ? "A" : "B", width, fill);
}

// Shared by every reported case below, which is why those cases keep the names A and B.
constexpr std::string_view touchText =
    "in \"Screen\", \"A\" touches \"B\" with no space between them; give their parent a gap "
    "(gap: 16) or pad the side between them so blocks never sit flush";

TEST(Touching, NeighboursInAColumn) {
  const std::string gradient = R"({"type":"gradient","colors":[{"color":"#fff"},{"color":"#000"}]})";
  struct Case {
    std::string name;
    std::string children;
    bool reported;
  };
  // With a padding of 16 the inner width is 400 - 2 × 16 = 368, so 368 wide blocks fill the
  // content but are not full-width bands. A gap of 0.4 is under the 0.5 limit and counts as flush.
  // At a gap of 0.5 the first block ends at 116 and the second starts at 116.5, which is just
  // enough to be left alone. The two gradient cases differ only in width: each gradient has its
  // own key, so equal extent does not excuse them, but spanning the screen does.
  const Case cases[] = {
      {"one block", column(16, 0.4, rect("a", 368, R"("#FFFFFF")"), rect("b", 368, R"("#ffffff")")),
       false},
      {"narrower second", column(16, 0.4, rect("a", 368, R"("#FFFFFF")"), rect("b", 300, R"("#ffffff")")),
       true},
      {"half a pixel apart", column(16, 0.5, rect("a", 368, R"("#FFFFFF")"), rect("b", 300, R"("#000")")),
       false},
      {"full-width bands", column(0, 0, rect("a", 400, R"("#111")"), rect("b", 400, R"("#222")")),
       false},
      {"narrower bands", column(16, 0, rect("a", 368, R"("#111")"), rect("b", 368, R"("#222")")),
       true},
      {"gradients", column(16, 0, rect("a", 368, gradient), rect("b", 368, gradient)), true},
      {"gradient bands", column(0, 0, rect("a", 400, gradient), rect("b", 400, gradient)), false},
      {"stroke and fill of one colour",
       column(16, 0,
              R"({"id":"a","type":"rectangle","name":"A","width":368,"height":100,"stroke":"#FF0000"})",
              rect("b", 368, R"("#ff0000")")),
       false},
      {"unpainted neighbour",
       column(16, 0, R"({"id":"a","type":"rectangle","name":"A","width":368,"height":100})",
              rect("b", 300, R"("#000")")),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lintDoc d(c.children);
    const screenLint s = d.screen("S");
    if (c.reported) {
      EXPECT_THAT(linttest::texts(s.touching()), ElementsAre(std::string(touchText)));
      // The kind needs its own check, as the comparison above sees only the message.
      EXPECT_EQ(s.touching().at(0).kind, lintTouching);
    } else {
      EXPECT_THAT(s.touching(), IsEmpty());
    }
  }
}

// A row: a wrapper 100 × 200 holding C, then a blue block B 100 × 100, flush.
TEST(Touching, SurfacesInsideAWrapper) {
  // Each case changes the wrapper's paint or C's place, while B stays put from y 0 to 100. That
  // shows which layer is taken as the surface on the wrapper's right edge.
  struct Case {
    std::string name;
    std::string wrap;  // the wrapper's type and paint members
    std::string c;     // C's place and size
    std::string want;  // the pair, or ""
  };
  // C is 100 high. At y 50 it shares 50 pixels of edge with B; at y 100 it starts where B ends and
  // shares none. A width of 50 leaves C short of the wrapper's right edge at x = 100. The painted
  // wrapper is 200 high, so it is reported itself, in place of C.
  const Case cases[] = {
      {"child reaching the edge", R"("type":"frame")", R"("x":0,"y":50,"width":100)",
       R"("C" touches "B")"},
      {"corner only", R"("type":"frame")", R"("x":0,"y":100,"width":100)", ""},
      {"child clear of the edge", R"("type":"frame")", R"("x":0,"y":50,"width":50)", ""},
      {"a group never paints", R"("type":"group","fill":"#00ff00")", R"("x":0,"y":50,"width":100)",
       R"("C" touches "B")"},
      {"a painted wrapper is the surface", R"("type":"frame","fill":"#00ff00")",
       R"("x":0,"y":50,"width":100)", R"("Wrap" touches "B")"},
      {"an absolute child is no surface", R"("type":"frame")",
       R"("x":0,"y":50,"width":100,"layoutPosition":"absolute")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The group case leaves the height member out, the others set 200. The search covers the whole
    // wrap text, so a new case with "group" anywhere in it would lose its height as well.
    const std::string height = c.wrap.find("group") != std::string::npos ? "" : R"("height":200,)";
    lintDoc d(fmt::format(
        R"([{{"id":"S","type":"frame","name":"Screen","width":400,"height":800,"layout":"horizontal",
              "children":[
                {{"id":"w","name":"Wrap",{},"layout":"none","width":100,{}"children":[
                  {{"id":"c","type":"rectangle","name":"C",{},"height":100,"fill":"#ff0000"}}]}},
                {{"id":"b","type":"rectangle","name":"B","width":100,"height":100,"fill":"#0000ff"}}]}}])",
        c.wrap, height, c.c));
    const screenLint s = d.screen("S");
    if (c.want.empty()) {
      EXPECT_THAT(s.touching(), IsEmpty());
    } else {
      EXPECT_THAT(linttest::texts(s.touching()),
                  ElementsAre("in \"Screen\", " + c.want +
                              " with no space between them; give their parent a gap (gap: 16) "
                              "or pad the side between them so blocks never sit flush"));
    }
  }
}

TEST(Touching, TextsAndIconsShowNothing) {
  // Both layers have a fill and sit flush with different widths, so it is their types alone that
  // keep the lint silent.
  lintDoc d(column(16, 0,
                   R"({"id":"a","type":"text","name":"A","content":"Hi","width":368,"height":100,"fill":"#fff"})",
                   R"({"id":"b","type":"icon","name":"B","size":100,"fill":"#000"})"));
  EXPECT_THAT(d.screen("S").touching(), IsEmpty());
}

TEST(Touching, ManyPairsListThreeAndCountTheRest) {
  std::string kids;
  // Six flush blocks make five neighbouring pairs; the message spells out three and counts the
  // other two.
  for (int i = 0; i < 6; i++) {
    if (i > 0) kids += ",";
    // Widths run 300, 290 and so on down to 250, and fills #000, #111 up to #555. Neighbours
    // differ in both paint and extent, so no pair passes as one block.
    kids += fmt::format(R"({{"id":"k{}","type":"rectangle","name":"K{}","width":{},"height":40,
                             "fill":"#{}{}{}"}})",
                        i, i, 300 - i * 10, i, i, i);
  }
  lintDoc d(fmt::format(R"([{{"id":"S","type":"frame","name":"Screen","width":400,"height":800,
                              "layout":"vertical","padding":16,"children":[{}]}}])",
                        kids));
  EXPECT_THAT(linttest::texts(d.screen("S").touching()),
              ElementsAre("in \"Screen\", \"K0\" touches \"K1\"; \"K1\" touches \"K2\"; \"K2\" "
                          "touches \"K3\"; and 2 more with no space between them; give their "
                          "parent a gap (gap: 16) or pad the side between them so blocks never "
                          "sit flush"));
}

TEST(RoundedAllRound, EveryCornerAboveZero) {
  EXPECT_TRUE(roundedAllRound(doc::testing::JSON(R"({"cornerRadius":8})")));
  EXPECT_TRUE(roundedAllRound(doc::testing::JSON(R"({"cornerRadius":[8,4,8,4]})")));
  // A single square corner is enough to fail; these two belong to a card rounded at the top only.
  EXPECT_FALSE(roundedAllRound(doc::testing::JSON(R"({"cornerRadius":[8,8,0,0]})")));
  EXPECT_FALSE(roundedAllRound(doc::testing::JSON(R"({"cornerRadius":0})")));
  // A node without cornerRadius is not rounded, rather than rounded by default.
  EXPECT_FALSE(roundedAllRound(doc::testing::JSON(R"({})")));
}

// The caller passes the already quoted list and says whether it stands for one card, since a
// folded label such as "Card" (2×) reads like one entry but needs the plural.
std::string cardText(std::string_view cards, bool one) {
  return fmt::format(
      "{} {} rounded corners but {} \"Screen\" edge to edge, so the rounding cuts into the "
      "screen's sides; put {} inside the screen's padded content (16\u201320px each side) like "
      "the rest, or drop {} cornerRadius for a full-bleed band",
      cards, one ? "has" : "have", one ? "spans" : "span", one ? "it" : "them",
      one ? "its" : "their");
}

TEST(EdgeToEdgeCards, FullWidthRoundedBlocks) {
  // Carries no id on purpose: with() adds one, so the same card can appear twice in a document
  // under different ids.
  const std::string card =
      R"({"type":"rectangle","name":"Card","width":400,"height":100,"cornerRadius":12,"fill":"#fff"})";
  auto with = [](std::string node, std::string_view id) {
    // Position 1 is just past the opening brace. The node is taken by value, so the shared card
    // text stays unchanged for the next case.
    return node.insert(1, fmt::format(R"("id":"{}",)", id));
  };
  struct Case {
    std::string name;
    std::string children;
    std::string want;  // "" for no finding
  };
  // The screen is 400 by 800 without padding, so a card 400 wide touches both sides. The negative
  // cases each break one condition: height equal to the screen's, two square corners, an invisible
  // fill, a width of 368, or the ref type. The Band wrapper is full width but not rounded, so the
  // search goes through it and finds the card; Outer is a card itself, so the search stops there.
  const Case cases[] = {
      {"one card", with(card, "c1"), cardText(R"("Card")", true)},
      {"two cards",
       with(card, "c1") + "," +
           R"({"id":"c2","type":"frame","name":"Promo","width":400,"height":80,"cornerRadius":[4,4,4,4],"fill":"#eee"})",
       cardText(R"("Card", "Promo")", false)},
      {"two with one label", with(card, "c1") + "," + with(card, "c2"),
       cardText("\"Card\" (2\u00d7)", false)},
      {"the screen's height",
       R"({"id":"c1","type":"rectangle","name":"Card","width":400,"height":800,"cornerRadius":12,"fill":"#fff"})",
       ""},
      {"in an unrounded wrapper",
       R"({"id":"w","type":"frame","name":"Band","width":400,"height":200,"fill":"#000","layout":"none","children":[)" +
           with(card, "c1") + "]}",
       cardText(R"("Card")", true)},
      {"cards in a card are not looked for",
       R"({"id":"o","type":"frame","name":"Outer","width":400,"height":300,"cornerRadius":12,"fill":"#111","layout":"vertical","children":[)" +
           with(card, "c1") + "]}",
       cardText(R"("Outer")", true)},
      {"top corners only",
       R"({"id":"c1","type":"rectangle","name":"Card","width":400,"height":100,"cornerRadius":[12,12,0,0],"fill":"#fff"})",
       ""},
      {"no fill",
       R"({"id":"c1","type":"rectangle","name":"Card","width":400,"height":100,"cornerRadius":12,"fill":"transparent"})",
       ""},
      {"narrower", R"({"id":"c1","type":"rectangle","name":"Card","width":368,"height":100,"cornerRadius":12,"fill":"#fff"})",
       ""},
      {"an instance is not entered",
       R"({"id":"r","type":"ref","ref":"comp","name":"Inst","cornerRadius":8,"fill":"#fff"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The component stands at x = 1000 as a second root, outside the searched screen, and is there
    // for the ref case to point at.
    lintDoc d(fmt::format(
        R"([{{"id":"S","type":"frame","name":"Screen","x":0,"y":0,"width":400,"height":800,
              "layout":"vertical","children":[{}]}},
            {{"id":"comp","type":"frame","name":"Comp","reusable":true,"x":1000,"width":400,
              "height":100,"cornerRadius":8,"fill":"#fff","layout":"none"}}])",
        c.children));
    const layout::Box sb = d.boxes.at("S");
    const std::vector<lintFinding> got = edgeToEdgeCards(d.stored("S"), sb, d.boxes);
    if (c.want.empty()) {
      EXPECT_THAT(got, IsEmpty());
    } else {
      // Compares kind and message together, and ElementsAre also requires that several cards share
      // a single finding.
      EXPECT_THAT(got, ElementsAre(lintFinding{lintEdgeToEdge, c.want}));
    }
  }
}

}  // namespace
}  // namespace vantle::execute
