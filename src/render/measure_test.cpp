// Text measurement: real sizes and web fonts through the real browser; the cache, the text
// request sent, the fallback and its one warning, lazy resolution and a failed evaluate
// through the fake browser of testdata.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "netguard/testserver.h"
#include "render/fonts.h"
#include "render/render_testing.h"
#include "render/renderer.h"
#include "render/renderer_state.h"

namespace vantle::render {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Only content, family and size are set; everything else keeps the TextStyle defaults, which the
// web font test below sees as "normal 400 16px".
layout::TextStyle textStyle(std::string content, std::string family = "Inter", double size = 16) {
  layout::TextStyle s;
  s.Content = std::move(content);
  s.Family = std::move(family);
  s.Size = size;
  return s;
}

// Matches the message that Renderer::MeasureText logs. If that wording changes there, this counts
// 0, and the checks that expect no warning pass without proving anything.
int warnings(const testing::KeptLog& log) {
  int n = 0;
  for (const std::string& r : log.Records()) {
    if (r.find("text measurement falls back to estimates") != std::string::npos) ++n;
  }
  return n;
}

// Points the web-font service at a local server for one test.
class LocalFontService {
 public:
  // The initializer reads the current service before the body replaces it, so the destructor can
  // put the old one back. The setting outlives any one renderer, so a test that left it changed
  // would affect the next.
  explicit LocalFontService(const netguard::testing::TestServer& s) : before_(CurrentFontService()) {
    SetFontService({.CSSURL = s.Url("/css2"), .Origin = s.Url(""), .FilesOrigin = s.Url("")});
  }
  ~LocalFontService() { SetFontService(before_); }

 private:
  FontService before_;
};

TEST(MeasureTest, RealSizesNaturalAndWrapped) {
  if (testing::realBrowser().empty()) GTEST_SKIP() << "no chromium on this machine";
  auto r = New(testing::realBrowser(), base::Logger::Discard());
  r->SetWebFonts(false);
  const layout::TextStyle one = textStyle("Hello world");
  layout::Extent natural = r->MeasureText(one, 0);
  EXPECT_GT(natural.W, 40);
  EXPECT_LT(natural.W, 150);
  EXPECT_GT(natural.H, 12);
  EXPECT_LT(natural.H, 30);
  // MeasureText reports a failed measurement only by returning an estimate, and an estimate could
  // also lie within the ranges above.
  EXPECT_NE(natural, layout::Estimator().MeasureText(one, 0)) << "measured, not estimated";

  // Wider text in a narrower box wraps; the width given is the width answered.
  layout::Extent wrapped = r->MeasureText(textStyle("Hello world, hello again and again"), 60);
  // Exact even for a browser's answer, because MeasureText overwrites the measured width with any
  // width above 0.
  EXPECT_EQ(wrapped.W, 60);
  EXPECT_GE(wrapped.H, 3 * natural.H);

  // A longer text is wider; a bigger size taller.
  EXPECT_GT(r->MeasureText(textStyle("Hello world!!!"), 0).W, natural.W);
  EXPECT_GT(r->MeasureText(textStyle("Hello world", "Inter", 32), 0).H, natural.H);
}

// The measuring page is written into a blank tab, whose own document is in quirks mode; the
// texts must be laid out in standards mode, like the captured pages they are measured for.
TEST(MeasureTest, TheMeasuringPageIsInStandardsMode) {
  if (testing::realBrowser().empty()) GTEST_SKIP() << "no chromium on this machine";
  auto r = New(testing::realBrowser(), base::Logger::Discard());
  r->SetWebFonts(false);
  (void)r->MeasureText(textStyle("warm up"), 0);
  // runningBrowser only reads the renderer's pointer and starts nothing, so the warm-up
  // measurement above is what launches the browser.
  std::shared_ptr<cdp::Browser> browser = detail::runningBrowser(*r);
  ASSERT_NE(browser, nullptr);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), std::chrono::seconds(30));
  auto tab = browser->NewTab(ctx);
  ASSERT_TRUE(tab) << tab.error().Text();
  // The renderer's own measuring tab is out of reach here, so the same page script is run in a
  // second blank tab, as State::tab does.
  ASSERT_TRUE((*tab)->Evaluate(ctx, measurePageScript()));
  auto mode = (*tab)->Evaluate(ctx, "document.compatMode + ' ' + document.body.style.margin");
  ASSERT_TRUE(mode) << mode.error().Text();
  // CSS1Compat is the browser's name for standards mode. The margin comes from the body the script
  // writes, so it also shows that the blank document was replaced.
  EXPECT_EQ(mode->AsString(), "CSS1Compat 0px");
  (void)(*tab)->Close(ctx);
  cancel();
}

