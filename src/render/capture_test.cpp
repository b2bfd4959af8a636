// Captures through the real browser: sizes, pixels, formats, the step errors, pages with a base
// folder, asset images, inline SVG and web fonts, clean-up on every path, a killed browser,
// cancellation and parallel captures; launch failures and lazy resolution through fakes.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "base/scoped_env.h"
#include "netguard/testserver.h"
#include "platform/cdp/browser.h"
#include "render/fonts.h"
#include "render/render_testing.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "render/requests.h"

namespace vantle::render {
namespace {

// Makes a test server the web-font service, whose origins pages may load from, while it lives.
class FontServiceFor {
 public:
  explicit FontServiceFor(netguard::testing::TestServer& server) : before_(CurrentFontService()) {
    const std::string origin = server.Url("");
    SetFontService({.CSSURL = origin + "/css2", .Origin = origin, .FilesOrigin = origin});
  }
  ~FontServiceFor() { SetFontService(before_); }
  FontServiceFor(const FontServiceFor&) = delete;
  FontServiceFor& operator=(const FontServiceFor&) = delete;

 private:
  FontService before_;
};

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::decode;

base::Context bounded(std::chrono::milliseconds d = 60s) {
  return base::WithTimeout(base::Background(), d).first;
}

// A capture page whose root element has the given style and content.
std::string rootPage(std::string_view rootStyle, std::string_view inner = "",
                     std::string_view head = "") {
  return fmt::format(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\">{}<style>html,body{{margin:0;"
      "background:transparent}}</style></head><body><div id=\"vantle-root\" style=\"{}\">{}"
      "</div></body></html>",
      head, rootStyle, inner);
}

bool isPNG(const std::string& b) { return b.starts_with("\x89PNG\r\n\x1a\n"); }

// The ids of the browser's tabs (page targets).
std::set<std::string> pageIDs(cdp::Browser& b) {
  auto targets = b.Call(bounded(5s), "Target.getTargets");
  std::set<std::string> ids;
  if (!targets) return {"(no answer)"};
  const json::Value infos = targets->Get("targetInfos");
  for (const json::Value& t : infos.Items()) {
    if (t.Get("type").AsString() == "page") ids.insert(t.Get("targetId").AsString());
  }
  return ids;
}

// The tabs that are not among before, after waiting up to 15 s for them to go: a closed tab may
// be listed for a while after its close was answered, seconds on a loaded machine whose browser
// is still tearing down a page with a request in flight. A tab that was never closed stays.
std::set<std::string> newTabs(cdp::Browser& b, const std::set<std::string>& before) {
  const auto until = std::chrono::steady_clock::now() + 15s;
  std::set<std::string> extra;
  for (;;) {
    extra.clear();
    for (const std::string& id : pageIDs(b)) {
      if (!before.contains(id)) extra.insert(id);
    }
    if (extra.empty() || std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(20ms);
  }
  return extra;
}

std::vector<std::string> renderPagesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("vantle-render-")) out.push_back(name);
  }
  return out;
}

// One renderer over the real browser for the tests that leave it running.
class CaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (testing::realBrowser().empty()) return;
    r_ = New(testing::realBrowser(), base::Logger::Discard());
    r_->SetWebFonts(false);
  }
  static void TearDownTestSuite() { r_.reset(); }
  void SetUp() override {
    if (!r_) GTEST_SKIP() << "no chromium on this machine";
  }
  static std::shared_ptr<Renderer> r_;
};
std::shared_ptr<Renderer> CaptureTest::r_;

