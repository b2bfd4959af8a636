// Export driven through real runs on real documents; a recording renderer stands in for the
// browser except where the picture's pixel size is the point.
#include "execute/export_api.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include "doc/document.h"
#include "execute/capture/fake_capturer.h"
#include "execute/edit_testing.h"
#include "execute/engine.h"
#include "execute/run_capture.h"
#include "execute/stream.h"
#include "fsx/file.h"
#include "fsx/path.h"
#include "fsx/testdir.h"
#include "render/renderer.h"

namespace vantle::execute {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs scripts that call Export and compares the files, the error texts and the disk afterwards.
// The ExportScript fixture joins the Export API with a recording capturer, and most tests walk a
// table of calls with their outcomes on the document below. The path functions and the hold of a
// pre-run are tested directly, without a script. A last fixture uses a real browser, because pixel
// sizes and the size limit come from the renderer.
constexpr std::string_view layers = R"([
  {"id": "a", "type": "frame", "name": "Alpha", "layout": "none", "x": 0, "y": 0, "width": 100,
   "height": 50, "fill": "#FF0000", "children": [
    {"id": "pic", "type": "rectangle", "width": 30, "height": 20,
     "fill": {"type": "image", "url": "./P-assets/x.png"}}]},
  {"id": "b", "type": "rectangle", "name": "Beta", "x": 200, "y": 0, "width": 40, "height": 30,
   "fill": "#00FF00"},
  {"id": "btn", "type": "frame", "reusable": true, "layout": "none", "x": 0, "y": 300,
   "width": 80, "height": 40, "children": [
    {"id": "label", "type": "rectangle", "width": 20, "height": 10, "fill": "#0000FF"}]},
  {"id": "i1", "type": "ref", "ref": "btn", "x": 300, "y": 300}
])";

// True for a folder as well as a file, which lets tests show that not even a folder was made.
bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// A file that cannot be read gives its error as text, so a failed comparison shows the cause.
std::string read(const std::string& path) {
  auto text = fsx::ReadFile(path);
  return text ? *text : "(unreadable: " + text.error().Text() + ")";
}

// GoogleTest builds the fixture anew for each test, so a test starts with an empty list of
// captures and a working renderer, whatever the one before did to its own.
struct ExportScript : edittest::DocRun {
  ExportScript() : DocRun(exportAPI()) {}
  void SetUp() override { engine.SetRenderer(fake); }
  std::shared_ptr<testing::FakeCapturer> fake = std::make_shared<testing::FakeCapturer>();
};

// The path is the file only for a single node whose format matches the extension. Otherwise it is
// a folder, even when it looks like a file: "shot.jpg" asked for a PNG becomes a folder holding
// "a.png".
TEST_F(ExportScript, WritesTheFilesItsPathsName) {
  // Absolute, to show that such a path is not joined to the document's folder.
  const std::string abs = fsx::Join({home.cfg.Home, "elsewhere"});
  struct row {
    std::string call;
    std::vector<std::string> files;  // relative to the document's folder unless absolute
  };
  for (const row& c : std::vector<row>{
           {R"(Export(["a"], "png", "out/one.png"))", {"out/one.png"}},
           {R"(Export(["a", "b"], "png", "out/two.png"))", {"out/two.png/a.png", "out/two.png/b.png"}},
           {R"(Export(["a"], "jpeg", "pic.jpg"))", {"pic.jpg"}},
           {R"(Export(["a"], "jpeg", "pic.JPG"))", {"pic.JPG"}},
           {R"(Export(["a"], "jpeg", "folder"))", {"folder/a.jpeg"}},
           {R"(Export(["a"], "png", "shot.jpg"))", {"shot.jpg/a.png"}},
           {R"(Export(["i1/label"], "svg", "inst"))", {"inst/i1_label.svg"}},
           {R"(Export(["b"], "webp", ")" + abs + R"(/b.webp"))", {abs + "/b.webp"}},
           {R"(Export(["a", "b"], "svg", ")" + abs + R"("))", {abs + "/a.svg", abs + "/b.svg"}},
       }) {
    auto d = open(layers);
    const std::string dir = fsx::Dir(d->Path());
    RunResult r = run(*d, c.call);
    ASSERT_TRUE(r.success) << c.call << ": " << r.error;
    std::vector<std::string> want;
    for (const std::string& f : c.files) want.push_back(f.starts_with('/') ? f : fsx::Join({dir, f}));
    // Order matters here: the files are listed in the order of the ids.
    EXPECT_THAT(r.files, ElementsAreArray(want)) << c.call;
    for (const std::string& f : want) {
      EXPECT_TRUE(exists(f)) << c.call << ": " << f;
      // The fake's bytes carry this mark. SVG text is made without the renderer and does not have
      // it.
      if (!f.ends_with(".svg")) {
        EXPECT_THAT(read(f), HasSubstr("-bytes-")) << f;
      }
      struct stat st{};
      ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
      // The lowest nine bits are the permissions: the owner may read and write, all others may
      // read.
      EXPECT_EQ(st.st_mode & 0777, 0644u) << f;
    }
  }
}