// The measuring page has an opaque origin, which the browser does not let reach loopback
// addresses; so here the stylesheet of a web font never loads, and what is shown is that web
// fonts off ask for nothing while on gives up on a failed stylesheet without failing. That the
// stylesheet is asked for is shown with the fake browser below.
TEST(MeasureTest, WebFontsOffAskForNothingAndAFailedStylesheetIsGivenUp) {
  if (testing::realBrowser().empty()) GTEST_SKIP() << "no chromium on this machine";
  netguard::testing::TestServer fonts;
  ASSERT_TRUE(fonts.ok());
  // Declared after the server, so it is destroyed first and the old service is back before the
  // server goes away.
  LocalFontService service(fonts);
  const layout::TextStyle web = textStyle("iiiiiiiiii", "VantleMono", 20);

  testing::KeptLog log;
  auto r = New(testing::realBrowser(), log.Logger());
  r->SetWebFonts(false);
  const layout::Extent off = r->MeasureText(web, 0);
  EXPECT_EQ(fonts.Requests().size(), 0u) << "web fonts off: no stylesheet is loaded";

  r->SetWebFonts(true);
  const auto start = std::chrono::steady_clock::now();
  // The web font setting is part of the cache key, so this is measured anew and not answered with
  // the size stored for off.
  const layout::Extent on = r->MeasureText(web, 0);
  // The page script waits up to 5 s for the stylesheet and up to 5 s for the font. Under 8 s means
  // the two waits, 10 s together, did not both run out. The browser was already started by the
  // first measurement.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  EXPECT_EQ(on, off) << "measured with the font the page has";
  EXPECT_NE(on, layout::Estimator().MeasureText(web, 0));
  EXPECT_TRUE(log.Records().empty());
}

TEST(MeasureTest, TheKeyTakesCSSWidthWebFontsAndContent) {
  // The expected strings carry their length because they contain NUL bytes: 14 + 1 + 3 + 1 + 4 + 1
  // + 2 = 26. The literal is split after the first \0 because "\0200" would be read as the octal
  // escape \020 and a 0.
  EXPECT_EQ(measureKey("font-size:16px", 200, true, "Hi"),
            std::string("font-size:16px\0" "200\0true\0Hi", 26));
  EXPECT_EQ(measureKey("a", 0.1, false, ""), std::string("a\0" "0.1\0false\0", 12));
  EXPECT_NE(measureKey("a", 1e21, true, "x"), measureKey("a", 1e21, false, "x"));
  // Skips "a" and its NUL, then takes the 22 digits of 1e21: the width is written out in full,
  // without an exponent.
  EXPECT_EQ(measureKey("a", 1e21, true, "").substr(2, 22), "1000000000000000000000");
}

// The fake browser answers every measurement with 123 × 45 unless told otherwise.
class FakeMeasureTest : public ::testing::Test {
 protected:
  fsx::TestDir dir;
  // Must stay below dir: members are initialized in order of declaration, and the link is created
  // inside that folder.
  std::string fake = testing::fakeBrowser(dir);
  testing::KeptLog log;
  int evals() const { return testing::lineCount(dir / "evals"); }
  std::string sent() const { return testing::readAll(dir / "evals"); }
};

