// Text collisions, on screens laid out from JSON.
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

std::string text(std::string_view id, double x, double y, std::string_view extra = "") {
  return fmt::format(R"({{"id":"{0}","type":"text","name":"{0}","content":"Hello","x":{1},"y":{2},
                          "width":100,"height":20{3}}})",
                     id, x, y, extra);
}

std::string screen(std::string_view layout, std::string_view kids) {
  return fmt::format(R"([{{"id":"S","type":"frame","name":"Screen","width":400,"height":800,
                           "layout":"{}","children":[{}]}}])",
                     layout, kids);
}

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

TEST(Collisions, NestedPairsInOneFinding) {
  auto frame = [](std::string_view id, double x, std::string_view a, std::string_view b) {
    return fmt::format(R"({{"id":"{0}","type":"frame","name":"{0}","layout":"none","x":{1},"y":0,
                            "width":100,"height":100,"children":[{2},{3}]}})",
                       id, x, text(a, 0, 0), text(b, 10, 10));
  };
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
  EXPECT_THAT(s.texts(f), ElementsAre(layout::Box{10, 10, 100, 20}, layout::Box{10, 60, 100, 20}));
  EXPECT_THAT(s.texts(s.drawn(f).at(2)), IsEmpty());
}

}  // namespace
}  // namespace vantle::execute