// A missing argument, an empty one and one of the wrong kind share a single message. "PNG" is
// refused because format names are compared exactly, although file extensions are accepted in any
// case. The document root is refused for SVG and HTML, while a raster export takes it.
TEST_F(ExportScript, RefusesWhatItCannotExport) {
  struct row {
    std::string call, error;
  };
  const std::string required = "Export requires (nodeIds, format, outputPath)";
  for (const row& c : std::vector<row>{
           {R"(Export([], "png", "x.png"))", required},
           {R"(Export("a", "png", "x.png"))", required},
           {R"(Export(["a"], "", "x.png"))", required},
           {R"(Export(["a"], "png", ""))", required},
           {R"(Export(["a"], "png"))", required},
           {R"(Export(["a"], "PNG", "x.png"))", R"(unknown export format "PNG")"},
           {R"(Export(["a"], "gif", "x.gif"))", R"(unknown export format "gif")"},
           {R"(Export(["nope"], "svg", "x.svg"))", "nope"},
           {R"(Export(["document"], "svg", "x.svg"))",
            "cannot export the document root; export its top-level frames"},
           {R"(Export(["document"], "html-css", "x.html"))",
            "cannot export the document root; export its top-level frames"},
       }) {
    auto d = open(layers);
    RunResult r = run(*d, c.call);
    EXPECT_FALSE(r.success) << c.call;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.call;
    EXPECT_TRUE(r.files.empty()) << c.call;
  }
}

// Covers both ways to lack a renderer, none set and one that is not available, since each gives
// its own reason in the message.
TEST_F(ExportScript, RasterNeedsTheRendererTheOtherFormatsDoNot) {
  engine.SetRenderer(nullptr);
  auto d = open(layers);
  RunResult pdf = run(*d, R"(Export(["a"], "pdf", "a.pdf"))");
  EXPECT_FALSE(pdf.success);
  EXPECT_THAT(pdf.error, HasSubstr(R"(Export "pdf" needs the renderer (no renderer configured); )"
                                   "use svg, html-tailwind or html-css"));
  for (std::string_view format : {"svg", "html-css", "html-tailwind"}) {
    // The HTML formats need a name ending in "html", so the format itself cannot serve as the
    // extension.
    RunResult r = run(*d, fmt::format(R"(Export(["a"], "{}", "code/a.{}"))", format,
                                   format == "svg" ? "svg" : "html"));
    EXPECT_TRUE(r.success) << format << ": " << r.error;
    EXPECT_EQ(r.files.size(), 1u) << format;
  }

  fake->available = false;
  engine.SetRenderer(fake);
  RunResult failed = run(*d, R"(Export(["a"], "png", "a.png"))");
  EXPECT_THAT(failed.error, HasSubstr(R"(Export "png" needs the renderer (start browser: )"
                                      "renderer unavailable)"));
  // The refusal comes before the renderer is asked for a picture.
  EXPECT_TRUE(fake->captures().empty());
}