TEST_F(FakeMeasureTest, TheWidthGivenIsAnsweredAndRepeatsComeFromTheCache) {
  auto r = New(fake, log.Logger());
  r->SetWebFonts(false);
  const layout::TextStyle s = textStyle("Hello");
  EXPECT_EQ(r->MeasureText(s, 0), (layout::Extent{123, 45}));
  EXPECT_EQ(r->MeasureText(s, 200), (layout::Extent{200, 45}));
  EXPECT_EQ(evals(), 2);
  // The specs are JSON inside a string of the JSON message to the browser, so each quote arrives
  // with a backslash before it.
  EXPECT_THAT(sent(), HasSubstr("\\\"width\\\":200"));

  // From here on a new evaluation would answer 99 × 11, so a repeat that still gives 123 × 45 did
  // not reach the browser.
  fsx::TestDir::Write(dir / "size", "[[99,11]]");
  EXPECT_EQ(r->MeasureText(s, 0), (layout::Extent{123, 45})) << "from the cache";
  EXPECT_EQ(r->MeasureText(s, 200), (layout::Extent{200, 45}));
  EXPECT_EQ(evals(), 2);

  r->SetWebFonts(true);  // another key
  EXPECT_EQ(r->MeasureText(s, 0), (layout::Extent{99, 11}));
  EXPECT_EQ(evals(), 3);
  EXPECT_EQ(testing::lineCount(dir / "tabs"), 1) << "one tab for every measurement";
  EXPECT_EQ(warnings(log), 0);
}

TEST_F(FakeMeasureTest, SystemFamiliesAndWebFontsOffSendNoStylesheet) {
  auto r = New(fake, log.Logger());
  struct row {
    std::string family;
    bool webFonts, wantHref;
  };
  for (const row& c : std::vector<row>{{"Inter", true, true},
                                       {"Arial, sans-serif", true, false},
                                       {"'Helvetica Neue'", true, false},
                                       {"Roboto", false, false}}) {
    r->SetWebFonts(c.webFonts);
    // Leaves only this row's request in the file. Each row needs its own cache key: a repeated one
    // would be answered from the cache and send nothing.
    std::filesystem::remove(dir / "evals");
    (void)r->MeasureText(textStyle("x", c.family), 0);
    const std::string spec = sent();
    ASSERT_FALSE(spec.empty()) << c.family;
    if (c.wantHref) {
      EXPECT_THAT(spec, HasSubstr("\\\"href\\\":\\\"" + CurrentFontService().CSSURL +
                                  "?family=Inter:wght@400"));
      // The quotes around the family are escaped twice, once in the spec and once in the message,
      // and so arrive as \\\" while those around the key arrive as \".
      EXPECT_THAT(spec, HasSubstr("\\\"font\\\":\\\"normal 400 16px \\\\\\\"Inter\\\\\\\"\\\""));
    } else {
      EXPECT_THAT(spec, Not(HasSubstr("href"))) << c.family;
      // Looks for the quoted key, since the word font may also occur in the spec's CSS text.
      EXPECT_THAT(spec, Not(HasSubstr("\\\"font\\\""))) << c.family;
    }
  }
}

TEST_F(FakeMeasureTest, ABrowserThatCannotStartGivesEstimatesAndOneWarning) {
  fsx::TestDir::Write(dir / "exit-at-start", "");
  auto r = New(fake, log.Logger());
  r->SetWebFonts(false);
  const layout::Estimator estimate;
  // Three texts at two widths make six measurements. The first one's failed launch is kept in
  // State::failed, which State::measure checks first, so the other five neither start a browser
  // again nor warn again.
  for (const layout::TextStyle& s : {textStyle("one"), textStyle("two"), textStyle("one")}) {
    for (double width : {0.0, 80.0}) {
      EXPECT_EQ(r->MeasureText(s, width), estimate.MeasureText(s, width));
    }
  }
  EXPECT_EQ(warnings(log), 1);
  EXPECT_THAT(log.Records().at(0), HasSubstr("renderer unavailable: launch " + fake));
  EXPECT_EQ(testing::lineCount(dir / "starts"), 1);
  EXPECT_FALSE(r->Available());
}

