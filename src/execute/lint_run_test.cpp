// The design lint and the link lint among the warnings of real runs: which screens are
// chosen, how much is laid out, and where the lines stand beside the other warnings.
#include <atomic>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "execute/edit_testing.h"
#include "execute/lint/design_lint.h"
#include "execute/lint/lint_testing.h"
#include "execute/stream.h"
#include "render/capturer.h"

namespace vantle::execute {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using linttest::click;
using linttest::layer;
using linttest::navigate;

// A renderer that only measures text, counting how often.
struct countingMeasurer : render::Capturer {
  mutable std::atomic<int> measured{0};
  layout::Estimator estimator;
  bool Available() const override { return true; }
  base::Status Err() const override { return base::Ok(); }
  layout::Extent MeasureText(const layout::TextStyle& style, double width) const override {
    ++measured;
    return estimator.MeasureText(style, width);
  }
};

// Runs with the editing globals and Touch(id), which touches its argument.
struct LintRun : edittest::DocRun {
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
    RunResult r = run(d, std::move(input), "agent-1", noLayoutWarnings);
    EXPECT_TRUE(r.success) << r.error;
    return r.warnings;
  }
};

// A screen with two texts lying over each other; extra goes into the frame's members.
std::string collidingScreen(std::string_view id, double x, std::string_view extra = "",
                            std::string_view type = "frame") {
  return fmt::format(
      R"({{"id":"{0}","type":"{3}","name":"{0}","layout":"none","x":{1},"y":0,"width":200,"height":200{2},
           "children":[
             {{"id":"{0}-a","type":"text","name":"A","content":"Hello","x":0,"y":0}},
             {{"id":"{0}-b","type":"text","name":"B","content":"Hello","x":10,"y":5}}]}})",
      id, x, extra, type);
}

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
  EXPECT_EQ(measurer->measured, 0);
  EXPECT_THAT(warnings(*d, R"(Touch("S-a"))"), ElementsAre(collision("S")));
  EXPECT_GT(measurer->measured, 0);
}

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
  auto d = open(fmt::format("[{},{}]", screenOn("P", "#FFFFFF"), screenOn("Q", "white")));
  const std::vector<std::string> got = warnings(*d, R"(Touch("P-t"); Touch("Q-t"))");
  EXPECT_THAT(got, ElementsAre(StartsWith("in \"P\", content runs past its container"),
                               StartsWith("in \"Q\", content runs past its container"),
                               StartsWith("in \"P\", text is hard to read"),
                               StartsWith("in \"P\", text is too small"),
                               StartsWith("in \"Q\", text is too small")));
}

TEST_F(LintRun, LintLinesFollowOverlapLines) {
  auto d = open(fmt::format("[{},{}]", collidingScreen("A", 0), collidingScreen("B", 100)));
  const std::vector<std::string> got = warnings(*d, R"(Touch("A-a"))");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_THAT(got[0], StartsWith("\"A\" overlaps \"B\" on the canvas"));
  EXPECT_EQ(got[1], collision("A"));
}

TEST_F(LintRun, CanvasEditsAreNotLinted) {
  auto d = open("[" + collidingScreen("S", 0) + "]");
  EXPECT_THAT(warnings(*d, R"(Touch("S-a"))", true), IsEmpty());
  EXPECT_THAT(warnings(*d, R"(Update("S-a", {x: 1}))", true), IsEmpty());
}

TEST_F(LintRun, AFinishedStreamIsLinted) {
  auto d = open("[" + collidingScreen("S", 0) + "]");
  const base::Context ctx = doc::WithActor(base::Background(), "agent-1");
  const std::string input = R"(Update("S-b", {x: 12});)";
  auto s = engine.StartStream(ctx, d);
  s->Feed(input);
  RunResult r = s->Finish(ctx, input);
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_THAT(r.warnings, ElementsAre(collision("S")));
}

// Runs with the editing globals.
struct LinkLintRun : edittest::DocRun {
  LinkLintRun() : DocRun(edittest::editAPI()) {}

  std::vector<std::string> warnings(doc::Document& d, std::string input) {
    RunResult r = run(d, std::move(input));
    EXPECT_TRUE(r.success) << r.error;
    return r.warnings;
  }
};

TEST_F(LinkLintRun, DeletedThenCopied) {
  auto d = open(fmt::format(R"([{{"id":"P","type":"page","name":"One","children":[
      {{"id":"A","type":"frame","name":"Home","layout":"vertical","x":0,"y":0,"width":390,
        "height":800,"children":[{}]}},
      {{"id":"B","type":"frame","name":"Details","x":500,"y":0,"width":390,"height":800}}]}}])",
                            layer("btn", "Button", navigate("B"))));
  // The guard warns about the link to the screen the run removed; the lint, which sees the
  // touched screen with that link, does not say it again.
  EXPECT_THAT(warnings(*d, R"(Delete("B"); Update("btn", {width: 120}))"),
              ElementsAre("\"Button\" links to \"Details\", which this run removed; the link does "
                          "nothing now"));
  // A copy carries the dead link past the guard; the lint reports it once, for the copy.
  EXPECT_THAT(warnings(*d, R"(Copy("A", "P", {x: 1000}))"),
              ElementsAre(AllOf(StartsWith("in \""),
                                HasSubstr("\"Button\" links to a screen that no longer exists"))));
}

TEST_F(LinkLintRun, LinkChecksInKindOrder) {
  // A blurred screen whose after-delay moves on to B and back, with a fixed header, a dead
  // link and one block off the side margin, left as they were by earlier edits.
  auto d = open(R"([{"id":"P","type":"page","children":[
      {"id":"A","type":"frame","name":"A","layout":"none","x":0,"y":0,"width":390,"height":800,
       "effect":{"type":"background_blur","radius":8},
       "reactions":[{"trigger":"after-delay","action":"navigate","destination":"B"}],
       "children":[
         {"id":"head","type":"frame","name":"Header","x":0,"y":0,"width":390,"height":60,
          "scrollPosition":"fixed","layoutPosition":"absolute"},
         {"id":"btn","type":"rectangle","name":"Button","x":20,"y":100,"width":100,"height":40,
          "reactions":[{"trigger":"click","action":"navigate","destination":"gone"}]},
         {"id":"card","type":"rectangle","name":"Card","x":20,"y":200,"width":100,"height":40},
         {"id":"note","type":"rectangle","name":"Note","x":16,"y":300,"width":100,"height":40}]},
      {"id":"B","type":"frame","name":"B","x":500,"y":0,"width":390,"height":800,
       "reactions":[{"trigger":"after-delay","action":"navigate","destination":"A"}]}]}])");
  EXPECT_THAT(warnings(*d, R"(Update("card", {height: 41}))"),
              ElementsAre(StartsWith("in \"A\", \"Button\" links to a screen that no longer"),
                          StartsWith("\"A\" \u2192 \"B\" \u2192 \"A\" move on by themselves"),
                          StartsWith("in \"A\", \"Header\" is fixed but scrolls away"),
                          StartsWith("in \"A\", content starts 20px from the left but \"Note\" "
                                     "at 16;")));
}

}  // namespace
}  // namespace vantle::execute
