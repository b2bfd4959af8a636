// Side margins, on screens made from JSON with the blocks' boxes placed by hand (and once laid
// out for real).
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

// The screen "S" stands at x 100 on the canvas, 400 wide; blocks are measured from there.
constexpr double screenX = 100;

// Builds the full text margins() gives for one finding. The usual inset appears three times, once
// in the opening and twice in the padding hint, so a change to the wording in margins() has to be
// repeated here or these comparisons fail.
std::string finding(std::string_view mode, std::string_view flagged) {
  return fmt::format(
      "in \"Screen\", content starts {0}px from the left but {1}; give every block the same "
      "side margin, best from one padded Body frame (padding: [8, {0}, 24, {0}]) instead of "
      "padding each section on its own",
      mode, flagged);
}

// The id doubles as the name, so findings quote it as the label. Whatever is passed as extra lands
// straight after the height and must bring its own leading comma.
std::string rect(std::string_view id, std::string_view extra = "") {
  return fmt::format(R"({{"id":"{0}","type":"rectangle","name":"{0}","width":10,"height":10{1}}})",
                     id, extra);
}

// A screen of the given members ("layout" and the like) and children.
std::string screen(std::string_view members, std::string_view kids) {
  // The members are followed by a comma, so they can't be empty: two commas would meet and the
  // JSON would not parse.
  return fmt::format(R"([{{"id":"S","type":"frame","name":"Screen","x":100,"y":0,"width":400,
                           "height":800,{},"children":[{}]}}])",
                     members, kids);
}

// The findings of the screen, with each listed id's box placed at (inset, row × 60), the given
// width, 40 high.
struct placed {
  std::string id;
  double inset;
  // Half the screen's width, so a block at inset 0 is still a block and not a full-width band to
  // be looked into.
  double width = 200;
  double row = -1;  // -1: the block's place in the list
};
std::vector<lintFinding> marginsOf(std::string_view doc, const std::vector<placed>& boxes) {
  lintDoc d(doc);
  for (size_t i = 0; i < boxes.size(); i++) {
    const placed& p = boxes[i];
    // Rows are 60 apart and boxes 40 high, so blocks in different rows never share a height, while
    // two given the same row do. That is what the leftmost check of a free frame depends on.
    const double row = p.row < 0 ? static_cast<double>(i) : p.row;
    d.place(p.id, layout::Box{screenX + p.inset, row * 60, p.width, 40});
  }
  // The context is made only after all boxes are placed, so that it sees them and not what the
  // layout gave.
  return d.screen("S").margins();
}

