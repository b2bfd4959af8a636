// The design lint's frame: colours, lists, the report of findings, the choice of screens and
// its place among the warnings of a run.
#include "execute/design_lint.h"

#include <atomic>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "execute/edit_testing.h"
#include "execute/lint_testing.h"
#include "execute/stream.h"
#include "render/capturer.h"

namespace vantle::execute {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Three- and four-digit forms double each digit, so "a" becomes 0xaa and "8" becomes 0x88, while
// six and eight digits are read in pairs with alpha last. Without alpha digits alpha is 1, and
// spaces around the text are ignored.
TEST(ParseRGBA, HexForms) {
  struct Case {
    std::string_view in;
    rgba want;
    bool ok;
  };
  const Case cases[] = {
      {"#abc", {0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0, 1}, true},
      {"  #FF8000 ", {1, 0x80 / 255.0, 0, 1}, true},
      {"#00000080", {0, 0, 0, 128 / 255.0}, true},
      {"#fff8", {1, 1, 1, 0x88 / 255.0}, true},
      {"ff8000", {}, false},
      {"#ff800", {}, false},
      {"#ff80000", {}, false},
      {"red", {}, false},
      {"#ggg", {}, false},
      {"#", {}, false},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    auto [got, ok] = parseRGBA(c.in);
    EXPECT_EQ(ok, c.ok) << c.in;
    // Refused rows also compare, against a default rgba. The comparison is exact, so the wanted
    // channels are spelled as divisions by 255 instead of rounded decimals.
    EXPECT_EQ(got, c.want) << c.in;
  }
}

// Repeats are merged at their first position, at most three distinct items are shown, and the rest
// are counted. For a, b, a, c, d that gives a with its count of 2, then b and c, and leaves only d
// for "1 more".
TEST(ListOf, DistinctItemsCountedAndCut) {
  struct Case {
    std::vector<std::string> items;
    std::string_view sep;
    std::string want;
  };
  const Case cases[] = {
      {{}, "; ", ""},
      {{"a"}, "; ", "a"},
      {{"a", "b", "a", "c", "d"}, "; ", "a (2\u00d7); b; c; and 1 more"},
      {{"x", "x", "x", "x"}, ", ", "x (4\u00d7)"},
      {{"a", "b", "c", "d", "e"}, ", ", "a, b, c, and 2 more"},
      {{"a", "b", "c"}, ", ", "a, b, c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listOf(c.items, c.sep), c.want) << c.want;
  }
}

// The limit is strict. 10.5 has an exact binary form, so the difference is exactly 0.5 and the
// test really hits the boundary, from both sides.
TEST(Near, UnderHalfAPixel) {
  EXPECT_TRUE(near(10, 10.49));
  EXPECT_FALSE(near(10, 10.5));
  EXPECT_FALSE(near(10.5, 10));
}

// The text carries the finding's position in the input, since out.size() is read before the push:
// kinds 9, 0 give "f0 kind 9" and "f1 kind 0". That lets a test see how lintLines reordered them.
std::vector<lintFinding> findings(std::initializer_list<int> kinds) {
  std::vector<lintFinding> out;
  for (int k : kinds) out.push_back({k, fmt::format("f{} kind {}", out.size(), k)});
  return out;
}

// At most five findings are shown and the summary comes on top of them, so eight findings give six
// strings, the last one counting 8 - 5 = 3.
TEST(LintLines, LimitAndSummary) {
  EXPECT_THAT(lintLines({}), IsEmpty());
  EXPECT_THAT(lintLines(findings({1, 1, 1, 1, 1})),
              ElementsAre("f0 kind 1", "f1 kind 1", "f2 kind 1", "f3 kind 1", "f4 kind 1"));
  EXPECT_THAT(lintLines(findings({1, 1, 1, 1, 1, 1})),
              ElementsAre("f0 kind 1", "f1 kind 1", "f2 kind 1", "f3 kind 1", "f4 kind 1",
                          "1 more design issue not shown; fix these and run again to see them"));
  const std::vector<std::string> eight = lintLines(findings({6, 6, 6, 6, 6, 6, 6, 6}));
  ASSERT_EQ(eight.size(), 6u);
  EXPECT_EQ(eight.back(), "3 more design issues not shown; fix these and run again to see them");
}

// The sort has to be stable: f1 stays before f3 and f0 before f2, which keeps an earlier screen's
// findings first within a kind.
TEST(LintLines, OrderedByKindKeepingTheirOrder) {
  // Kinds 9, 0, 9 of one screen, then 0 of a later one.
  EXPECT_THAT(lintLines(findings({9, 0, 9, 0})),
              ElementsAre("f1 kind 0", "f3 kind 0", "f0 kind 9", "f2 kind 9"));
}

// The walk goes depth first, each parent before its children. It skips a2 for its zero width, the
// string because it is no node, and h because it is invisible.
TEST(ScreenLint, DrawnAndWalk) {
  linttest::lintDoc d(R"([{"id":"S","type":"frame","layout":"none","width":300,"height":300,"children":[
      {"id":"a","type":"frame","layout":"none","width":100,"height":100,"children":[
        {"id":"a1","type":"rectangle","width":10,"height":10},
        {"id":"a2","type":"rectangle","width":0,"height":10}]},
      "not a node",
      {"id":"h","type":"rectangle","width":10,"height":10,"visible":false},
      {"id":"b","type":"rectangle","width":10,"height":10}]}])");
  const screenLint s = d.screen("S");
  std::vector<std::string> seen;
  s.walk([&](const json::Value& child, const json::Value& parent) {
    seen.push_back(schema::NodeID(parent) + ">" + schema::NodeID(child));
  });
  EXPECT_THAT(seen, ElementsAre("S>a", "a>a1", "S>b"));
  // An id without a box gives an empty box instead of a failure.
  EXPECT_EQ(s.boxOf(doc::testing::JSON(R"({"id":"nowhere"})")), layout::Box{});
  EXPECT_EQ(s.name(), "frame S");
}