TEST_F(FakeMeasureTest, EstimatesWhileALazyResolutionRuns) {
  std::atomic<bool> release{false};
  // The resolver also watches its context, so that Renderer::Close, which cancels it and then
  // joins its thread, cannot hang on a release that never came.
  auto r = NewLazy(
      [&](const base::Context& ctx) {
        while (!release && !ctx.Done()) std::this_thread::sleep_for(5ms);
        return fake;
      },
      log.Logger());
  r->SetWebFonts(false);
  // Prepare blocks until the resolver has returned, so it needs a thread of its own here.
  std::jthread preparing([&] { r->Prepare(); });
  const layout::TextStyle s = textStyle("Hello");
  const auto start = std::chrono::steady_clock::now();
  // Holds whether or not the other thread has reached Prepare yet: until a path is resolved,
  // MeasureText goes straight to the estimator.
  EXPECT_EQ(r->MeasureText(s, 0), layout::Estimator().MeasureText(s, 0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "no wait for the resolution";
  EXPECT_EQ(warnings(log), 0);
  EXPECT_EQ(testing::lineCount(dir / "starts"), 0);

  release = true;
  // Once Prepare has returned the path is set, so the next measurement can no longer take the
  // estimate branch.
  preparing.join();
  EXPECT_EQ(r->MeasureText(s, 0), (layout::Extent{123, 45})) << "the estimate was not cached";
}

TEST_F(FakeMeasureTest, AFailedEvaluateDropsTheTab) {
  fsx::TestDir::Write(dir / "fail-measure", "");
  auto r = New(fake, log.Logger());
  r->SetWebFonts(false);
  const layout::TextStyle s = textStyle("Hello");
  EXPECT_EQ(r->MeasureText(s, 0), layout::Estimator().MeasureText(s, 0));
  ASSERT_EQ(warnings(log), 1);
  EXPECT_THAT(log.Records().at(0), HasSubstr("measure text: page script failed: Error: broken"));

  std::filesystem::remove(dir / "fail-measure");
  // A failed evaluate drops the tab without marking the renderer as failed, and its estimate is
  // not cached, so the same text is measured again.
  EXPECT_EQ(r->MeasureText(s, 0), (layout::Extent{123, 45}));
  EXPECT_EQ(testing::lineCount(dir / "tabs"), 2) << "a new tab after the failure";
  EXPECT_EQ(r->MeasureText(textStyle("again"), 0), (layout::Extent{123, 45}));
  EXPECT_EQ(testing::lineCount(dir / "tabs"), 2);
  EXPECT_EQ(warnings(log), 1);
}

// One spec is sent per call, so State::measure accepts exactly one pair and does not pick the
// first of two.
TEST_F(FakeMeasureTest, AWrongAnswerCountFallsBack) {
  fsx::TestDir::Write(dir / "size", "[[1,2],[3,4]]");
  auto r = New(fake, log.Logger());
  r->SetWebFonts(false);
  const layout::TextStyle s = textStyle("Hello");
  EXPECT_EQ(r->MeasureText(s, 0), layout::Estimator().MeasureText(s, 0));
  ASSERT_EQ(warnings(log), 1);
  EXPECT_THAT(log.Records().at(0), HasSubstr("measure text: got 2 results"));
}

TEST_F(FakeMeasureTest, CloseStopsTheBrowserAndALaterUseStartsAnother) {
  auto r = New(fake, log.Logger());
  r->SetWebFonts(false);
  EXPECT_EQ(r->MeasureText(textStyle("a"), 0), (layout::Extent{123, 45}));
  // Holding this pointer keeps the object around, so that Alive can still be asked after the
  // renderer has let go of it.
  std::shared_ptr<cdp::Browser> first = detail::runningBrowser(*r);
  ASSERT_TRUE(first);
  r->Close();
  EXPECT_FALSE(first->Alive());
  // Close leaves no failure behind, so the renderer still counts as available and the next
  // measurement launches a browser.
  EXPECT_TRUE(r->Available());
  // A new text on purpose: the cache survives Close and would answer "a" without a browser.
  EXPECT_EQ(r->MeasureText(textStyle("b"), 0), (layout::Extent{123, 45}));
  EXPECT_EQ(testing::lineCount(dir / "starts"), 2);
  std::shared_ptr<cdp::Browser> second = detail::runningBrowser(*r);
  r.reset();  // the destructor stops it too
  EXPECT_FALSE(second->Alive());
}

}  // namespace
}  // namespace vantle::render
