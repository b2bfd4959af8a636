// FindEmptySpace, Print, TakeScreenshot and SearchIcons inside real runs.
#include "execute/canvas_api.h"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "execute/capture/fake_capturer.h"
#include "execute/capture/png_testing.h"
#include "execute/edit_testing.h"
#include "execute/script/icons.h"
#include "fsx/path.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;

// Builds one function list for a run from the shared editing functions and the canvas helpers
// under test. The temporary vector canvasAPI() returns lives as long as the loop, so its entries
// can be moved out rather than copied.
std::vector<apiFunction> canvasRunAPI() {
  std::vector<apiFunction> fns = edittest::editAPI();
  for (apiFunction& f : canvasAPI()) fns.push_back(std::move(f));
  return fns;
}

// Fixture for runs that can call the canvas helpers. It sets no renderer on the engine, which the
// TakeScreenshot test without one depends on; ScreenshotRun adds a fake.
struct CanvasRun : edittest::DocRun {
  CanvasRun() : DocRun(canvasRunAPI()) {}
};

// Pins the placing arithmetic. On an empty canvas the answer is x 80, y 0 whatever the padding.
// Otherwise the new area stands off the node, or off the box around all top-level nodes, by the
// padding, which is 80 when not given.
TEST_F(CanvasRun, FindEmptySpaceNumbers) {
  auto empty = open("[]");
  // A covers x 100 to 300 and y 100 to 150, B covers x -20 to 20 and y 300 to 310, so the box
  // around both runs from -20 to 300 and from 100 to 310. The negative x shows that the left edge
  // is not taken to be 0.
  auto busy = open(R"~([{"id":"a","type":"frame","name":"A","x":100,"y":100,"width":200,"height":50},
                        {"id":"b","type":"frame","name":"B","x":-20,"y":300,"width":40,"height":10}])~");
  // Worked from the boxes above: below A is 150 + 80 = 230, above A with padding 5 is 100 - 5 - 10
  // = 85, and left of everything with width 30 is -20 - 80 - 30 = -130. Above and left subtract
  // the new area's own size as well as the padding. The direction 'up' is not refused but gives
  // the same place as no direction, to the right at 300 + 80 = 380.
  struct Case {
    doc::Document* d;
    std::string call, want;
  } cases[] = {
      {empty.get(), "{width: 240, height: 96}", R"~({"parentId":"document","x":80,"y":0})~"},
      {empty.get(), "{width: 240, height: 96, padding: 0}", R"~({"parentId":"document","x":80,"y":0})~"},
      {busy.get(), "{width: 10, height: 10, direction: 'bottom', nodeId: 'a'}", R"~({"parentId":"document","x":100,"y":230})~"},
      {busy.get(), "{width: 10, height: 10, direction: 'top', nodeId: 'a', padding: 5}", R"~({"parentId":"document","x":100,"y":85})~"},
      {busy.get(), "{width: 10, height: 10, direction: 'left', nodeId: 'a'}", R"~({"parentId":"document","x":10,"y":100})~"},
      {busy.get(), "{width: 10, height: 10, direction: 'up', nodeId: 'a'}", R"~({"parentId":"document","x":380,"y":100})~"},
      {busy.get(), "{width: 10, height: 10}", R"~({"parentId":"document","x":380,"y":100})~"},
      {busy.get(), "{width: 10, height: 10, direction: 'bottom'}", R"~({"parentId":"document","x":-20,"y":390})~"},
      {busy.get(), "{width: 10, height: 20, direction: 'top'}", R"~({"parentId":"document","x":-20,"y":0})~"},
      {busy.get(), "{width: 30, height: 10, direction: 'left'}", R"~({"parentId":"document","x":-130,"y":100})~"},
  };
  for (const Case& c : cases) {
    // The key list given to JSON.stringify fixes which properties are written and in what order,
    // so the result can be compared as plain text.
    RunResult r = run(*c.d, "TestLog(JSON.stringify(FindEmptySpace(" + c.call + "), ['parentId', 'x', 'y']))");
    ASSERT_TRUE(r.success) << c.call << ": " << r.error;
    EXPECT_EQ(r.logs.at(0), c.want) << c.call;
  }
}