// A renderer that only measures text, counting how often.
struct countingMeasurer : render::Capturer {
  mutable std::atomic<int> measured{0};
  layout::Estimator estimator;
  // Engine::Measurer returns the renderer only while this is true; with false the engine would use
  // its own estimator and the count would stay 0.
  bool Available() const override { return true; }
  base::Status Err() const override { return base::Ok(); }
  layout::Extent MeasureText(const layout::TextStyle& style, double width) const override {
    ++measured;
    return estimator.MeasureText(style, width);
  }
};

// Runs with the editing globals and Touch(id), which touches its argument.
struct LintRun : edittest::DocRun {
  // Static because it runs in the constructor's initializer, before the fixture's members exist.
  // Touch's body does nothing, so a run can touch a node without changing what is laid out.
  static std::vector<apiFunction> api() {
    std::vector<apiFunction> fns = edittest::editAPI();
    fns.push_back(
        {"Touch", [](runtimeState&, apiCall&) -> base::Result<json::Value> { return json::Value(); },
         {1}, 1});
    return fns;
  }
  LintRun() : DocRun(api()) {}

  // Warnings of a successful run.
  std::vector<std::string> warnings(doc::Document& d, std::string input,
                                    bool noLayoutWarnings = false) {
    Result r = run(d, std::move(input), "agent-1", noLayoutWarnings);
    EXPECT_TRUE(r.Success) << r.Error;
    return r.Warnings;
  }
};

// A screen with two texts lying over each other; extra goes into the frame's members.
std::string collidingScreen(std::string_view id, double x, std::string_view extra = "",
                            std::string_view type = "frame") {
  // Layout "none" makes x and y count, so B at (10, 5) starts inside A's text. The extra members
  // are pasted right after the height, so they must begin with a comma when there are some.
  return fmt::format(
      R"({{"id":"{0}","type":"{3}","name":"{0}","layout":"none","x":{1},"y":0,"width":200,"height":200{2},
           "children":[
             {{"id":"{0}-a","type":"text","name":"A","content":"Hello","x":0,"y":0}},
             {{"id":"{0}-b","type":"text","name":"B","content":"Hello","x":10,"y":5}}]}})",
      id, x, extra, type);
}

