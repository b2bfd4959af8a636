// The client against the real browser: tabs, navigation, evaluation, captures, cancellation,
// a killed browser and the clean-up after Close.
#include "platform/cdp/browser.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "base/context.h"
#include "json/write.h"
#include "platform/cdp/test_helpers.h"
#include "proc/lookpath.h"

namespace vantle::cdp {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Drops the cancel function that comes with the context, so such a context ends only by its
// deadline. The time starts when the call's arguments are evaluated, so each Timeout(20s) written
// in a call gives that call its own 20 seconds.
base::Context Timeout(std::chrono::milliseconds d) {
  return base::WithTimeout(base::Background(), d).first;
}

// The flags measured to work for the headless browser here.
Options RealOptions(const std::string& temp_dir = "") {
  Options o;
  o.path = "chromium";
  o.flags = {"--headless",
             "--disable-gpu",
             "--disable-quic",
             "--no-first-run",
             "--disable-background-networking",
             "--disable-component-update",
             "--disable-sync",
             "--hide-scrollbars"};
  // The clean-up tests pass a folder of their own here and check later that it is empty again.
  o.tempDir = temp_dir;
  return o;
}

// Looks for the same program name that RealOptions launches. The fixtures ask this before touching
// a browser, so a machine without one skips the tests instead of failing them.
bool HaveBrowser() { return proc::LookPath("chromium").has_value(); }

// Escapes every byte but letters, digits and four marks, because a raw '#' would start a fragment
// and cut the page short, and a raw '%' would read as an escape. For example '<' is 0x3C: the high
// half gives '3', the low half 12 gives 'C', so "%3C" is added. The bytes are taken as unsigned
// since a negative value is not valid for isalnum and would index before the hex table.
std::string DataURL(std::string_view html) {
  std::string out = "data:text/html;charset=utf-8,";
  for (unsigned char c : html) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Needs four bytes from `at` on, which the caller checks. Each goes through uint8_t first, as a
// signed char of 0x80 or more would otherwise spread ones over the higher bytes. The bytes 00 00
// 02 58 give 2 * 256 + 88 = 600.
uint32_t BigEndian32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// One browser for the tests that do not end it.
class RealBrowserTest : public ::testing::Test {
 protected:
  // Runs once before the tests of the suite. Without an installed browser it leaves browser_ null
  // and reports nothing; SetUp then skips each test before it can use the pointer.
  static void SetUpTestSuite() {
    if (!HaveBrowser()) return;
    auto b = Browser::Launch(Timeout(30s), RealOptions());
    ASSERT_TRUE(b) << b.error().Text();
    browser_ = *b;
  }
  static void TearDownTestSuite() {
    // browser_ is null when nothing was launched, so the close is guarded.
    if (browser_) browser_->Close();
    browser_.reset();
  }
  void SetUp() override {
    if (!HaveBrowser()) GTEST_SKIP() << "chromium is not installed";
  }

  // Uses EXPECT because the ASSERT macros return without a value and do not compile here. A
  // failure gives null, which is why the tests assert the pointer before they use it.
  std::unique_ptr<Tab> NewTab() {
    auto t = browser_->NewTab(Timeout(20s));
    EXPECT_TRUE(t) << t.error().Text();
    return t ? std::move(*t) : nullptr;
  }

  static std::shared_ptr<Browser> browser_;
};

std::shared_ptr<Browser> RealBrowserTest::browser_;

TEST_F(RealBrowserTest, NavigatesAndEvaluates) {
  auto tab = NewTab();
  ASSERT_TRUE(tab);
  ASSERT_TRUE(tab->Navigate(Timeout(20s), DataURL("<title>Hello</title><p id=p>text</p>")));
  struct Case {
    const char* expression;
    const char* want;  // the JSON of the value
  };
  // Results are compared as JSON text. The two promises show that Evaluate waits for the settled
  // value, the first for 30 ms, and the last case that undefined arrives as null.
  const Case cases[] = {
      {"document.title", R"("Hello")"},
      {"document.getElementById('p').textContent.length", "4"},
      {"new Promise(r => setTimeout(() => r({a: 1, b: [true, null]}), 30))",
       R"({"a":1,"b":[true,null]})"},
      {"document.fonts.ready.then(() => true)", "true"},
      {"undefined", "null"},
  };
  for (const Case& c : cases) {
    auto v = tab->Evaluate(Timeout(20s), c.expression);
    ASSERT_TRUE(v) << c.expression << ": " << v.error().Text();
    EXPECT_EQ(json::Write(*v).value(), c.want) << c.expression;
  }
  EXPECT_TRUE(tab->Close(Timeout(20s)));
}

TEST_F(RealBrowserTest, ScriptFailuresBecomeErrors) {
  auto tab = NewTab();
  ASSERT_TRUE(tab);
  struct Case {
    const char* expression;
    const char* want;
  };
  // A thrown Error reads as its name and message, a promise rejected with a plain string as that
  // string alone, and the last expression fails before it runs because it does not parse.
  const Case cases[] = {
      {"null.x", "page script failed: TypeError: Cannot read properties of null (reading 'x')"},
      {"(() => { throw new Error('bad thing'); })()", "page script failed: Error: bad thing"},
      {"Promise.reject('nope')", "page script failed: nope"},
      {"1 +", "page script failed: SyntaxError: Unexpected end of input"},
  };
  for (const Case& c : cases) {
    auto v = tab->Evaluate(Timeout(20s), c.expression);
    ASSERT_FALSE(v) << c.expression;
    EXPECT_TRUE(base::Is(v.error(), ErrScript));
    EXPECT_EQ(v.error().Text(), c.want);
  }
  // A failed script leaves the tab usable.
  auto v = tab->Evaluate(Timeout(20s), "1 + 1");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->AsNumber(), 2);
}

TEST_F(RealBrowserTest, LoadsFilesAndReportsMissingOnes) {
  TempDir dir;
  {
    // The inner scope closes the stream, which flushes the page to disk before the browser is
    // asked to load it.
    std::ofstream f(dir.Path() + "/page.html");
    f << "<!doctype html><title>From a file</title>";
  }
  auto tab = NewTab();
  ASSERT_TRUE(tab);
  ASSERT_TRUE(tab->Navigate(Timeout(20s), "file://" + dir.Path() + "/page.html"));
  EXPECT_EQ(tab->Evaluate(Timeout(20s), "document.title")->AsString(), "From a file");
  // A file that does not exist must come back as an error from Navigate that carries the browser's
  // own net error name, not as a successful load of an error page.
  auto missing = tab->Navigate(Timeout(20s), "file://" + dir.Path() + "/missing.html");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "navigation failed: net::ERR_FILE_NOT_FOUND");
}