TEST_F(CaptureTest, ScaleZeroDrawsTheRootAtTwiceItsSize) {
  Page page{.HTML = rootPage("width:300px;height:200px;background:#FF0000;border-radius:40px"),
            .Width = 300,
            .Height = 200};
  auto png = r_->Capture(bounded(), page, "png", 0);
  ASSERT_TRUE(png) << png.error().Text();
  testing::Picture p = decode(*png);
  ASSERT_EQ(p.width, 600);
  ASSERT_EQ(p.height, 400);
  EXPECT_EQ(p.At(300, 200), (std::array<int, 4>{255, 0, 0, 255})) << "the fill, exactly";
  EXPECT_EQ(p.At(0, 0)[3], 0) << "the rounded corner is transparent";
  EXPECT_EQ(p.At(599, 399)[3], 0);
}

TEST_F(CaptureTest, FormatsGiveTheirOwnBytes) {
  Page page{.HTML = rootPage("width:300px;height:200px;background:#3366CC"),
            .Width = 300,
            .Height = 200};
  struct row {
    std::string format;
    std::function<bool(const std::string&)> looksRight;
  };
  for (const row& c : std::vector<row>{
           {"png", isPNG},
           {"gif", isPNG},
           {"jpeg", [](const std::string& b) { return b.starts_with("\xFF\xD8\xFF"); }},
           {"webp",
            [](const std::string& b) { return b.starts_with("RIFF") && b.substr(8, 4) == "WEBP"; }},
       }) {
    auto bytes = r_->Capture(bounded(), page, c.format, 1);
    ASSERT_TRUE(bytes) << c.format << ": " << bytes.error().Text();
    EXPECT_TRUE(c.looksRight(*bytes)) << c.format;
  }
}

TEST_F(CaptureTest, PDFIsOnePageOfTheRootsSizeInInches) {
  Page page{.HTML = rootPage("width:300px;height:200px;background:#3366CC"),
            .Width = 300,
            .Height = 200};
  auto pdf = r_->Capture(bounded(), page, "pdf", 3);
  ASSERT_TRUE(pdf) << pdf.error().Text();
  ASSERT_THAT(*pdf, StartsWith("%PDF-"));
  // 300 × 200 CSS pixels at 96 per inch: 3.125 × 2.083 in, 225 × 150 pt.
  std::smatch box;
  ASSERT_TRUE(std::regex_search(*pdf, box,
                                std::regex(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])")));
  EXPECT_NEAR(std::stod(box[1]), 225, 0.5);
  EXPECT_NEAR(std::stod(box[2]), 150, 0.5);
  const std::regex pageObject(R"(/Type\s*/Page[^s])");
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf->begin(), pdf->end(), pageObject),
                          std::sregex_iterator()),
            1);
}

TEST_F(CaptureTest, StepFailures) {
  struct row {
    std::string name;
    Page page;
    double scale;
    std::string want;  // the whole text, or its start when prefix
    bool prefix;
    const base::Error* wraps;
  };
  for (const row& c : std::vector<row>{
           {"too large",
            {.HTML = rootPage("width:5000px;height:4000px"), .Width = 5000, .Height = 4000,
             .MaxPixels = 33554432},
            2,
            "capture too large: it would be 10000 × 8000 px at 2x, over the 33554432-pixel limit",
            false,
            &ErrTooLarge},
           {"no height",
            {.HTML = rootPage("width:300px;height:0"), .Width = 300, .Height = 200},
            1,
            "render page: node has no size",
            false,
            nullptr},
           {"no root",
            {.HTML = "<!DOCTYPE html><html><head></head><body><p>x</p></body></html>",
             .Width = 300,
             .Height = 200},
            1,
            "locate vantle-root: page script failed: TypeError",
            true,
            nullptr},
       }) {
    auto r = r_->Capture(bounded(), c.page, "png", c.scale);
    ASSERT_FALSE(r) << c.name;
    if (c.prefix) {
      EXPECT_THAT(r.error().Text(), StartsWith(c.want)) << c.name;
    } else {
      EXPECT_EQ(r.error().Text(), c.want) << c.name;
    }
    if (c.wraps) {
      EXPECT_TRUE(base::Is(r.error(), *c.wraps)) << c.name;
    }
  }
  EXPECT_TRUE(r_->Available()) << "capture failures are not the renderer's";
}