// With pages, the free spot belongs to the page that holds the node, and bad requests fail the run
// with a message that names the helper.
TEST_F(CanvasRun, FindEmptySpaceOnPagesAndRefusals) {
  auto d = open(R"~([{"id":"p1","type":"page","name":"One","children":[]},
                     {"id":"p2","type":"page","name":"Two","children":[{"id":"a","type":"frame","name":"A","x":0,"y":0,"width":10,"height":10}]}])~");
  // A ends at x 10, so the spot is at 10 + 80 = 90, and parentId is "p2" rather than "document".
  RunResult r = run(*d, "TestLog(JSON.stringify(FindEmptySpace({width: 1, height: 1, nodeId: 'a'}), ['parentId', 'x']))");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.logs.at(0), R"~({"parentId":"p2","x":90})~");
  // A width given as the text '10' is refused, not converted. Ids are matched by case: 'A' is no
  // id here, but since a layer bears that name the message offers its id "a".
  struct Case {
    std::string call, error;
  } cases[] = {
      {"FindEmptySpace(5)", "FindEmptySpace requires {width, height}"},
      {"FindEmptySpace({width: 10})", "FindEmptySpace requires positive width and height"},
      {"FindEmptySpace({width: '10', height: 10})", "FindEmptySpace requires positive width and height"},
      {"FindEmptySpace({width: 1, height: 1, nodeId: 'A'})",
       R"~(FindEmptySpace nodeId: node "A" not found; "A" is a layer's name, not its id: use "a")~"},
  };
  for (const Case& c : cases) {
    RunResult f = run(*d, c.call);
    EXPECT_FALSE(f.success) << c.call;
    EXPECT_THAT(f.error, HasSubstr(c.error)) << c.call;
  }
}

// Covers both ways into the log line: Print called from a script, and printLine called directly
// with values built here.
TEST_F(CanvasRun, PrintWritesTextsAsTheyAreAndOtherValuesAsJSON) {
  auto d = open("[]");
  RunResult r = run(*d, R"~(
    Print('a <b> "c"', {z: 1, a: ['x<y', null]}, 2.5, true);
    Print();
    Print(undefined, null, 'x');
  )~");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.logs, (std::vector<std::string>{R"~(a <b> "c" {"a":["x\u003cy",null],"z":1} 2.5 true)~", "",
                                              "null null x"}));
  // Numbers JSON cannot hold reach Print as they are, and Print gives back undefined.
  r = run(*d, "Print(NaN, Infinity, -Infinity, 1); Print(typeof Print('z'))");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.logs, (std::vector<std::string>{"NaN +Inf -Inf 1", "z", "undefined"}));
  // Values JSON cannot hold are written in their plain form.
  const double inf = std::numeric_limits<double>::infinity();
  // One number that JSON cannot hold, however deep it sits, moves the whole value around it to the
  // plain form: the array becomes [1 -Inf], without a comma, and the object map[k:+Inf].
  EXPECT_EQ(printLine({json::Value(std::nan("")), json::Value::Array({json::Value(1), json::Value(-inf)}),
                       json::Value::Object({{"k", json::Value(inf)}})}),
            "NaN [1 -Inf] map[k:+Inf]");
}

// Arguments are checked before the renderer is looked for, so a wrong call fails the run even
// where no picture could be taken.
TEST_F(CanvasRun, TakeScreenshotChecksArgumentsThenWarnsWithoutRenderer) {
  auto d = open(R"~([{"id":"a","type":"frame","name":"A","width":10,"height":10}])~");
  struct Case {
    std::string call, error;
  } cases[] = {
      {"TakeScreenshot([])", "TakeScreenshot requires an array of node ids"},
      {"TakeScreenshot('a')", "TakeScreenshot requires an array of node ids"},
      {"TakeScreenshot(['a'], {scale: 2})",
       "TakeScreenshot scale is a number from 0.0625 to 1 (1 is real size, 0.5 an overview), not 2"},
      {"TakeScreenshot(['a'], {zoom: 1})", R"~(unknown TakeScreenshot option "zoom" (want scale))~"},
      {"TakeScreenshot(['a'], 3)", "TakeScreenshot options must be an object like {scale: 0.5}"},
  };
  for (const Case& c : cases) {
    RunResult r = run(*d, c.call);
    EXPECT_FALSE(r.success) << c.call;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.call;
  }
  // The id 'missing' is not in the document, yet the run succeeds: without a renderer the call
  // ends in the warning before ids are looked up. The scale 0.0625 is the lowest one allowed and
  // must pass.
  RunResult r = run(*d, "TakeScreenshot(['a', 'missing'], {scale: 0.0625})");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.warnings, std::vector<std::string>{"TakeScreenshot skipped (no renderer configured). Verify structure "
                                                 "with Get(id, (n, c) => c.bounds) instead."});
  EXPECT_TRUE(r.images.empty());
}