TEST_F(RealBrowserTest, ScreenshotsHaveTheAskedSizeAndFormat) {
  auto tab = NewTab();
  ASSERT_TRUE(tab);
  ASSERT_TRUE(tab->SetDeviceMetrics(
      Timeout(20s), {.width = 400, .height = 300, .deviceScaleFactor = 2, .mobile = false}));
  ASSERT_TRUE(tab->SetDefaultBackgroundColor(Timeout(20s), {.r = 0, .g = 0, .b = 0, .a = 0.001}));
  ASSERT_TRUE(tab->Navigate(
      Timeout(20s),
      DataURL("<body style='margin:0'><div style='width:300px;height:200px;background:red'>")));

  ScreenshotOptions png;
  // The clip is in CSS pixels: 300 x 200 at clip scale 1 and device scale 2 makes the 600 x 400
  // image checked below.
  png.clip = Clip{.x = 0, .y = 0, .width = 300, .height = 200, .scale = 1};
  png.captureBeyondViewport = true;
  auto shot = tab->CaptureScreenshot(Timeout(20s), png);
  ASSERT_TRUE(shot) << shot.error().Text();
  // A PNG has 8 signature bytes, then the length and the type of the IHDR chunk with 4 bytes each,
  // so the width lies at 16 and the height at 20. This check keeps the reads up to byte 24 inside
  // the string.
  ASSERT_GT(shot->size(), 24u);
  EXPECT_EQ(shot->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(BigEndian32(*shot, 16), 600u);  // IHDR width at device scale 2
  EXPECT_EQ(BigEndian32(*shot, 20), 400u);

  struct Case {
    const char* format;
    std::string magic;
    size_t at;
  };
  // JPEG has its marker at the very start. WebP begins with "RIFF" and a four-byte size, so its
  // own name comes at offset 8.
  const Case cases[] = {
      {"jpeg", std::string("\xff\xd8\xff", 3), 0},
      {"webp", "WEBP", 8},
  };
  for (const Case& c : cases) {
    // Starts from the PNG options so that the clip stays the same and only format and quality
    // differ.
    ScreenshotOptions o = png;
    o.format = c.format;
    o.quality = 92;
    auto img = tab->CaptureScreenshot(Timeout(20s), o);
    ASSERT_TRUE(img) << c.format << ": " << img.error().Text();
    EXPECT_EQ(img->substr(c.at, c.magic.size()), c.magic) << c.format;
  }
}

// A browser shows one tab of a window at a time and draws no frames for the others, while a
// screenshot waits for a drawn frame: every tab gets a window of its own, so that opening a tab
// never leaves an earlier one unable to be captured.
TEST_F(RealBrowserTest, EveryTabHasAWindowOfItsOwn) {
  std::vector<std::unique_ptr<Tab>> tabs;
  // A set drops duplicates, so it ends up as large as the list of tabs only if no two tabs share a
  // window. The tabs stay open in the vector until the end, so all three windows exist at the same
  // time.
  std::set<double> windows;
  for (int i = 0; i < 3; ++i) {
    tabs.push_back(NewTab());
    ASSERT_TRUE(tabs.back());
    json::Value p = json::Value::Object();
    p.Set("targetId", tabs.back()->TargetID());
    auto w = browser_->Call(Timeout(20s), "Browser.getWindowForTarget", p);
    ASSERT_TRUE(w) << w.error().Text();
    windows.insert(w->Get("windowId").AsNumber());
  }
  EXPECT_EQ(windows.size(), tabs.size());
  for (auto& t : tabs) EXPECT_TRUE(t->Close(Timeout(20s)));
}

TEST_F(RealBrowserTest, PrintsOnePagePDF) {
  auto tab = NewTab();
  ASSERT_TRUE(tab);
  // The forced break makes two pages, so the page range "1" below has something to leave out.
  ASSERT_TRUE(tab->Navigate(Timeout(20s), DataURL("<p>one</p><p style='break-before:page'>two")));
  PDFOptions o;
  o.printBackground = true;
  // Paper sizes are in inches, at 96 CSS pixels each: 300 / 96 is 3.125 inches, which at 72 points
  // per inch is the 225 points expected below.
  o.paperWidth = 300.0 / 96;
  o.paperHeight = 200.0 / 96;
  o.marginTop = o.marginBottom = o.marginLeft = o.marginRight = 0;
  o.pageRanges = "1";
  auto pdf = tab->PrintToPDF(Timeout(20s), o);
  ASSERT_TRUE(pdf) << pdf.error().Text();
  EXPECT_EQ(pdf->substr(0, 5), "%PDF-");
  EXPECT_NE(pdf->find("/Count 1"), std::string::npos) << "not a single page";
  // 300 x 200 CSS pixels are 225 x 150 points; the browser rounds the width to 224.88.
  const size_t box = pdf->find("/MediaBox [0 0 ");
  // Must stop the test here, because the offset is added to a pointer next and npos would point
  // outside the text.
  ASSERT_NE(box, std::string::npos);
  double w = 0, h = 0;
  ASSERT_EQ(std::sscanf(pdf->c_str() + box, "/MediaBox [0 0 %lf %lf]", &w, &h), 2);
  EXPECT_NEAR(w, 225, 0.5);
  EXPECT_NEAR(h, 150, 0.5);
}

TEST_F(RealBrowserTest, EndedContextEndsAWaitingEvaluate) {
  auto tab = NewTab();
  ASSERT_TRUE(tab);
  {
    // The 60 s deadline is far off on purpose: an end within the 5 s checked below can only come
    // from the cancel.
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 60s);
    // Declared after the context and its cancel function, so it is joined before they are
    // destroyed and never calls a dead reference.
    std::jthread canceler([&cancel] {
      std::this_thread::sleep_for(100ms);
      cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto v = tab->Evaluate(ctx, "new Promise(() => {})");
    ASSERT_FALSE(v);
    EXPECT_TRUE(base::Is(v.error(), base::ErrCanceled)) << v.error().Text();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  // Here nobody cancels and the deadline passes, which has to give a different error kind from the
  // cancel above.
  auto late = tab->Evaluate(Timeout(150ms), "new Promise(() => {})");
  ASSERT_FALSE(late);
  EXPECT_TRUE(base::Is(late.error(), base::ErrDeadlineExceeded));
  // Waits that were given up leave the tab usable.
  auto v = tab->Evaluate(Timeout(20s), "'still here'");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->AsString(), "still here");
}

TEST_F(RealBrowserTest, ClosedTabFailsItsCallsAndLeavesNoTarget) {
  auto listed = [&](const std::string& target) {
    auto targets = browser_->Call(Timeout(20s), "Target.getTargets");
    EXPECT_TRUE(targets);
    const json::Value infos = targets->Get("targetInfos");
    for (const json::Value& t : infos.Items()) {
      if (t.Get("targetId").AsString() == target) return true;
    }
    return false;
  };
  // The browser answers a close before it has torn the page down, seconds before on a loaded
  // machine.
  auto gone_soon = [&](const std::string& target) {
    for (const auto until = std::chrono::steady_clock::now() + 15s;
         std::chrono::steady_clock::now() < until;) {
      if (!listed(target)) return true;
      std::this_thread::sleep_for(20ms);
    }
    // Looks once more after the time is up, so a target that ended during the last sleep still
    // counts as gone.
    return !listed(target);
  };
  auto tab = NewTab();
  ASSERT_TRUE(tab);
  const std::string target = tab->TargetID();
  EXPECT_TRUE(listed(target));

  // A call waiting on the tab ends when the tab is closed from elsewhere.
  std::optional<base::Result<json::Value>> pending;
  // The thread writes `pending` and the test reads it only after join, which makes the unlocked
  // access sound.
  std::jthread waiter([&] { pending = tab->Evaluate(Timeout(60s), "new Promise(() => {})"); });
  // Gives the evaluation time to be sent and waiting before the tab is closed under it.
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(tab->Close(Timeout(20s)));
  waiter.join();
  ASSERT_FALSE(*pending);
  EXPECT_TRUE(base::Is(pending->error(), ErrTabGone)) << pending->error().Text();

  EXPECT_FALSE(tab->Alive());
  auto after = tab->Evaluate(Timeout(20s), "1");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().Text(), "tab is gone: closed");
  EXPECT_TRUE(tab->Close(Timeout(20s)));  // twice is fine
  EXPECT_TRUE(gone_soon(target));

  // A tab dropped without Close is closed too.
  auto dropped = NewTab();
  ASSERT_TRUE(dropped);
  // Read before the reset, since the tab object no longer exists when the browser is asked about
  // its target.
  const std::string dropped_target = dropped->TargetID();
  dropped.reset();
  EXPECT_TRUE(gone_soon(dropped_target));
}

TEST_F(RealBrowserTest, CrashedTabFailsItsCallsAtOnce) {
  auto tab = NewTab();
  ASSERT_TRUE(tab);
  ASSERT_TRUE(tab->Navigate(Timeout(20s), DataURL("<p>about to crash")));
  std::optional<base::Result<json::Value>> pending;
  std::jthread waiter([&] { pending = tab->Evaluate(Timeout(60s), "new Promise(() => {})"); });
  // Lets the evaluation get under way first. The result of Page.crash itself is dropped, as the
  // page that would answer it is the one that dies.
  std::this_thread::sleep_for(100ms);
  (void)tab->Call(Timeout(5s), "Page.crash");
  waiter.join();
  ASSERT_FALSE(*pending);
  // The text comes from the Inspector.targetCrashed event, which drops the session and so fails
  // the evaluation still pending on it.
  EXPECT_EQ(pending->error().Text(), "tab is gone: crashed");
  EXPECT_FALSE(tab->Alive());
  EXPECT_TRUE(browser_->Alive()) << "one tab's crash does not end the browser";
  EXPECT_TRUE(tab->Close(Timeout(20s)));
}

TEST_F(RealBrowserTest, ParallelTabsKeepTheirOwnPages) {
  constexpr int kTabs = 6;
  // Both vectors have their full size before the threads start. Each thread writes only its own
  // element, so no lock is needed.
  std::vector<std::string> got(kTabs);
  std::vector<std::string> errs(kTabs);
  {
    // The threads join when this scope ends, so the results are read only after every writer is
    // done.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kTabs; ++i) {
      threads.emplace_back([&, i] {
        // TRY returns from the function around it, so the steps sit in a lambda that returns a
        // Status and the first failure ends the run for this tab only.
        auto run = [&]() -> base::Status {
          // One context serves all the steps, so the 30 seconds cover the tab's whole run and not
          // each call.
          auto ctx = Timeout(30s);
          auto tab = TRY(browser_->NewTab(ctx));
          TRY(tab->SetDeviceMetrics(
              ctx, {.width = 200, .height = 100, .deviceScaleFactor = 1, .mobile = false}));
          TRY(tab->Navigate(ctx, DataURL("<title>tab " + std::to_string(i) + "</title>")));
          json::Value title = TRY(tab->Evaluate(ctx, "document.title"));
          std::string png = TRY(tab->CaptureScreenshot(ctx, {}));
          if (png.substr(1, 3) != "PNG") return base::Fail("not a PNG");
          got[i] = title.AsString();
          return tab->Close(ctx);
        };
        if (auto s = run(); !s) errs[i] = s.error().Text();
      });
    }
  }
  for (int i = 0; i < kTabs; ++i) {
    EXPECT_EQ(errs[i], "") << "tab " << i;
    EXPECT_EQ(got[i], "tab " + std::to_string(i));
  }
}

