// Text collisions, on screens laid out from JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/paint/node_facts.h"

#include "execute/lint/design_lint.h"
#include "execute/lint/lint_testing.h"

namespace vantle::execute {
namespace {

using linttest::lintDoc;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The id doubles as the name, so expected pairs can be written with ids. extra is pasted in after
// the height and has to begin with its own comma.
std::string text(std::string_view id, double x, double y, std::string_view extra = "") {
  return fmt::format(R"({{"id":"{0}","type":"text","name":"{0}","content":"Hello","x":{1},"y":{2},
                          "width":100,"height":20{3}}})",
                     id, x, y, extra);
}

// Takes children as ready-made JSON, joined by commas. Cases that need a gap write out the whole
// document instead.
std::string screen(std::string_view layout, std::string_view kids) {
  return fmt::format(R"([{{"id":"S","type":"frame","name":"Screen","width":400,"height":800,
                           "layout":"{}","children":[{}]}}])",
                     layout, kids);
}

// Expects pairs already quoted and joined with "; ", as the lint itself puts them in the message.
std::string finding(std::string_view pairs) {
  return fmt::format(
      "in \"Screen\", {}: text placed by x/y lies over other text; put the blocks in one "
      "vertical or horizontal frame with a gap so a line that wraps pushes the next block along",
      pairs);
}