// The layer names are the ones collidingScreen gives, and it uses the id as the screen's name, so
// the id can be passed here.
std::string collision(std::string_view screen) {
  return fmt::format(
      "in \"{}\", \"A\" runs into \"B\": text placed by x/y lies over other text; put the blocks "
      "in one vertical or horizontal frame with a gap so a line that wraps pushes the next block "
      "along",
      screen);
}

TEST_F(LintRun, NothingTouchedInAFrameLaysNothingOut) {
  auto measurer = std::make_shared<countingMeasurer>();
  engine.SetRenderer(measurer);
  auto d = open(fmt::format(
      R"([{},{{"id":"loose","type":"rectangle","x":0,"y":500,"width":10,"height":10}}])",
      collidingScreen("S", 0)));
  EXPECT_THAT(warnings(*d, R"(Touch("loose"))"), IsEmpty());
  // Text measuring stands for layout here: S holds two texts, so laying it out would raise the
  // count. The second run proves that the measurer is in use, without which the zero would mean
  // nothing.
  EXPECT_EQ(measurer->measured, 0);
  EXPECT_THAT(warnings(*d, R"(Touch("S-a"))"), ElementsAre(collision("S")));
  EXPECT_GT(measurer->measured, 0);
}

// All five hold the same colliding texts, so only the kind of container decides which are
// reported. At 200 px wide and 300 px apart they do not overlap each other, which would add canvas
// overlap warnings.
TEST_F(LintRun, OnlyPlainFramesAreScreens) {
  auto d = open(fmt::format("[{},{},{},{},{}]", collidingScreen("Plain", 0),
                            collidingScreen("Round", 300, R"(,"cornerRadius":8)"),
                            collidingScreen("Component", 600, R"(,"reusable":true)"),
                            collidingScreen("Set", 900, R"(,"componentSet":true)"),
                            collidingScreen("Group", 1200, "", "group")));
  EXPECT_THAT(warnings(*d, R"(for (const s of ["Plain", "Round", "Component", "Set", "Group"])
                                Touch(s + "-a"))"),
              ElementsAre(collision("Plain")));
}

// A "$" id might be laid out under any key, so the whole tree is laid out and expanded
// instead of the screen alone: the findings are the same.
TEST_F(LintRun, WholeTreeWhenTheScreenCannotBeLaidOutAlone) {
  auto d = open(fmt::format(
      R"([{},{{"id":"$odd","type":"rectangle","x":0,"y":500,"width":10,"height":10}}])",
      collidingScreen("S", 0)));
  EXPECT_THAT(warnings(*d, R"(Touch("S-a"))"), ElementsAre(collision("S")));
}

// The hidden screen also holds two texts 2 px apart, which would collide if it were linted.
TEST_F(LintRun, ScreensWithoutWidthOrHiddenGiveNothing) {
  // A card spanning the screen's (zero) width, and one spanning a hidden screen's.
  auto d = open(R"([
      {"id":"Z","type":"frame","name":"Zero","layout":"none","width":0,"height":300,"children":[
        {"id":"zc","type":"rectangle","name":"Card","x":0,"y":0,"width":0,"height":50,
         "cornerRadius":8,"fill":"#fff"}]},
      {"id":"H","type":"frame","name":"Hidden","visible":false,"layout":"none","x":500,"width":400,
       "height":800,"children":[
        {"id":"hc","type":"rectangle","name":"Card","x":0,"y":0,"width":400,"height":50,
         "cornerRadius":8,"fill":"#fff"},
        {"id":"ha","type":"text","content":"Hi","x":0,"y":0},
        {"id":"hb","type":"text","content":"Hi","x":2,"y":2}]}])");
  EXPECT_THAT(warnings(*d, R"(Touch("zc"); Touch("hc"))"), IsEmpty());
}