TEST(CaptureAddressTest, FileAndFolderAddressesEscapeAllButUnreservedBytes) {
  struct row {
    std::string in, file, dir;
  };
  for (const row& c : std::vector<row>{
           {"/home/u/My Designs", "file:///home/u/My%20Designs", "file:///home/u/My%20Designs/"},
           {"/home/u/My Designs///", "file:///home/u/My%20Designs///", "file:///home/u/My%20Designs/"},
           {"/a/\"><script>x/é", "file:///a/%22%3E%3Cscript%3Ex/%C3%A9",
            "file:///a/%22%3E%3Cscript%3Ex/%C3%A9/"},
           {"/", "file:///", "file:///"},
           {"//server/share/a b", "file://server/share/a%20b", "file://server/share/a%20b/"},
           {"\\\\server\\share\\x", "file://server/share/x", "file://server/share/x/"},
           {"C:\\Users\\u", "file:///C%3A/Users/u", "file:///C%3A/Users/u/"},
       }) {
    EXPECT_EQ(fileURL(c.in), c.file) << c.in;
    EXPECT_EQ(dirURL(c.in), c.dir) << c.in;
  }
}

TEST(CaptureAddressTest, TheBaseGoesAfterTheFirstHeadOnly) {
  fsx::TestDir tmp;
  base::ScopedEnv env("TMPDIR", tmp.Path());
  struct row {
    std::string html, base, want;
  };
  for (const row& c : std::vector<row>{
           {"<html><head><title>t</title></head><head></html>", "/home/u/My Designs",
            "<html><head><base href=\"file:///home/u/My%20Designs/\"><title>t</title></head><head>"
            "</html>"},
           {"<html><body>no head</body></html>", "/x", "<html><body>no head</body></html>"},
           {"<html><head></head></html>", "", "<html><head></head></html>"},
       }) {
    auto path = writeTemp(c.html, c.base);
    ASSERT_TRUE(path) << path.error().Text();
    EXPECT_THAT(*path, StartsWith(tmp.Path() + "/vantle-render-"));
    EXPECT_TRUE(path->ends_with(".html"));
    EXPECT_EQ(testing::readAll(*path), c.want);
    std::filesystem::remove(*path);
  }
  base::ScopedEnv missing("TMPDIR", tmp / "gone");
  auto none = writeTemp("<html></html>", "");
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().Text(), StartsWith("create render page: open " + tmp.Path() +
                                              "/gone/vantle-render-*.html: "));
}