TEST(Collisions, TextOverText) {
  struct Case {
    std::string name;
    std::string children;
    std::string pairs;  // "" for no finding
  };
  // Texts are 100 by 20. In the first case B covers x 50 to 150 and y 10 to 30, A covers 0 to 100
  // and 0 to 20, so they share 50 by 10; B is named first because it comes first among the
  // children. At a shared edge A ends at x = 100 where B begins, which is no overlap. When texts
  // inside two frames meet, the frames are named, not the texts. The gap of -10 slides B under A,
  // yet flowed texts are exempt; C at y 5 is absolute and meets both.
  const Case cases[] = {
      {"free frame, earlier child first", screen("none", text("B", 50, 10) + "," + text("A", 0, 0)),
       R"("B" runs into "A")"},
      {"shared edge", screen("none", text("A", 0, 0) + "," + text("B", 100, 0)), ""},
      {"a shape over a text",
       screen("none", text("A", 0, 0) +
                          R"(,{"id":"r","type":"rectangle","name":"R","x":10,"y":5,"width":50,"height":50,"fill":"#000"})"),
       ""},
      {"frames overlapping, their texts apart",
       screen("none",
              R"({"id":"f1","type":"frame","name":"F1","layout":"none","x":0,"y":0,"width":200,"height":100,"children":[)" +
                  text("a", 0, 0) + R"(]},{"id":"f2","type":"frame","name":"F2","layout":"none","x":150,"y":50,"width":200,"height":100,"children":[)" +
                  text("b", 100, 40) + "]}"),
       ""},
      {"frames whose texts meet",
       screen("none",
              R"({"id":"f1","type":"frame","name":"F1","layout":"none","x":0,"y":0,"width":200,"height":100,"children":[)" +
                  text("a", 0, 0) + R"(]},{"id":"f2","type":"frame","name":"F2","layout":"none","x":50,"y":10,"width":200,"height":100,"children":[)" +
                  text("b", 0, 0) + "]}"),
       R"("F1" runs into "F2")"},
      {"flowed children are not compared",
       R"([{"id":"S","type":"frame","name":"Screen","width":400,"height":800,"layout":"vertical","gap":-10,"children":[)" +
           text("A", 0, 0) + "," + text("B", 0, 0) + "]}]",
       ""},
      {"an absolute text is",
       R"([{"id":"S","type":"frame","name":"Screen","width":400,"height":800,"layout":"vertical","gap":-10,"children":[)" +
           text("A", 0, 0) + "," + text("B", 0, 0) + "," +
           text("C", 0, 5, R"(,"layoutPosition":"absolute")") + "]}]",
       R"("A" runs into "C"; "B" runs into "C")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lintDoc d(c.children);
    const std::vector<lintFinding> got = d.screen("S").collisions();
    if (c.pairs.empty()) {
      EXPECT_THAT(got, IsEmpty());
    } else {
      EXPECT_THAT(got, ElementsAre(lintFinding{lintCollision, finding(c.pairs)}));
    }
  }
}

// The pairs as comparing every pair of drawn children of every node gives them.
std::vector<std::string> pairwiseCollisions(const screenLint& s) {
  std::vector<std::string> pairs;
  auto check = [&](const json::Value& n) {
    const std::vector<json::Value> kids = s.drawn(n);
    const bool flex = isFlexNode(n);
    auto absolute = [](const json::Value& k) {
      return k.Get("layoutPosition").IsString() && k.Get("layoutPosition").AsString() == "absolute";
    };
    for (size_t i = 0; i < kids.size(); i++) {
      // Starting past i gives each pair once, earlier child first, which is also the order
      // collidingPairs has to produce.
      for (size_t j = i + 1; j < kids.size(); j++) {
        if (flex && !absolute(kids[i]) && !absolute(kids[j])) continue;
        // The children's own boxes must overlap as well as their texts. A text lying outside its
        // frame therefore does not make a pair by itself, and the indexed search, which starts
        // from those boxes, has to agree.
        if (overlaps(s.boxOf(kids[i]), s.boxOf(kids[j])) && s.textsMeet(kids[i], kids[j])) {
          pairs.push_back(fmt::format("{} runs into {}", base::Quote(layerLabel(kids[i])),
                                      base::Quote(layerLabel(kids[j]))));
        }
      }
    }
  };
  // Screen first, then the walk, as in collidingPairs; the two lists are compared in order.
  check(s.screen);
  s.walk([&](const json::Value& child, const json::Value&) { check(child); });
  return pairs;
}

TEST(Collisions, SameAsComparingEveryPair) {
  // Fixed seeds make a failure repeatable with the same standard library. The distribution's exact
  // values are left to the implementation, so no fixed pairs are expected here.
  for (unsigned seed : {11u, 12u, 13u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    // Free texts, shapes and frames holding texts on one screen, and a column with an absolute
    // child; the boxes are then scattered, some piled on others, some empty.
    std::string kids;
    std::vector<std::string> ids;
    // Records the id next to the JSON, because every listed id is given a new box once the
    // document is laid out.
    auto add = [&](const std::string& json, const std::string& id) {
      kids += (kids.empty() ? "" : ",") + json;
      ids.push_back(id);
    };
    for (int i = 0; i < 300; i++) {
      const std::string id = fmt::format("n{}", i);
      const double roll = unit(rng);
      // About half the children are texts, a fifth shapes, a fifth free frames with two texts, and
      // the last tenth columns.
      if (roll < 0.5) {
        add(text(id, 0, 0), id);
      } else if (roll < 0.7) {
        // Shapes hold no text, so they must stay out of every pair however they land. The
        // remainder makes names repeat, as it does for the frames below.
        add(fmt::format(R"({{"id":"{}","type":"rectangle","name":"R{}","width":5,"height":5,"fill":"#000"}})",
                        id, i % 40),
            id);
      } else if (roll < 0.9) {
        add(fmt::format(R"({{"id":"{0}","type":"frame","name":"F{1}","layout":"none","width":50,"height":50,
                              "children":[{2},{3}]}})",
                        id, i % 30, text(id + "a", 0, 0), text(id + "b", 10, 10)),
            id);
        // The inner texts are scattered on their own too, and may end up far from the frame that
        // holds them.
        ids.push_back(id + "a");
        ids.push_back(id + "b");
      } else {
        // One flowed and one absolute text, so this pair inside the column is compared although
        // the column is a flex frame.
        add(fmt::format(R"({{"id":"{0}","type":"frame","name":"C{0}","layout":"vertical","width":80,"height":80,
                              "children":[{1},{2}]}})",
                        id, text(id + "a", 0, 0), text(id + "b", 0, 0, R"(,"layoutPosition":"absolute")")),
            id);
        ids.push_back(id + "a");
        ids.push_back(id + "b");
      }
    }
    lintDoc d(screen("none", kids));
    std::vector<layout::Box> spots;
    for (const std::string& id : ids) {
      layout::Box b{unit(rng) * 380, unit(rng) * 780, 5 + unit(rng) * 60, 5 + unit(rng) * 30};
      const double roll = unit(rng);
      // Roughly one box in ten is an exact copy of an earlier one, which gives piles of equal
      // boxes. The first box has nothing to copy, hence the check for an empty list.
      if (roll < 0.1 && !spots.empty()) b = spots[static_cast<size_t>(unit(rng) * double(spots.size()))];
      // Gives about one box in twenty no width, to hold both searches to the same answer on empty
      // boxes.
      if (roll > 0.95) b.W = 0;
      spots.push_back(b);
      d.place(id, b);
    }
    const screenLint s = d.screen("S");
    const std::vector<std::string> want = pairwiseCollisions(s);
    // Without this, two empty lists would agree and the comparison would prove nothing.
    EXPECT_GT(want.size(), 20u) << "seed " << seed;  // the scattered texts do collide
    EXPECT_EQ(s.collidingPairs(), want) << "seed " << seed;
    EXPECT_THAT(s.collisions(),
                ElementsAre(lintFinding{lintCollision, finding(listOf(want, "; "))}));
  }
}