// Tests that end their own browser.
class OwnBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveBrowser()) GTEST_SKIP() << "chromium is not installed";
  }
};

TEST_F(OwnBrowserTest, KilledBrowserFailsCallsAtOnceAndCloseCleansUp) {
  // Declared before the browser so that the folder outlives it.
  TempDir tmp;
  auto b = Browser::Launch(Timeout(30s), RealOptions(tmp.Path()));
  ASSERT_TRUE(b) << b.error().Text();
  std::shared_ptr<Browser> browser = *b;
  auto tab = browser->NewTab(Timeout(20s));
  ASSERT_TRUE(tab);
  // Taken while the browser runs. The number later serves as the process group whose end is
  // checked.
  const int pid = browser->Pid();

  std::optional<base::Result<json::Value>> pending;
  std::jthread waiter([&] { pending = (*tab)->Evaluate(Timeout(60s), "new Promise(() => {})"); });
  std::this_thread::sleep_for(200ms);
  // The clock starts before the kill. An end within 5 s shows that the death of the browser ended
  // the call, not the call's own 60 s limit.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  waiter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_FALSE(*pending);
  EXPECT_TRUE(base::Is(pending->error(), ErrBrowserGone));
  EXPECT_EQ(pending->error().Text(), "browser is gone: signal: killed");

  EXPECT_FALSE(browser->Alive());
  EXPECT_FALSE((*tab)->Alive());
  auto later = browser->NewTab(Timeout(20s));
  ASSERT_FALSE(later);
  EXPECT_TRUE(base::Is(later.error(), ErrBrowserGone));
  EXPECT_TRUE((*tab)->Close(Timeout(20s))) << "closing a tab of a gone browser does nothing";

  // The main process is already dead, but Close still has to end its helpers and remove the
  // profile folder.
  browser->Close();
  EXPECT_TRUE(testing::WaitGroupGone(pid)) << "processes of the killed browser are left";
  EXPECT_TRUE(tmp.Empty()) << "the profile folder was left behind";
}