TEST_F(ExportScript, RasterCapturesThePageCanvasForTheDocument) {
  auto d = open(layers);
  RunResult r = run(*d, R"(Export(["document"], "png", "page.png"))");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(fake->captures().size(), 1u);
  const auto c = fake->captures()[0];
  // The union of every top-level layer's box.
  EXPECT_EQ(c.page.Width, 380);
  // The instance "i1" reaches farthest: it stands at 300, 300 and takes the 80 by 40 of its
  // component, which gives 380 by 340.
  EXPECT_EQ(c.page.Height, 340);
  EXPECT_EQ(c.page.BaseDir, fsx::Dir(d->Path()));
  // 32 × 1024 × 1024, the limit for exports made by scripts.
  EXPECT_EQ(c.page.MaxPixels, 33554432);
  EXPECT_EQ(c.format, "png");
  EXPECT_THAT(c.page.HTML, HasSubstr("vantle-root"));
}

// Unusable scales fall back to 2, and a usable one is passed on as it is, above or below 1. The
// background comes from the format unless the option is a text that is not empty.
TEST_F(ExportScript, ScaleAndBackgroundOptions) {
  struct row {
    std::string format, options;
    double scale;
    std::string background;
  };
  for (const row& c : std::vector<row>{
           {"png", "", 2, "transparent"},
           {"png", R"({scale: 0})", 2, "transparent"},
           {"png", R"({scale: -3})", 2, "transparent"},
           {"png", R"({scale: "4"})", 2, "transparent"},
           {"png", R"({scale: 8})", 8, "transparent"},
           {"webp", R"({scale: 0.5, background: ""})", 0.5, "transparent"},
           {"jpeg", "", 2, "#FFFFFF"},
           {"pdf", R"({background: "#123456"})", 2, "#123456"},
       }) {
    auto d = open(layers);
    // The fake keeps its captures across the rows, so each row is measured from here.
    const size_t before = fake->captures().size();
    // "out" has no extension and is a folder for every format, so one path serves all rows.
    RunResult r = run(*d, fmt::format(R"(Export(["b"], "{}", "out"{}))", c.format,
                                   c.options.empty() ? "" : ", " + c.options));
    ASSERT_TRUE(r.success) << c.options << ": " << r.error;
    ASSERT_EQ(fake->captures().size(), before + 1);
    const auto got = fake->captures().back();
    EXPECT_EQ(got.scale, c.scale) << c.format << " " << c.options;
    EXPECT_EQ(got.format, c.format);
    EXPECT_EQ(got.page.Width, 40);
    EXPECT_EQ(got.page.Height, 30);
    // The closing brace pins the end of the value, so a longer one with the same beginning does
    // not match.
    EXPECT_THAT(got.page.HTML, HasSubstr("background:" + c.background + "}"))
        << c.format << " " << c.options;
  }
}

// Both HTML options are on by default. Switching them off removes the page around the nodes and
// the layer names, while the fills of both nodes must remain.
TEST_F(ExportScript, HtmlCssWritesEveryNodeIntoOneFile) {
  auto d = open(layers);
  const std::string dir = fsx::Dir(d->Path());
  RunResult whole = run(*d, R"(Export(["a", "b"], "html-css", "code/page.html"))");
  ASSERT_TRUE(whole.success) << whole.error;
  // Two nodes, one file: unlike the other formats, HTML does not turn the path into a folder.
  ASSERT_EQ(whole.files, std::vector<std::string>{fsx::Join({dir, "code/page.html"})});
  const std::string page = read(whole.files[0]);
  EXPECT_THAT(page, HasSubstr("<!DOCTYPE html>"));
  EXPECT_THAT(page, HasSubstr("data-layer=\"Alpha\""));
  EXPECT_THAT(page, HasSubstr("data-layer=\"Beta\""));
  // The copy's asset URL was made relative to the file's folder.
  EXPECT_THAT(page, HasSubstr("../P-assets/x.png"));

  RunResult bodies = run(*d, R"(Export(["a", "b"], "html-css", "bodies.html",
                                    {includeHtmlScaffold: false, includeLayerNames: false}))");
  ASSERT_TRUE(bodies.success) << bodies.error;
  const std::string only = read(bodies.files.at(0));
  EXPECT_THAT(only, Not(HasSubstr("<!DOCTYPE")));
  EXPECT_THAT(only, Not(HasSubstr("<html")));
  EXPECT_THAT(only, Not(HasSubstr("data-layer")));
  EXPECT_THAT(only, HasSubstr("#FF0000"));
  EXPECT_THAT(only, HasSubstr("#00FF00"));
  // Beside the document the URL is plainly relative.
  EXPECT_THAT(only, HasSubstr("url('P-assets/x.png')"));

  // A scaffold flag that is not a boolean counts as absent.
  RunResult odd = run(*d, R"(Export(["b"], "html-tailwind", "tw.html", {includeHtmlScaffold: 0}))");
  // The number 0 is not read as false, so the default of true holds and the page is complete.
  ASSERT_TRUE(odd.success) << odd.error;
  EXPECT_THAT(read(odd.files.at(0)), HasSubstr("<!DOCTYPE html>"));
}