// An asset image beside the document, an inline SVG and a web font all draw without the
// browser's file-access flag.
TEST_F(CaptureTest, AssetImagesInlineSVGAndWebFontsDraw) {
  fsx::TestDir home;
  const std::string folder = home / "My Designs";
  std::filesystem::create_directories(folder + "/assets");
  std::vector<unsigned char> green(30 * 20 * 4);
  for (size_t i = 0; i < green.size(); i += 4) {
    green[i] = 0, green[i + 1] = 200, green[i + 2] = 0, green[i + 3] = 255;
  }
  ASSERT_NE(stbi_write_png((folder + "/assets/dot.png").c_str(), 30, 20, 4, green.data(), 30 * 4),
            0);
  // The image gives the root its size, so only a loaded image makes it 30 × 20.
  Page image{.HTML = rootPage("display:inline-block;line-height:0",
                              "<img src=\"./assets/dot.png\">"),
             .BaseDir = folder,
             .Width = 100,
             .Height = 100};
  auto png = r_->Capture(bounded(), image, "png", 1);
  ASSERT_TRUE(png) << png.error().Text();
  testing::Picture p = decode(*png);
  ASSERT_EQ(p.width, 30);
  ASSERT_EQ(p.height, 20);
  EXPECT_EQ(p.At(15, 10), (std::array<int, 4>{0, 200, 0, 255}));

  Page svg{.HTML = rootPage("width:40px;height:40px",
                            "<svg width=\"40\" height=\"40\"><rect x=\"10\" y=\"10\" width=\"20\" "
                            "height=\"20\" fill=\"#0000FF\"/></svg>"),
           .Width = 40,
           .Height = 40};
  png = r_->Capture(bounded(), svg, "png", 1);
  ASSERT_TRUE(png) << png.error().Text();
  p = decode(*png);
  EXPECT_EQ(p.At(20, 20), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(p.At(2, 2)[3], 0);

  const std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!std::filesystem::exists(mono)) GTEST_SKIP() << "no DejaVu Sans Mono to serve";
  netguard::testing::TestServer fonts;
  ASSERT_TRUE(fonts.ok());
  // Pages load web fonts only from the font service's origins: this server is the service.
  const FontServiceFor service(fonts);
  fonts.Handle("/font.css",
               {.headers = {{"Content-Type", "text/css"}, {"Access-Control-Allow-Origin", "*"}},
                .body = "@font-face{font-family:'VantleMono';src:url('" + fonts.Url("/mono.ttf") +
                        "') format('truetype')}"});
  fonts.Handle("/mono.ttf", {.headers = {{"Content-Type", "font/ttf"},
                                         {"Access-Control-Allow-Origin", "*"}},
                             .body = testing::readAll(mono)});
  // The root's width is the text's: the web font must give the local font's width.
  auto widthIn = [&](std::string_view family, std::string_view head) {
    Page text{.HTML = rootPage(fmt::format("display:inline-block;font:20px {}", family),
                               "iiiiiiiiiiiiiiiiiiii", head),
              .Width = 1000,
              .Height = 100};
    auto bytes = r_->Capture(bounded(), text, "png", 1);
    EXPECT_TRUE(bytes) << bytes.error().Text();
    return bytes ? decode(*bytes).width : 0;
  };
  const int web = widthIn("'VantleMono', sans-serif",
                          "<link rel=\"stylesheet\" href=\"" + fonts.Url("/font.css") + "\">");
  EXPECT_EQ(web, widthIn("'DejaVu Sans Mono'", ""));
  EXPECT_NE(web, widthIn("sans-serif", "")) << "the fallback would be narrower";
  bool fetched = false;
  for (const std::string& req : fonts.Requests()) fetched |= req.starts_with("GET /mono.ttf ");
  EXPECT_TRUE(fetched);
}

// A page is document text: what it names outside its document's folder and the font service
// is never fetched, neither by CSS, nor by an image, nor by a frame.
TEST_F(CaptureTest, PagesLoadOnlyTheirFilesDataAndFonts) {
  netguard::testing::TestServer local;
  ASSERT_TRUE(local.ok());
  std::vector<unsigned char> red(8 * 8 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
  std::string redPNG;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
      },
      &redPNG, 8, 8, 4, red.data(), 8 * 4);
  for (const char* path : {"/bg", "/img", "/frame"}) {
    local.Handle(path, {.headers = {{"Content-Type", "image/png"}}, .body = redPNG});
  }
  fsx::TestDir home;
  const std::string doc = home / "doc";
  std::filesystem::create_directories(doc);
  std::filesystem::create_directories(home / "outside");
  ASSERT_NE(stbi_write_png((home / "outside/red.png").c_str(), 8, 8, 4, red.data(), 8 * 4), 0);
  ASSERT_NE(stbi_write_png((doc + "/red.png").c_str(), 8, 8, 4, red.data(), 8 * 4), 0);

  auto cell = [](const std::string& style) {
    return "<div style=\"position:absolute;width:10px;height:10px;" + style + "\"></div>";
  };
  Page page{.HTML = rootPage("position:relative;width:50px;height:10px",
                             cell("left:0;background:url('" + local.Url("/bg") + "')") +
                                 "<img style=\"position:absolute;left:10px;width:10px;height:10px\" src=\"" +
                                 local.Url("/img") + "\">" +
                                 "<iframe style=\"position:absolute;left:20px;width:10px;height:10px;border:0\" src=\"" +
                                 local.Url("/frame") + "\"></iframe>" +
                                 cell("left:30px;background:url('../outside/red.png')") +
                                 cell("left:40px;background:url('./red.png')")),
            .BaseDir = doc,
            .Width = 50,
            .Height = 10};
  auto png = r_->Capture(bounded(), page, "png", 1);
  ASSERT_TRUE(png) << png.error().Text();
  testing::Picture p = decode(*png);
  ASSERT_EQ(p.width, 50);
  for (int x : {5, 15, 25, 35}) {
    EXPECT_NE(p.At(x, 5), (std::array<int, 4>{255, 0, 0, 255})) << "drawn from outside at x " << x;
  }
  EXPECT_EQ(p.At(45, 5), (std::array<int, 4>{255, 0, 0, 255})) << "the document's own file";
  EXPECT_TRUE(local.Requests().empty()) << local.Requests().front();
}