// The fixture and the engine share one fake, so a test can change its answer, failure or
// availability after the renderer is set, and read back the captures it was asked for.
struct ScreenshotRun : CanvasRun {
  std::shared_ptr<testing::FakeCapturer> fake = std::make_shared<testing::FakeCapturer>();
  ScreenshotRun() { engine.SetRenderer(fake); }
};

// Two limits act in different ways: a picture wider than 1920 pixels is scaled down, while one
// with too many pixels is skipped with a warning and the run goes on.
TEST_F(ScreenshotRun, ScalesWideNodesAndSkipsOversizedOnes) {
  fake->answer = testing::stripedPNG(4, 10);
  auto d = open(R"~([{"id":"wide","type":"frame","name":"Wide","width":3840,"height":2000,"fill":"#123456"},
                     {"id":"tall","type":"frame","name":"Tall","x":4000,"width":1920,"height":20000}])~");
  RunResult r = run(*d, "TakeScreenshot(['wide', 'tall'])");
  ASSERT_TRUE(r.success) << r.error;
  // The tall node is 1920 × 20000 = 38400000 pixels, over 33554432, and its width needs no scaling
  // that would shrink it.
  EXPECT_EQ(r.warnings, std::vector<std::string>{
                            "TakeScreenshot tall skipped: at 1\u00d7 it would be 1920 \u00d7 20000 px, over the "
                            "33554432-pixel limit; screenshot its sections, or the whole at a smaller {scale}"});
  auto captures = fake->captures();
  // One capture for two ids: the tall node was refused from its size alone, without asking the
  // renderer.
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(captures[0].format, "png");
  EXPECT_EQ(captures[0].scale, 0.5);  // 1920 pixels wide
  // The page keeps the node's full size; only the scale says how large the picture becomes, 3840 ×
  // 0.5 = 1920.
  EXPECT_EQ(captures[0].page.Width, 3840);
  EXPECT_EQ(captures[0].page.Height, 2000);
  EXPECT_EQ(captures[0].page.MaxPixels, 33554432);
  EXPECT_EQ(captures[0].page.BaseDir, fsx::Dir(d->Path()));
  ASSERT_EQ(r.images.size(), 1u);
  EXPECT_EQ(base::DecodeBase64(r.images[0]), *fake->answer);  // one part: the very bytes
  // The note about parts is logged only when a picture is cut and some of it left out, so a whole
  // picture logs nothing.
  EXPECT_TRUE(r.logs.empty());

  // At half the size the tall one fits: 960 × 10000.
  r = run(*d, "TakeScreenshot(['tall'], {scale: 0.5})");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_TRUE(r.warnings.empty());
  // The fake's list of captures runs on from the first run, so this one is the second entry.
  ASSERT_EQ(fake->captures().size(), 2u);
  EXPECT_EQ(fake->captures()[1].scale, 0.5);
}

// A long picture is cut into parts of 2880 page pixels, which at scale 0.5 are 1440 rows. The
// 10000 rows make 7 parts, of which at most 6 are delivered. The node itself would give only 2500
// rows, so the count comes from the picture received and not from the node's height.
TEST_F(ScreenshotRun, TallCapturesArriveInPartsWithANote) {
  fake->answer = testing::stripedPNG(2, 10000);
  auto d = open(R"~([{"id":"screen","type":"frame","name":"Screen","width":400,"height":5000}])~");
  RunResult r = run(*d, "TakeScreenshot(['screen'], {scale: 0.5})");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.images.size(), 6u);
  // The sixth part starts after five full ones, at row 5 × 1440 = 7200.
  EXPECT_EQ(testing::decodeRows(*base::DecodeBase64(r.images[5])).rows.front(), 7200);
  EXPECT_EQ(r.logs, std::vector<std::string>{
                        "TakeScreenshot screen: showing the top 6 parts of 7, top to bottom, each 2880 px of "
                        "the page; screenshot a section id for the rest"});
}