TEST(Collisions, NestedPairsInOneFinding) {
  // The two texts sit at (0,0) and (10,10), so they share 90 by 10 pixels and each frame brings
  // exactly one pair.
  auto frame = [](std::string_view id, double x, std::string_view a, std::string_view b) {
    return fmt::format(R"({{"id":"{0}","type":"frame","name":"{0}","layout":"none","x":{1},"y":0,
                            "width":100,"height":100,"children":[{2},{3}]}})",
                       id, x, text(a, 0, 0), text(b, 10, 10));
  };
  // The frames start 120 apart and are 100 wide, so they do not meet. F4 lies one level deeper,
  // inside G, and its pair still joins the same finding: four pairs, three listed and one counted.
  lintDoc d(screen("none", frame("F1", 0, "a", "b") + "," + frame("F2", 120, "c", "d") + "," +
                               frame("F3", 240, "e", "f") + "," +
                               R"({"id":"G","type":"frame","name":"G","layout":"none","x":0,"y":200,"width":300,"height":300,"children":[)" +
                               frame("F4", 0, "g", "h") + "]}"));
  EXPECT_THAT(linttest::texts(d.screen("S").collisions()),
              ElementsAre(finding(R"("a" runs into "b"; "c" runs into "d"; "e" runs into "f"; )"
                                  "and 1 more")));
}

TEST(Collisions, TextsOfALayer) {
  lintDoc d(screen("none", R"({"id":"f","type":"frame","name":"F","layout":"none","x":10,"y":10,"width":300,"height":100,"children":[)" +
                               text("a", 0, 0) + R"(,{"id":"g","type":"group","children":[)" +
                               text("b", 0, 50) + R"(]},{"id":"r","type":"rectangle","width":5,"height":5}]})"));
  const screenLint s = d.screen("S");
  const json::Value f = s.drawn(s.screen).at(0);
  // Boxes are in screen coordinates and in tree order. The frame's offset of 10 moves b from y 50
  // to 60, and the group around it is searched like any other layer.
  EXPECT_THAT(s.texts(f), ElementsAre(layout::Box{10, 10, 100, 20}, layout::Box{10, 60, 100, 20}));
  // The shape has no text inside, so the list is empty, which is how collidingPairs knows to leave
  // it out.
  EXPECT_THAT(s.texts(s.drawn(f).at(2)), IsEmpty());
}

}  // namespace
}  // namespace vantle::execute