TEST(RequestPolicyTest, PageFolderDataAndFontsOnly) {
  const RequestPolicy policy{.pagePath = "/tmp/vantle-render-x.html", .baseDir = "/home/u/My Designs/"};
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"file:///tmp/vantle-render-x.html", true},
      {"file:///tmp/vantle-render-y.html", false},
      {"file:///home/u/My%20Designs/P-assets/a.png", true},
      {"file:///home/u/My%20Designs/a.png?x=1#y", true},
      {"FILE:///home/u/My%20Designs/a.png", true},
      {"file:///home/u/My%20Designs", false},
      {"file:///home/u/My%20Designs2/a.png", false},
      {"file:///home/u/My%20Designs/../secret.png", false},
      {"file:///home/u/My%20Designs/%2e%2e/secret.png", false},
      {"file:///home/u/My%20Designs/%zz", false},
      {"file://host/home/u/My%20Designs/a.png", false},
      {"file:///etc/passwd", false},
      {"data:image/png;base64,AAAA", true},
      {"https://fonts.googleapis.com/css2?family=Inter", true},
      {"https://fonts.gstatic.com/s/inter/v1/a.woff2", true},
      {"https://fonts.gstatic.com.evil.test/a.woff2", false},
      {"http://fonts.gstatic.com/a.woff2", false},
      {"http://127.0.0.1:38999/x", false},
      {"http://localhost/x", false},
      {"https://example.com/a.png", false},
      {"ws://127.0.0.1:9/x", false},
      {"blob:null/abc", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AllowedRequest(c.url, policy), c.allowed) << c.url;
  EXPECT_FALSE(AllowedRequest("file:///home/u/a.png", RequestPolicy{})) << "no folder, no files";
}