// The file lies one folder below the document, so "./P-assets/x.png" has to become
// "../P-assets/x.png".
TEST_F(ExportScript, SvgAssetsAreRebasedForTheOutputFolder) {
  auto d = open(layers);
  RunResult r = run(*d, R"(Export(["a"], "svg", "sub/a.svg"))");
  ASSERT_TRUE(r.success) << r.error;
  const std::string svg = read(r.files.at(0));
  // The quotes are part of the match, so the whole attribute value is compared and not just its
  // end.
  EXPECT_THAT(svg, HasSubstr("\"../P-assets/x.png\""));
  EXPECT_THAT(svg, Not(HasSubstr("\"./P-assets")));
  // The document itself keeps its URL.
  EXPECT_EQ(node(*d, "pic").Get("fill").Get("url").AsString(), "./P-assets/x.png");
}

TEST_F(ExportScript, TheThemeOptionResolvesVariablesInTheCopies) {
  // The card's fill is a variable with a light and a dark value, so the colour found in a file
  // tells which theme was used.
  auto d = open("Themed", R"([{"id": "card", "type": "frame", "layout": "none", "width": 40,
                               "height": 30, "fill": "$surface"}])",
                [](json::Value& root) {
                  root.Set("variables", doc::testing::JSON(R"({"surface": {"type": "color",
                    "value": [{"value": "#FFFFFF", "theme": {"mode": "light"}},
                              {"value": "#111111", "theme": {"mode": "dark"}}]}})"));
                });
  struct row {
    std::string format, options, want;
  };
  // Without a theme the light value comes out. In the second row "other" is a number and is
  // dropped, while "mode" still applies.
  for (const row& c : std::vector<row>{
           {"svg", "", "#FFFFFF"},
           {"svg", R"({theme: {mode: "dark", other: 3}})", "#111111"},
           {"html-css", R"({theme: {mode: "dark"}})", "#111111"},
       }) {
    RunResult r = run(*d, fmt::format(R"(Export(["card"], "{}", "t/out.{}"{}))", c.format,
                                   c.format == "svg" ? "svg" : "html",
                                   c.options.empty() ? "" : ", " + c.options));
    ASSERT_TRUE(r.success) << c.options << ": " << r.error;
    EXPECT_THAT(read(r.files.at(0)), HasSubstr(c.want)) << c.format << " " << c.options;
  }
  // The theme was applied to copies: the document keeps its variable.
  EXPECT_EQ(node(*d, "card").Get("fill").AsString(), "$surface");
}