TEST(Margins, UsualInsetAndTheBlocksOffIt) {
  struct Case {
    std::string name;
    std::vector<double> insets;  // of blocks a, b, c, d... in a vertical screen
    std::string mode;            // "" for no finding
    std::string flagged;
  };
  // Insets 20, 20, 20.4, 20.6 round to 20, 20, 20, 21: the third agrees with the margin and the
  // fourth is off by 1, the least that is flagged. With 44 and 45 the distances are 24 and 25, and
  // only the first is within the slip limit. Insets 20 and 24 occur once each, and a margin needs
  // at least two blocks.
  const Case cases[] = {
      {"one off by four", {20, 20, 20, 16}, "20", R"("d" at 16)"},
      {"far off is on purpose", {20, 20, 60}, "", ""},
      {"touching the left edge", {20, 20, 0}, "20", R"("c" at 0)"},
      {"a tie goes to the smaller inset", {16, 16, 20, 20}, "16", R"("c" at 20, "d" at 20)"},
      {"no inset shared", {20, 24}, "", ""},
      {"the usual inset is the edge", {0, 0, 0}, "", ""},
      {"rounded half away from zero", {20, 20, 20.4, 20.6}, "20", R"("d" at 21)"},
      {"just left of the edge", {20, 20, -0.3}, "20", R"("c" at 0)"},
      {"a slip of exactly 24", {20, 20, 44, 45}, "20", R"("c" at 44)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string kids;
    std::vector<placed> boxes;
    for (size_t i = 0; i < c.insets.size(); i++) {
      const std::string id(1, static_cast<char>('a' + i));
      if (i > 0) kids += ",";
      kids += rect(id);
      // Width and row keep their defaults, so block i stands in row i.
      boxes.push_back({id, c.insets[i]});
    }
    const std::vector<lintFinding> got = marginsOf(screen(R"("layout":"vertical")", kids), boxes);
    if (c.mode.empty()) {
      EXPECT_THAT(got, IsEmpty());
    } else {
      EXPECT_THAT(got, ElementsAre(lintFinding{lintMargins, finding(c.mode, c.flagged)}));
    }
  }
}

TEST(Margins, WhatCountsAsABlock) {
  // Blocks a and b at 20 make the usual margin; every case adds layers at 30, which are
  // flagged when they count as blocks.
  const std::string ab = rect("a") + "," + rect("b");
  // 360 is 400 less 20 on each side, the inside of the columns padded [0,20]. So a and b still
  // count when the column is centred or end-aligned, whereas a child 340 wide is passed over.
  auto usual = [](std::vector<placed> more) {
    std::vector<placed> out = {{"a", 20, 360, 0}, {"b", 20, 360, 1}};
    for (placed& p : more) out.push_back(std::move(p));
    return out;
  };
  // As with the screen, members must not be empty, since the template puts a comma on both sides
  // of them.
  auto band = [](std::string_view id, std::string_view members, std::string_view kids) {
    return fmt::format(R"({{"id":"{0}","type":"frame","name":"{0}",{1},"children":[{2}]}})", id,
                       members, kids);
  };
  struct Case {
    std::string name;
    std::string doc;
    std::vector<placed> boxes;
    std::string flagged;  // "" for no finding
  };
  // In the row cases r2 would be flagged at 35 or 30 if it counted, but only a row's first child
  // can. The narrower row is 300 wide, so it is compared itself and r1 at 35 is never reached. In
  // the free frame c shares row 0 with a, which starts further left at 20, so c drops out; d is
  // alone in row 3 and stays.
  const Case cases[] = {
      {"a narrower child of a centred column",
       screen(R"("layout":"vertical","alignItems":"center","padding":[0,20])", ab + "," + rect("c")),
       usual({{"c", 30, 340, 2}}), ""},
      {"a narrower child of an end-aligned column",
       screen(R"("layout":"vertical","alignItems":"end","padding":[0,20])", ab + "," + rect("c")),
       usual({{"c", 30, 340, 2}}), ""},
      {"a child filling a centred column's inside",
       screen(R"("layout":"vertical","alignItems":"center","padding":[0,20])", ab + "," + rect("c")),
       usual({{"c", 30, 360, 2}}), R"("c" at 30)"},
      {"a narrower child of a column aligned at its start",
       screen(R"("layout":"vertical","padding":[0,20])", ab + "," + rect("c")),
       usual({{"c", 30, 340, 2}}), R"("c" at 30)"},
      {"the first child of a full-width row",
       screen(R"("layout":"vertical")",
              ab + "," + band("R", R"("layout":"horizontal")", rect("r1") + "," + rect("r2"))),
       usual({{"R", 0, 400, 2}, {"r1", 30, 100, 2}, {"r2", 35, 100, 2}}), R"("r1" at 30)"},
      {"a full-width row's first child at its edge",
       screen(R"("layout":"vertical")",
              ab + "," + band("R", R"("layout":"horizontal")", rect("r1") + "," + rect("r2"))),
       usual({{"R", 0, 400, 2}, {"r1", 0, 30, 2}, {"r2", 30, 100, 2}}), ""},
      {"a narrower row is one block",
       screen(R"("layout":"vertical")",
              ab + "," + band("R", R"("layout":"horizontal","padding":[0,5])", rect("r1"))),
       usual({{"R", 30, 300, 2}, {"r1", 35, 100, 2}}), R"("R" at 30)"},
      {"absolute children take no part",
       screen(R"("layout":"vertical")", ab + "," + rect("c", R"(,"layoutPosition":"absolute")")),
       usual({{"c", 30, 100, 2}}), ""},
      {"a free frame's leftmost layers",
       screen(R"("layout":"none")", ab + "," + rect("c") + "," + rect("d")),
       usual({{"c", 30, 100, 0}, {"d", 30, 100, 3}}), R"("d" at 30)"},
      {"bands inside bands",
       screen(R"("layout":"vertical")",
              ab + "," + band("B", R"("layout":"vertical")",
                              band("B2", R"("layout":"vertical")", rect("c")))),
       usual({{"B", 0, 400, 2}, {"B2", 0, 400, 2}, {"c", 30, 100, 2}}), R"("c" at 30)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<lintFinding> got = marginsOf(c.doc, c.boxes);
    if (c.flagged.empty()) {
      EXPECT_THAT(got, IsEmpty());
    } else {
      // The usual margin is 20 in every case: a and b share it, and at most one other block
      // counts.
      EXPECT_THAT(got, ElementsAre(lintFinding{lintMargins, finding("20", c.flagged)}));
    }
  }
}

TEST(Margins, FullWidthInstancesAreSkipped) {
  // The same full-width band as a plain frame and as an instance of a component.
  const std::string component =
      R"({"id":"C","type":"frame","name":"Card","reusable":true,"x":1000,"y":0,"width":400,
          "height":60,"layout":"none","children":[{"id":"k","type":"rectangle","name":"k",
          "width":10,"height":10}]})";
  const std::string kids = rect("a") + "," + rect("b");
  const std::vector<placed> ab = {{"a", 20, 360, 0}, {"b", 20, 360, 1}};
  {
    lintDoc d(screen(R"("layout":"vertical")",
                     kids + R"(,{"id":"F","type":"frame","name":"F","layout":"none",
                                  "children":[{"id":"k","type":"rectangle","name":"k",
                                  "width":10,"height":10}]})"));
    // Both blocks land at y 0. Their overlap doesn't matter, because a vertical screen doesn't
    // compare its children with each other.
    for (const placed& p : ab) d.place(p.id, {screenX + p.inset, 0, p.width, 40});
    d.place("F", {screenX, 120, 400, 60});
    d.place("k", {screenX + 30, 120, 10, 10});
    // F fills the screen's width, so the walk goes into it and finds k at 30, 10 off the margin.
    EXPECT_THAT(linttest::texts(d.screen("S").margins()),
                ElementsAre(finding("20", R"("k" at 30)")));
  }
  {
    const std::string doc = screen(R"("layout":"vertical")",
                                   kids + R"(,{"id":"I","type":"ref","ref":"C","name":"I"})");
    // The screen's JSON is an array of one. Its outer brackets are cut off so that the component
    // can follow it as a second top-level layer.
    lintDoc d("[" + doc.substr(1, doc.size() - 2) + "," + component + "]");
    for (const placed& p : ab) d.place(p.id, {screenX + p.inset, 0, p.width, 40});
    d.place("I", {screenX, 120, 400, 60});
    // Layers shown by an instance are keyed by the instance's id, a slash and their own id; that
    // slash is what instanceContent looks for.
    d.place("I/k", {screenX + 30, 120, 10, 10});
    const screenLint s = d.screen("S");
    // Makes sure the third child, I, really was expanded into instance content. Otherwise the
    // empty result below could come about for another reason.
    ASSERT_TRUE(instanceContent(s.drawn(s.screen).at(2)));
    EXPECT_THAT(s.margins(), IsEmpty());
  }
}

TEST(Margins, BandsLaidOut) {
  // Full-width bands padded 20, 20, 20 and 16 on the left, each holding one block.
  auto band = [](std::string_view id, int pad) {
    // Id and name differ here, so the expected "D block" also shows that a finding uses the
    // layer's name.
    return fmt::format(R"({{"id":"{0}","type":"frame","name":"{0}","layout":"vertical",
                            "width":"fill","height":50,"padding":[0,{1},0,{1}],"children":[
                            {{"id":"{0}-k","type":"rectangle","name":"{0} block","width":100,
                              "height":20}}]}})",
                       id, pad);
  };
  // No box is placed by hand: the insets come from the layout run when the lintDoc is made.
  lintDoc d(screen(R"("layout":"vertical")", band("A", 20) + "," + band("B", 20) + "," +
                                                  band("C", 20) + "," + band("D", 16)));
  // The bands start at the screen's edge but aren't reported, being full width. Their blocks give
  // 20 three times and 16 once, a slip of 4.
  EXPECT_THAT(linttest::texts(d.screen("S").margins()),
              ElementsAre(finding("20", R"("D block" at 16)")));
}

}  // namespace
}  // namespace vantle::execute