// The limit holds for the whole run, not for each screen: six screens with one finding each give
// five lines and the summary.
TEST_F(LintRun, FindingsOfAllScreensAreCutAtFive) {
  std::string screens;
  std::string touch;
  for (int i = 0; i < 6; i++) {
    if (i > 0) screens += ",";
    screens += collidingScreen(fmt::format("S{}", i), i * 300);
    touch += fmt::format(R"(Touch("S{}-a");)", i);
  }
  auto d = open("[" + screens + "]");
  EXPECT_THAT(warnings(*d, touch),
              ElementsAre(collision("S0"), collision("S1"), collision("S2"), collision("S3"),
                          collision("S4"),
                          "1 more design issue not shown; fix these and run again to see them"));
}

TEST_F(LintRun, ChecksOfAScreenInKindOrder) {
  // A 400 px row of two 200 px blocks in a 300 px painted row (overflow), a light text on the
  // page (contrast) and a 9 px text (small text), on a page of the given background.
  auto screenOn = [](std::string_view page, std::string_view background) {
    return fmt::format(
        R"({{"id":"{0}","type":"page","background":"{1}","children":[
             {{"id":"{0}-S","type":"frame","name":"{0}","layout":"vertical","width":390,
               "height":800,"children":[
               {{"id":"{0}-t","type":"text","name":"Tiny","content":"Hi","fontSize":9,
                 "fill":"#999999"}},
               {{"id":"{0}-r","type":"frame","name":"Row","layout":"horizontal","width":300,
                 "height":20,"fill":"#EEEEEE","children":[
                 {{"id":"{0}-a","type":"rectangle","name":"A","width":200,"height":20}},
                 {{"id":"{0}-b","type":"rectangle","name":"B","width":200,"height":20}}]}}]}}]}})",
        page, background);
  };
  // Q's background is a colour name, a form parseRGBA refuses, and the wanted list has a contrast
  // line for P only.
  auto d = open(fmt::format("[{},{}]", screenOn("P", "#FFFFFF"), screenOn("Q", "white")));
  const std::vector<std::string> got = warnings(*d, R"(Touch("P-t"); Touch("Q-t"))");
  // Kind counts before screen, so Q's overflow comes ahead of P's contrast.
  EXPECT_THAT(got, ElementsAre(StartsWith("in \"P\", content runs past its container"),
                               StartsWith("in \"Q\", content runs past its container"),
                               StartsWith("in \"P\", text is hard to read"),
                               StartsWith("in \"P\", text is too small"),
                               StartsWith("in \"Q\", text is too small")));
}

// A covers x 0 to 200 and B 100 to 300, so the screens overlap by 100 px. B's own texts collide
// too, but only A was touched, so only A is linted.
TEST_F(LintRun, LintLinesFollowOverlapLines) {
  auto d = open(fmt::format("[{},{}]", collidingScreen("A", 0), collidingScreen("B", 100)));
  const std::vector<std::string> got = warnings(*d, R"(Touch("A-a"))");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_THAT(got[0], StartsWith("\"A\" overlaps \"B\" on the canvas"));
  EXPECT_EQ(got[1], collision("A"));
}

// The second snippet makes a real edit, so the flag is shown to silence the lint for changed nodes
// as well as touched ones.
TEST_F(LintRun, CanvasEditsAreNotLinted) {
  auto d = open("[" + collidingScreen("S", 0) + "]");
  EXPECT_THAT(warnings(*d, R"(Touch("S-a"))", true), IsEmpty());
  EXPECT_THAT(warnings(*d, R"(Update("S-a", {x: 1}))", true), IsEmpty());
}

// A stream ends in Finish instead of Engine::Run, so this path needs its own test. B moves from x
// 10 to 12 and still lies over A, which keeps the collision.
TEST_F(LintRun, AFinishedStreamIsLinted) {
  auto d = open("[" + collidingScreen("S", 0) + "]");
  const base::Context ctx = doc::WithActor(base::Background(), "agent-1");
  const std::string input = R"(Update("S-b", {x: 12});)";
  auto s = engine.StartStream(ctx, d);
  s->Feed(input);
  Result r = s->Finish(ctx, input);
  ASSERT_TRUE(r.Success) << r.Error;
  EXPECT_THAT(r.Warnings, ElementsAre(collision("S")));
}

}  // namespace
}  // namespace vantle::execute