TEST_F(CaptureTest, NoPageOrTabIsLeftOnAnyPath) {
  fsx::TestDir tmp;
  base::ScopedEnv env("TMPDIR", tmp.Path());
  ASSERT_TRUE(r_->Capture(bounded(), {.HTML = rootPage("width:10px;height:10px"), .Width = 10,
                                      .Height = 10},
                          "png", 1));
  std::shared_ptr<cdp::Browser> browser = detail::runningBrowser(*r_);
  ASSERT_TRUE(browser);
  const std::set<std::string> before = pageIDs(*browser);

  netguard::testing::TestServer slow;
  slow.Handle("/hang", {.status = 200, .headers = {}, .body = "", .hang = true});
  const FontServiceFor service(slow);  // so that the page may ask the hanging server
  struct row {
    std::string name;
    Page page;
    std::chrono::milliseconds limit;
  };
  for (const row& c : std::vector<row>{
           {"captured", {.HTML = rootPage("width:10px;height:10px"), .Width = 10, .Height = 10}, 60s},
           {"no root", {.HTML = "<html><head></head></html>", .Width = 10, .Height = 10}, 60s},
           {"too large",
            {.HTML = rootPage("width:100px;height:100px"), .Width = 100, .Height = 100,
             .MaxPixels = 100},
            60s},
           {"timed out",
            {.HTML = rootPage("width:10px;height:10px",
                              "<img src=\"" + slow.Url("/hang") + "\">"),
             .Width = 10,
             .Height = 10},
            500ms},
       }) {
    (void)r_->Capture(bounded(c.limit), c.page, "png", 1);
    EXPECT_EQ(renderPagesIn(tmp.Path()), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(newTabs(*browser, before), std::set<std::string>{}) << c.name;
  }
}

TEST_F(CaptureTest, ACapturesTabIsKeptAndCarriesNothingToTheNextPage) {
  // The first page leaves what it can in its tab: a window name, session storage and a handler
  // that would hold up leaving the page.
  const std::string leaver = rootPage(
      "width:10px;height:10px", "",
      "<script>window.name = 'left'; sessionStorage.setItem('k', 'v'); "
      "addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });"
      "</script>");
  // The second page is 40 px wide in a clean tab, 20 px wide when anything was left.
  const std::string reader = rootPage(
      "height:10px", "",
      "<script>addEventListener('DOMContentLoaded', () => { "
      "const clean = window.name === '' && sessionStorage.length === 0; "
      "document.getElementById('vantle-root').style.width = clean ? '40px' : '20px'; });"
      "</script>");
  ASSERT_TRUE(r_->Capture(bounded(), {.HTML = leaver, .Width = 50, .Height = 10}, "png", 1));
  std::shared_ptr<cdp::Browser> browser = detail::runningBrowser(*r_);
  ASSERT_TRUE(browser);
  const std::set<std::string> before = pageIDs(*browser);
  auto png = r_->Capture(bounded(10s), {.HTML = reader, .Width = 50, .Height = 10}, "png", 1);
  ASSERT_TRUE(png) << png.error().Text();
  EXPECT_EQ(decode(*png).width, 40);
  // The same tab did both: no tab was opened for the second capture.
  EXPECT_EQ(pageIDs(*browser), before);
}

TEST_F(CaptureTest, ACancelledContextEndsTheCaptureAtOnce) {
  // The browser runs first, so that the cancel meets the page, not the launch.
  ASSERT_TRUE(r_->Capture(bounded(), {.HTML = rootPage("width:10px;height:10px"), .Width = 10,
                                      .Height = 10},
                          "png", 1));
  netguard::testing::TestServer slow;
  slow.Handle("/hang", {.status = 200, .headers = {}, .body = "", .hang = true});
  // Pages load only from the web-font service's origins beyond their own files, so the hanging
  // server stands in for that service.
  const FontServiceFor service(slow);
  // The page never finishes loading: its image hangs.
  Page page{.HTML = rootPage("width:10px;height:10px", "<img src=\"" + slow.Url("/hang") + "\">"),
            .Width = 10,
            .Height = 10};
  auto [ctx, cancel] = base::WithCancel(base::Background());
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(300ms);
    cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  auto r = r_->Capture(ctx, page, "png", 1);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "render page: context canceled");
  EXPECT_TRUE(base::Is(r.error(), base::ErrCanceled));
  EXPECT_LT(took, 10s);
  EXPECT_TRUE(r_->Available());
}