// Runs the failures in a fixed order against one fake, whose count of captures carries over from
// run to run; the failFrom values depend on that order.
TEST_F(ScreenshotRun, CaptureFailures) {
  auto d = open(R"~([{"id":"a","type":"frame","name":"A","width":10,"height":10},
                     {"id":"b","type":"frame","name":"B","x":20,"width":10,"height":10}])~");
  // The renderer's own size refusal is a warning, and the next id is still captured.
  fake->failure = base::Wrap("render page", render::ErrTooLarge);
  fake->failFrom = 1;
  RunResult r = run(*d, "TakeScreenshot(['a'])");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.warnings, std::vector<std::string>{"TakeScreenshot a skipped: render page: capture too large; "
                                                 "screenshot its sections, or the whole at a smaller {scale}"});
  // Any other failure fails the run, after the pictures of earlier ids were taken.
  fake->failure = base::Error("browser went away");
  // The refused capture of the run before was number 1, so 'a' is number 2 and succeeds, and 'b'
  // is number 3 and fails.
  fake->failFrom = 3;
  fake->answer = testing::stripedPNG(2, 2);
  r = run(*d, "TakeScreenshot(['a', 'b'])");
  EXPECT_FALSE(r.success);
  EXPECT_THAT(r.error, HasSubstr("TakeScreenshot b: browser went away"));
  EXPECT_TRUE(r.images.empty());  // a failed run carries no pictures
  // Bytes that are no PNG cannot be cut.
  fake->failure.reset();
  // The capture itself succeeds now; the failure comes later, when the bytes are decoded to be
  // cut.
  fake->answer = "not a png";
  r = run(*d, "TakeScreenshot(['a'])");
  EXPECT_FALSE(r.success);
  EXPECT_THAT(r.error, HasSubstr("TakeScreenshot a: read the capture: "));
  // Ids the document lacks fail as lookups do; pages and "document" draw the canvas.
  fake->answer = testing::stripedPNG(2, 2);
  r = run(*d, "TakeScreenshot(['document'])");
  ASSERT_TRUE(r.success) << r.error;
  // The canvas is as wide as the box around its nodes: a starts at 0 and b ends at 20 + 10 = 30.
  EXPECT_EQ(fake->captures().back().page.Width, 30);
  r = run(*d, "TakeScreenshot(['nope'])");
  EXPECT_FALSE(r.success);
  EXPECT_THAT(r.error, HasSubstr("nope"));
}

// A browser that cannot start is treated like a missing renderer: the run succeeds with one
// warning, which carries the reason, and nothing is captured.
TEST_F(ScreenshotRun, AnUnavailableBrowserIsAWarning) {
  fake->available = false;
  auto d = open(R"~([{"id":"a","type":"frame","name":"A","width":10,"height":10}])~");
  RunResult r = run(*d, "TakeScreenshot(['a'])");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_THAT(r.warnings[0], HasSubstr("TakeScreenshot skipped (start browser: "));
  EXPECT_TRUE(fake->captures().empty());
}

// An icon set that answers from a fixed list and remembers what it was asked.
struct fakeIcons final : IconSet {
  // Mutable because Search is const in the interface but has to record its calls.
  mutable std::vector<std::string> asked;
  std::vector<IconMatch> Search(std::string_view query, std::string_view library, int limit) const override {
    // The bars keep empty arguments visible, as in "home||0".
    asked.push_back(fmt::format("{}|{}|{}", query, library, limit));
    // The second match has no variants, to show that it still gets an empty array and not a
    // missing key.
    return {{"lucide", "house", {"outline", "filled"}}, {"tabler", "home", {}}};
  }
};

// Calls searchIcons directly, without a script, so that arguments of each JSON type can be passed
// in.
TEST(SearchIcons, PassesArgumentsAndShapesMatches) {
  auto icons = std::make_shared<fakeIcons>();
  EngineOptions opts{.pool = edittest::editPool()};
  opts.icons = icons;
  Engine engine(opts);
  runtimeState st;
  // The state holds only a pointer, so the engine has to outlive the calls made with it.
  st.in.engine = &engine;
  auto got = searchIcons(st, json::Value("home"), json::Value("lucide"), json::Value(5.9));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(doc::testing::Text(*got),
            R"~([{"library":"lucide","name":"house","variants":["outline","filled"]},{"library":"tabler","name":"home","variants":[]}])~");
  (void)searchIcons(st, json::Value("home"), json::Value(3), json::Value("x"));
  // The limit 5.9 is cut to 5. A library or limit of the wrong type is not an error: it reaches
  // the icon set as an empty text or as 0.
  EXPECT_EQ(icons->asked, (std::vector<std::string>{"home|lucide|5", "home||0"}));
  // The query is stricter than the other two arguments: blank text, null and a number are all
  // refused with the same message.
  for (const json::Value& q : {json::Value("  \t"), json::Value(), json::Value(4)}) {
    auto refused = searchIcons(st, q, json::Value(), json::Value());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().Text(), "SearchIcons requires a query");
  }
  // Until icon sets are installed the engine finds nothing.
  Engine plain(EngineOptions{.pool = edittest::editPool()});
  st.in.engine = &plain;
  EXPECT_EQ(doc::testing::Text(*searchIcons(st, json::Value("home"), json::Value(), json::Value())), "[]");
}

}  // namespace
}  // namespace vantle::execute