TEST_F(OwnBrowserTest, CloseEndsEveryProcessAndRemovesTheProfile) {
  TempDir tmp;
  // A grace far longer than a polite close takes even on a busy machine: the close below ends
  // within it only if Browser.close alone ended the browser, with no signal sent.
  Options opts = RealOptions(tmp.Path());
  opts.grace = 60s;
  auto b = Browser::Launch(Timeout(30s), opts);
  ASSERT_TRUE(b) << b.error().Text();
  std::shared_ptr<Browser> browser = *b;
  auto tab = browser->NewTab(Timeout(20s));
  ASSERT_TRUE(tab);
  ASSERT_TRUE((*tab)->Navigate(Timeout(20s), DataURL("<p>hi")));
  const int pid = browser->Pid();
  // With only one process in the group, the later check that the group is gone would prove nothing
  // about helpers. In the same way the folder must hold something now for its being empty later to
  // mean anything.
  EXPECT_GT(testing::GroupMembers(pid), 1) << "the browser runs helper processes";
  EXPECT_FALSE(tmp.Empty());

  const auto start = std::chrono::steady_clock::now();
  browser->Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, opts.grace) << "Browser.close was not enough";
  EXPECT_TRUE(testing::WaitGroupGone(pid));
  EXPECT_TRUE(tmp.Empty());
  // The reason must say the browser was closed on request, unlike the killed one above, whose
  // reason names the signal.
  auto after = (*tab)->Evaluate(Timeout(20s), "1");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().Text(), "browser is gone: closed");
}

}  // namespace
}  // namespace vantle::cdp