// Files wait in the run's state until the commit, so an error after an Export leaves the disk and
// the document as they were, even when that Export had succeeded.
TEST_F(ExportScript, AFailedRunWritesNothing) {
  auto d = open(layers);
  const std::string dir = fsx::Dir(d->Path());
  const std::string victim = fsx::Join({dir, "victim.svg"});
  // Has the very name the first script exports to; a write made during the run would replace this
  // text.
  fsx::TestDir::Write(victim, "precious");
  const int64_t before = d->Revision();
  struct row {
    std::string call, error;
  };
  // The first two scripts throw after a good Export. In the third the second Export fails, after
  // the first has already made two files.
  for (const row& c : std::vector<row>{
           {R"(Export(["a"], "svg", "victim.svg"); throw new Error("x"))", "x"},
           {R"(Export(["a"], "html-css", "fresh/page.html"); throw new Error("nope"))", "nope"},
           {R"(Export(["a", "b"], "svg", "fresh"); Export(["nope"], "svg", "fresh"))", "nope"},
       }) {
    RunResult r = run(*d, c.call);
    EXPECT_FALSE(r.success) << c.call;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.call;
    EXPECT_TRUE(r.files.empty()) << c.call;
  }
  EXPECT_EQ(d->Revision(), before);
  EXPECT_EQ(read(victim), "precious");
  EXPECT_FALSE(exists(fsx::Join({dir, "fresh"}))) << "not even a folder is made";

  // A capture that fails ends the run the same way.
  fake->failure = base::Error("browser went away");
  // The capture of "a" succeeds and that of "b" fails, so a finished picture is waiting when the
  // run ends and must not be written.
  fake->failFrom = 2;
  RunResult shot = run(*d, R"(Export(["a", "b"], "png", "shots"))");
  EXPECT_FALSE(shot.success);
  EXPECT_THAT(shot.error, HasSubstr("Export b: browser went away"));
  EXPECT_FALSE(exists(fsx::Join({dir, "shots"})));

  // A script that catches the error goes on, and what it exported, also before the error, is
  // written at the commit.
  RunResult caught = run(*d, R"(try { Export(["b", "nope"], "svg", "vec") } catch (e) {}
                             Export(["a"], "svg", "vec"))");
  ASSERT_TRUE(caught.success) << caught.error;
  // "b" was kept before "nope" was refused, so it comes first, ahead of the later export of "a".
  EXPECT_THAT(caught.files, ElementsAreArray({fsx::Join({dir, "vec/b.svg"}), fsx::Join({dir, "vec/a.svg"})}));
  EXPECT_TRUE(exists(fsx::Join({dir, "vec/a.svg"})));
}

// An export must not replace a file of another kind. HTML takes the path as the file and refuses
// the name itself; the other formats take a path that does not match as a folder and then meet the
// file standing there.
TEST_F(ExportScript, FilesCarryTheFormatsOwnExtension) {
  auto d = open(layers);
  const std::string dir = fsx::Dir(d->Path());
  const std::string victim = fsx::Join({dir, "victim.conf"});
  fsx::TestDir::Write(victim, "key=value\n");
  struct row {
    std::string call, error;
  };
  for (const row& c : std::vector<row>{
           {R"(Export(["a"], "html-css", "victim.conf"))",
            R"(Export "html-css": the file name "victim.conf" does not end in .html or .htm)"},
           {R"(Export(["a"], "html-tailwind", ")" + victim + R"("))",
            R"(Export "html-tailwind": the file name "victim.conf" does not end in .html or .htm)"},
           {R"(Export(["a"], "html-css", "page.html.conf"))", "does not end in .html or .htm"},
           // One node to a path that does not name its file: the path is a folder, and a file
           // stands there.
           {R"(Export(["a"], "png", "victim.conf"))", "create export dir: mkdir " + victim + ": not a directory"},
           {R"(Export(["a"], "svg", "victim.conf/a.svg"))", "create export dir: mkdir"},
       }) {
    RunResult r = run(*d, c.call);
    EXPECT_FALSE(r.success) << c.call;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.call;
  }
  // Checked after all the calls: none of them may have changed the file.
  EXPECT_EQ(read(victim), "key=value\n");

  EXPECT_TRUE(exportExtension("/x/page.HTML", "html-css"));
  EXPECT_TRUE(exportExtension("/x/page.htm", "html-tailwind"));
  EXPECT_TRUE(exportExtension("/x/a.JPG", "jpeg"));
  EXPECT_TRUE(exportExtension("/x/a.jpeg", "jpeg"));
  // "a.png" is a folder here, and the last element "b" has no extension.
  EXPECT_FALSE(exportExtension("/x/a.png/b", "png"));
  EXPECT_FALSE(exportExtension("/x/a.jpg", "png"));
  EXPECT_FALSE(exportExtension("/x/page", "html-css"));
}