TEST_F(CaptureTest, ParallelCapturesEachGetTheirOwnPage) {
  const std::vector<std::array<int, 3>> colours = {
      {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  std::vector<base::Result<std::string>> got(colours.size());
  {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < colours.size(); ++i) {
      threads.emplace_back([&, i] {
        const auto& c = colours[i];
        Page page{.HTML = rootPage(fmt::format("width:50px;height:30px;background:rgb({},{},{})",
                                               c[0], c[1], c[2])),
                  .Width = 50,
                  .Height = 30};
        got[i] = r_->Capture(bounded(), page, "png", 1);
      });
    }
  }
  for (size_t i = 0; i < colours.size(); ++i) {
    ASSERT_TRUE(got[i]) << i << ": " << got[i].error().Text();
    testing::Picture p = decode(*got[i]);
    ASSERT_EQ(p.width, 50);
    const auto& c = colours[i];
    EXPECT_EQ(p.At(25, 15), (std::array<int, 4>{c[0], c[1], c[2], 255})) << i;
  }
}

TEST(CaptureBrowserTest, AKilledBrowserIsStartedAgain) {
  if (testing::realBrowser().empty()) GTEST_SKIP() << "no chromium on this machine";
  auto r = New(testing::realBrowser(), base::Logger::Discard());
  Page page{.HTML = rootPage("width:20px;height:20px;background:#000"), .Width = 20, .Height = 20};
  ASSERT_TRUE(r->Capture(bounded(), page, "png", 1));
  std::shared_ptr<cdp::Browser> first = detail::runningBrowser(*r);
  ASSERT_TRUE(first);
  ASSERT_EQ(::kill(-first->Pid(), SIGKILL), 0);
  for (const auto until = std::chrono::steady_clock::now() + 15s;
       first->Alive() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(first->Alive());

  auto again = r->Capture(bounded(), page, "png", 1);
  ASSERT_TRUE(again) << again.error().Text();
  std::shared_ptr<cdp::Browser> second = detail::runningBrowser(*r);
  ASSERT_TRUE(second);
  EXPECT_NE(second->Pid(), first->Pid());
  EXPECT_FALSE(std::filesystem::exists(first->ProfileDir())) << "the dead one is cleaned up";

  const std::string profile = second->ProfileDir();
  r->Close();
  EXPECT_FALSE(second->Alive());
  EXPECT_FALSE(std::filesystem::exists(profile));
}

TEST(CaptureBrowserTest, AFailedLaunchIsForGoodWithoutANewStart) {
  fsx::TestDir dir;
  const std::string fake = testing::fakeBrowser(dir);
  fsx::TestDir::Write(dir / "exit-at-start", "");
  auto r = New(fake, base::Logger::Discard());
  EXPECT_TRUE(r->Available()) << "nothing failed before the first use";
  const std::string want = "renderer unavailable: launch " + fake +
                           ": browser exited at start (exit status 3): fake browser: cannot "
                           "open display";
  for (int i = 0; i < 3; ++i) {
    auto got = r->Capture(bounded(), {.HTML = rootPage(""), .Width = 1, .Height = 1}, "png", 1);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), want);
    EXPECT_TRUE(base::Is(got.error(), ErrUnavailable));
  }
  EXPECT_FALSE(r->Available());
  EXPECT_EQ(r->Err().error().Text(), want);
  EXPECT_EQ(testing::lineCount(dir / "starts"), 1);
}

TEST(CaptureBrowserTest, ACaptureWaitsForALazyResolutionOnlyWhileItsContextLasts) {
  if (testing::realBrowser().empty()) GTEST_SKIP() << "no chromium on this machine";
  std::atomic<bool> release{false};
  auto r = NewLazy(
      [&](const base::Context& ctx) {
        while (!release && !ctx.Done()) std::this_thread::sleep_for(5ms);
        return testing::realBrowser();
      },
      base::Logger::Discard());
  std::jthread preparing([&] { r->Prepare(); });
  Page page{.HTML = rootPage("width:20px;height:20px;background:#000"), .Width = 20, .Height = 20};
  const auto start = std::chrono::steady_clock::now();
  auto early = r->Capture(bounded(200ms), page, "png", 1);
  ASSERT_FALSE(early);
  EXPECT_TRUE(base::Is(early.error(), base::ErrDeadlineExceeded)) << early.error().Text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(r->Available());

  release = true;
  auto later = r->Capture(bounded(), page, "png", 1);
  ASSERT_TRUE(later) << later.error().Text();
  EXPECT_EQ(r->Path(), testing::realBrowser());
}