// The disk is looked at during the run, so the script itself gets the error instead of a warning
// after the commit.
TEST_F(ExportScript, AFolderThatCannotBeMadeIsReported) {
  auto d = open(layers);
  const std::string dir = fsx::Dir(d->Path());
  // A plain file where both exports below need a folder. "taken/x" does not exist, so the check
  // has to climb one step further to find it.
  fsx::TestDir::Write(fsx::Join({dir, "taken"}), "a file");
  RunResult svg = run(*d, R"(Export(["a"], "svg", "taken/x/a.svg"))");
  EXPECT_THAT(svg.error, HasSubstr("create export dir: mkdir"));
  RunResult html = run(*d, R"(Export(["a"], "html-css", "taken/x/a.html"))");
  // HTML says "output dir" where the other formats say "export dir".
  EXPECT_THAT(html.error, HasSubstr("create output dir: mkdir"));
  // The folder's name has the right extension and its parent exists, so only the check of the path
  // itself can refuse it.
  std::filesystem::create_directories(fsx::Join({dir, "dir.svg"}));
  RunResult onFolder = run(*d, R"(Export(["a"], "svg", "dir.svg"))");
  EXPECT_THAT(onFolder.error, HasSubstr("dir.svg: is a directory"));
}

// The state has neither a document nor an engine. That is enough, because the hold comes before
// the arguments, the renderer and the layout are looked at.
TEST(ExportHold, APreRunHoldsBeforeReadingItsArguments) {
  runtimeState st;
  st.in.streaming = true;
  for (const std::vector<json::Value>& args :
       {std::vector<json::Value>{}, std::vector<json::Value>{json::Value("a"), json::Value(3.0)},
        std::vector<json::Value>{json::Value::Array(), json::Value("png"), json::Value("x.png")}}) {
    // Reset for each round, so the flag seen below was set by this very call.
    st.in.held = false;
    auto got = exportNodes(st, args);
    ASSERT_FALSE(got.has_value());
    // The first two lists lack needed arguments and the third has no ids, yet the answer is the
    // hold and not "Export requires".
    EXPECT_EQ(got.error().Text(), kHeldMessage);
    EXPECT_TRUE(st.in.held);
  }
  EXPECT_TRUE(st.out.files.empty());
}

// Just the last element counts: in "/x.png/a" the dot belongs to a folder, and in "/x/a.tar.svg"
// the last dot decides. A second node turns the same path into a folder.
TEST(ExportPaths, NamedFilesAndFolders) {
  struct row {
    std::string out, format;
    size_t count;
    bool named;
  };
  for (const row& c : std::vector<row>{
           {"/x/a.png", "png", 1, true},
           {"/x/a.PNG", "png", 1, true},
           {"/x/a.png", "png", 2, false},
           {"/x/a.jpg", "jpeg", 1, true},
           {"/x/a.Jpeg", "jpeg", 1, true},
           {"/x/a.jpg", "png", 1, false},
           {"/x.png/a", "png", 1, false},
           {"/x/a", "svg", 1, false},
           {"/x/a.tar.svg", "svg", 1, true},
       }) {
    EXPECT_EQ(namesFile(c.out, c.format, c.count), c.named) << c.out << " " << c.format;
  }
  EXPECT_EQ(exportPath("/x/a.png", true, "i/j", "png"), "/x/a.png");
  // Every slash of the id is replaced, not only the first, so the file lands directly in the
  // output folder.
  EXPECT_EQ(exportPath("/x/out", false, "i/j/k", "jpeg"), "/x/out/i_j_k.jpeg");
}

TEST(ExportPaths, RelativePaths) {
  struct row {
    std::string base, target;
    std::optional<std::string> rel;
  };
  // The slash after "/p/a/b/" adds no level, so three steps lead up. The root has no elements,
  // which makes "/x" simply "x", and equal paths give ".". A base that is not absolute gives no
  // path.
  for (const row& c : std::vector<row>{
           {"/p/sub", "/p/assets/x.png", "../assets/x.png"},
           {"/p", "/p/assets/x.png", "assets/x.png"},
           {"/p/a/b/", "/q/x.png", "../../../q/x.png"},
           {"/p", "/p", "."},
           {"/", "/x", "x"},
           {"p", "/x", std::nullopt},
       }) {
    EXPECT_EQ(relativePath(c.base, c.target), c.rel) << c.base << " → " << c.target;
  }
}

// Covers fills on the node itself, in its list of fills and in its children. Web, data and
// absolute URLs do not begin with "./" and must come through unchanged.
TEST(ExportPaths, RebaseOnlyDocumentRelativeURLs) {
  const json::Value node = doc::testing::JSON(R"({"id": "f", "type": "frame",
    "fill": {"type": "image", "url": "./assets/a.png"},
    "fills": [{"type": "image", "url": "https://example.test/b.png"},
              {"type": "image", "url": "data:image/png;base64,AAAA"}],
    "children": [{"id": "r", "type": "rectangle", "fill": {"type": "image", "url": "./assets/c.png"}},
                 {"id": "s", "type": "rectangle", "fill": {"type": "image", "url": "/abs/d.png"}}]})");
  rebaseAssets(node, "/home/p", "/home/p/out/deep");
  // Two folders up from "/home/p/out/deep" is "/home/p". The node is const, yet its content
  // changes, because the rewrite works in place.
  EXPECT_EQ(node.Get("fill").Get("url").AsString(), "../../assets/a.png");
  EXPECT_EQ(node.Get("fills").At(0).Get("url").AsString(), "https://example.test/b.png");
  EXPECT_EQ(node.Get("fills").At(1).Get("url").AsString(), "data:image/png;base64,AAAA");
  EXPECT_EQ(node.Get("children").At(0).Get("fill").Get("url").AsString(), "../../assets/c.png");
  EXPECT_EQ(node.Get("children").At(1).Get("fill").Get("url").AsString(), "/abs/d.png");
}

// Pixel sizes need the real browser.
struct ExportScriptBrowser : edittest::DocRun {
  ExportScriptBrowser() : DocRun(exportAPI()) {}
  void SetUp() override {
    renderer = useBrowser();
    // A skip in SetUp keeps the test body from running, so the tests can use the renderer without
    // checking it.
    if (!renderer) GTEST_SKIP() << "no chromium on this machine";
  }
  std::shared_ptr<render::Renderer> renderer;
};

// Takes the size from the picture's header without decoding it. Data that is not a picture gives 0
// by 0, which matches no expected size.
std::pair<int, int> pngSize(const std::string& bytes) {
  int w = 0, h = 0, n = 0;
  if (stbi_info_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()), &w, &h, &n) == 0) {
    return {0, 0};
  }
  return {w, h};
}

TEST_F(ExportScriptBrowser, ScaleGivesThePixelSizeAndTheBoundRefusesHugePictures) {
  auto d = open(R"([
    {"id": "small", "type": "rectangle", "width": 30, "height": 20, "fill": "#FF0000"},
    {"id": "big", "type": "rectangle", "x": 100, "width": 5000, "height": 5000, "fill": "#00FF00"}])");
  struct row {
    std::string options;
    std::pair<int, int> size;
  };
  // The node is 30 by 20. Scales of 0 and -1 fall back to 2 and give 60 by 40; a scale of 8 gives
  // 240 by 160.
  for (const row& c : std::vector<row>{
           {"{scale: 0}", {60, 40}}, {"{scale: -1}", {60, 40}}, {"{scale: 8}", {240, 160}}}) {
    RunResult r = run(*d, R"(Export(["small"], "png", "s.png", )" + c.options + ")");
    ASSERT_TRUE(r.success) << c.options << ": " << r.error;
    EXPECT_EQ(pngSize(read(r.files.at(0))), c.size) << c.options;
  }
  // With no scale given, 5000 by 5000 at 2 would be 10000 by 10000, or 100,000,000 pixels, about
  // three times the limit.
  RunResult huge = run(*d, R"(Export(["big"], "png", "big.png"))");
  EXPECT_FALSE(huge.success);
  EXPECT_THAT(huge.error, HasSubstr("Export big: capture too large: it would be 10000 × 10000 px "
                                    "at 2x, over the 33554432-pixel limit"));
  EXPECT_FALSE(exists(fsx::Join({fsx::Dir(d->Path()), "big.png"})));
}

}  // namespace
}  // namespace vantle::execute