// Each capture tab lives in a window of its own. A browser shows one tab of a window at a time
// and draws nothing for the others, while a screenshot waits for a drawn frame: a kept capture
// tab behind a tab opened later (the measuring tab, which a page with text opens) would load and
// be located, and then wait in its screenshot until the capture's time ran out.
TEST(CaptureBrowserTest, EveryCaptureFinishesWhateverTabsWereOpenedAfterItsTab) {
  if (testing::realBrowser().empty()) GTEST_SKIP() << "no chromium on this machine";
  const Page small{.HTML = rootPage("width:400px;height:300px;background:#F4F4F0"),
                   .Width = 400,
                   .Height = 300};
  const Page board{.HTML = rootPage("width:1920px;height:1080px;background:#EEF0F4",
                                    "<p style=\"font:16px sans-serif\">Card 1</p>"),
                   .Width = 1920,
                   .Height = 1080};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(fmt::format("fresh browser {}", round));
    auto r = New(testing::realBrowser(), base::Logger::Discard());
    r->SetWebFonts(false);
    // Far under the capture's own 45 s, so that a capture that waits for good fails the test.
    auto first = r->Capture(bounded(20s), small, "png", 1);
    ASSERT_TRUE(first) << first.error().Text();
    // Opens the measuring tab after the kept capture tab, and measures as a board's texts do.
    for (int t = 0; t < 40; ++t) {
      layout::TextStyle text;
      text.Content = fmt::format("Card {}", t + 1);
      text.Size = 16;
      (void)r->MeasureText(text, 0);
    }
    for (int i = 0; i < 3; ++i) {
      auto png = r->Capture(bounded(20s), board, "png", 1);
      ASSERT_TRUE(png) << "board " << i << ": " << png.error().Text();
      EXPECT_EQ(decode(*png).width, 1920);
    }
    r->Close();
  }
}

// The tabs of the browser that are ours: those we attached to (not the browser's own start
// page, whose address may still be empty while it loads).
int ourTabs(cdp::Browser& b) {
  auto targets = b.Call(bounded(5s), "Target.getTargets");
  if (!targets) return -1;
  int n = 0;
  const json::Value infos = targets->Get("targetInfos");
  for (const json::Value& t : infos.Items()) {
    if (t.Get("type").AsString() == "page" && t.Get("attached").AsBool()) ++n;
  }
  return n;
}

// An export gets its capture tab ready while its layout measures the texts: the tab is opened
// with no capture asked (the browser started for it), asking twice opens one tab, and a capture
// takes the tab on its way rather than open a second one.
TEST(CaptureBrowserTest, APreparedCaptureTakesTheTabOpenedForIt) {
  if (testing::realBrowser().empty()) GTEST_SKIP() << "no chromium on this machine";
  Page page{.HTML = rootPage("width:20px;height:20px;background:#000"), .Width = 20, .Height = 20};
  {
    auto r = New(testing::realBrowser(), base::Logger::Discard());
    r->PrepareCapture();
    r->PrepareCapture();
    int tabs = 0;
    for (const auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
      std::shared_ptr<cdp::Browser> browser = detail::runningBrowser(*r);
      if (browser && (tabs = ourTabs(*browser)) >= 1) break;
    }
    EXPECT_EQ(tabs, 1) << "a tab is opened before any capture";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ourTabs(*detail::runningBrowser(*r)), 1) << "one tab for two asks";
    r->Close();
  }
  auto r = New(testing::realBrowser(), base::Logger::Discard());
  r->PrepareCapture();
  auto png = r->Capture(bounded(20s), page, "png", 1);
  ASSERT_TRUE(png) << png.error().Text();
  std::shared_ptr<cdp::Browser> browser = detail::runningBrowser(*r);
  ASSERT_TRUE(browser);
  EXPECT_EQ(ourTabs(*browser), 1) << "the capture took the tab that was on its way";
  r->Close();
}

}  // namespace
}  // namespace vantle::render
