// The preview render, the code export and the image export driven through the engine on real
// documents; a recording renderer stands in for the browser.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "doc/document.h"
#include "execute/capture/export_size.h"
#include "execute/edit_testing.h"
#include "execute/engine.h"
#include "execute/services.h"
#include "fsx/file.h"
#include "fsx/path.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A renderer that records what it was asked to capture and answers with fixed bytes or error.
class recordingRenderer : public render::Capturer {
 public:
  // Setting this to false also makes Err() report ErrUnavailable, since Err() derives its answer
  // from this flag and the two cannot disagree.
  bool available = true;
  // When set, Capture returns this error instead of data, but only after the request has been
  // recorded, so a failed call still updates calls, page, format and scale.
  std::optional<base::Error> fails;
  // Counts Capture calls, failed ones included. The three fields below hold just the latest
  // request, so a test that captures several times sees the last one.
  mutable int calls = 0;
  mutable render::Page page;
  mutable std::string format;
  mutable double scale = 0;

  // Text is measured by the layout estimator, so sizes need no browser.
  layout::Extent MeasureText(const layout::TextStyle& style, double width) const override {
    return layout::Estimator().MeasureText(style, width);
  }
  bool Available() const override { return available; }
  base::Status Err() const override {
    if (available) return base::Ok();
    return base::Fail(render::ErrUnavailable);
  }
  // The answer repeats the requested format, as in "captured-png", which lets a test prove that
  // the bytes it got back came from the capture it asked for.
  base::Result<std::string> Capture(const base::Context&, const render::Page& p, std::string_view f,
                                    double s) override {
    ++calls;
    page = p;
    format = std::string(f);
    scale = s;
    if (fails) return base::Fail(*fails);
    return std::string("captured-") + format;
  }
};

// Googletest builds a new fixture for each TEST_F. The empty argument to DocRun leaves each test
// to open its own document through open().
struct ExportEntry : edittest::DocRun {
  ExportEntry() : DocRun({}) {}
  base::Context ctx = base::Background();
};

// Layer a covers x 100 to 200 and y 50 to 150, and b covers x 300 to 400 and y 200 to 300, so
// their union starts at (100, 50) and measures 300 × 250. The hidden layer and the note lie far
// outside it: counting them would stretch the union to 1410 × 1410, so a filtering mistake shows
// up in the size.
constexpr std::string_view shiftedLayers = R"([
  {"id": "a", "type": "frame", "layout": "none", "x": 100, "y": 50, "width": 100, "height": 100, "fill": "#FF0000"},
  {"id": "b", "type": "rectangle", "x": 300, "y": 200, "width": 100, "height": 100, "fill": "#00FF00"},
  {"id": "hid", "type": "rectangle", "visible": false, "x": 900, "y": 900, "width": 10, "height": 10},
  {"id": "n1", "type": "note", "x": -500, "y": -500, "width": 50, "height": 50}
])";

TEST_F(ExportEntry, RenderOfTheDocumentDrawsShiftedLayersInTheirUnion) {
  auto d = open(shiftedLayers);
  auto r = engine.Render(ctx, *d, "document");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  // The box of a whole-document render starts at 0,0 rather than at the union's corner (100, 50).
  EXPECT_EQ(r->box, (layout::Box{0, 0, 300, 250}));
  EXPECT_THAT(r->html, HasSubstr("id=\"vantle-root\" data-pid=\"__vantle_canvas\""));
  EXPECT_THAT(r->html, HasSubstr("data-pid=\"a\" style=\"position:absolute;left:0px;top:0px;"));
  // Positions in the HTML are taken from the union's corner: 300 - 100 = 200 across and 200 - 50 =
  // 150 down.
  EXPECT_THAT(r->html, HasSubstr("data-pid=\"b\" style=\"position:absolute;left:200px;top:150px;"));
  EXPECT_THAT(r->html, HasSubstr("html,body{overflow:hidden}"));
  EXPECT_THAT(r->html, HasSubstr("html,body{margin:0;background:transparent}"));
  EXPECT_THAT(r->html, ::testing::Not(HasSubstr("data-pid=\"hid\"")));
  EXPECT_THAT(r->html, ::testing::Not(HasSubstr("data-pid=\"n1\"")));
  EXPECT_EQ(r->boxes.at("__vantle_canvas"), (layout::Box{0, 0, 300, 250}));
  // Reported boxes stay in document coordinates, so b is at 300,200 here although the HTML above
  // draws it at 200,150. Only the canvas entry starts at zero.
  EXPECT_EQ(r->boxes.at("b"), (layout::Box{300, 200, 100, 100}));
  // Unnamed layers are named by their type.
  EXPECT_EQ(r->names, (std::map<std::string, std::string, std::less<>>{{"a", "frame"}, {"b", "rectangle"}}));
}

TEST_F(ExportEntry, RenderRefusals) {
  // One layer is switched off by "visible" and the other by "enabled". Both must count as not
  // drawn, so a document with two layers still renders as an empty page.
  auto d = open(R"([{"id": "h", "type": "frame", "visible": false, "width": 10, "height": 10},
                    {"id": "i", "type": "rectangle", "enabled": false, "width": 10, "height": 10}])");
  auto empty = engine.Render(ctx, *d, "document");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Text(), "the page is empty");
  // An unknown id gets its own message, distinct from the empty page above.
  auto missing = engine.Render(ctx, *d, "nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "node \"nope\" not found");
}

TEST_F(ExportEntry, RenderOfAFrameGivesItsBoxesHotspotsAndNames) {
  auto d = open(R"([
    {"id": "s1", "type": "frame", "name": "Home", "layout": "none", "x": 10, "y": 20, "width": 200, "height": 100,
     "flowStart": "Main",
     "children": [
       {"id": "btn", "type": "rectangle", "name": "Go", "x": 5, "y": 5, "width": 40, "height": 20,
        "reactions": [{"trigger": "click", "action": "navigate", "destination": "s2"}]},
       {"id": "pic", "type": "path", "x": 50, "y": 5, "width": 10, "height": 10, "geometry": "M0 0L10 10"}]},
    {"id": "s2", "type": "frame", "x": 400, "y": 0, "width": 100, "height": 100}])");
  auto r = engine.Render(ctx, *d, "s1");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  // Unlike a whole-document render, a frame render reports the frame's own place in the document.
  EXPECT_EQ(r->box, (layout::Box{10, 20, 200, 100}));
  // The three entries are s1, btn and pic. The sibling frame s2 is left out although the reaction
  // on btn leads to it.
  EXPECT_EQ(r->boxes.size(), 3u);
  // Child boxes add the parent's offset: 10 + 5 = 15 and 20 + 5 = 25.
  EXPECT_EQ(r->boxes.at("btn"), (layout::Box{15, 25, 40, 20}));
  EXPECT_THAT(r->html, HasSubstr("data-pid=\"pic\" data-ptype=\"path\""));
  ASSERT_EQ(r->hotspots.size(), 1u);
  EXPECT_EQ(r->hotspots[0].id, "btn");
  // Hotspot boxes use the same document coordinates as the boxes map, hence 15 and not the child's
  // own 5.
  EXPECT_EQ(r->hotspots[0].box.x, 15);
  EXPECT_EQ(r->flowStart, "Main");
  EXPECT_EQ(r->names.at("btn"), "Go");
  // The path has no name, so its type stands in, while btn above keeps the name it was given.
  EXPECT_EQ(r->names.at("pic"), "path");
  json::Value j = r->ToJSON();
  // The vector comparison fixes the order of the keys as well as their presence, so reordering the
  // fields in ToJSON fails here.
  EXPECT_EQ(j.Keys(), (std::vector<std::string>{"html", "box", "boxes", "hotspots", "flowStart", "names"}));
}

TEST_F(ExportEntry, RenderMapsRelativeAssetURLsOnly) {
  auto d = open(R"([{"id": "f", "type": "frame", "layout": "none", "width": 100, "height": 100, "children": [
    {"id": "i1", "type": "rectangle", "width": 10, "height": 10, "fill": {"type": "image", "url": "./assets/a.png"}},
    {"id": "i2", "type": "rectangle", "width": 10, "height": 10, "fill": {"type": "image", "url": "https://x.test/b.png"}}]}])");
  // With no mapping function the stored URL goes into the HTML unchanged.
  auto kept = engine.Render(ctx, *d, "f");
  ASSERT_TRUE(kept.has_value()) << kept.error().Text();
  EXPECT_THAT(kept->html, HasSubstr("url('./assets/a.png')"));
  // The mapper receives the URL as stored, and substr(2) drops the leading "./", turning
  // "./assets/a.png" into "assets/a.png". Had it been called for the https URL, that address would
  // have lost its first two characters and the last HTML check would fail.
  auto mapped = engine.Render(ctx, *d, "f", [](std::string_view url) {
    return "http://127.0.0.1:9/asset?u=" + std::string(url.substr(2));
  });
  ASSERT_TRUE(mapped.has_value());
  EXPECT_THAT(mapped->html, HasSubstr("url('http://127.0.0.1:9/asset?u=assets/a.png')"));
  EXPECT_THAT(mapped->html, HasSubstr("url('https://x.test/b.png')"));
  // The document keeps its own URL.
  EXPECT_EQ(node(*d, "i1").Get("fill").Get("url").AsString(), "./assets/a.png");
}

TEST_F(ExportEntry, ExportCodeChecksFormatThenIds) {
  auto d = open(shiftedLayers);
  struct row {
    std::string format;
    std::vector<std::string> ids;
    std::string want;
  };
  // The "svg" row breaks two rules at once, an unknown format and no ids, and expects the format
  // message. That is what pins the order of the checks. Both "pdf" and "svg" are valid for image
  // export, but not here.
  for (const row& c : std::vector<row>{
           {"pdf", {"a"}, "unknown code format \"pdf\""},
           {"html-css", {}, "no nodes to export"},
           {"svg", {}, "unknown code format \"svg\""},
           {"html-css", {"zz"}, "node \"zz\" not found"},
           {"html-css", {"document"}, "cannot export the document root; export its top-level frames"},
       }) {
    auto r = engine.ExportCode(ctx, *d, c.ids, c.format);
    ASSERT_FALSE(r.has_value()) << c.format;
    EXPECT_EQ(r.error().Text(), c.want);
  }
}

TEST_F(ExportEntry, ExportCodeEmbedsAssetsAndWarnsForMissingOnes) {
  auto d = open(R"([
    {"id": "f1", "type": "frame", "name": "First", "width": 10, "height": 10, "fill": {"type": "image", "url": "./assets/dot.PNG"}},
    {"id": "f2", "type": "frame", "name": "Second", "width": 10, "height": 10, "fill": [
      {"type": "image", "url": "./assets/gone.png"}, {"type": "image", "url": "./../escape.png"}]}])");
  // These 12 bytes, the PNG signature and then "rest", encode to exactly the 16 base64 characters
  // expected below. The extension is in capitals, yet the data URL must still say image/png.
  auto asset = d->WriteAsset("dot.PNG", "\x89PNG\r\n\x1a\nrest");
  ASSERT_TRUE(asset.has_value()) << asset.error().Text();
  // Built from the folder part of the URL that WriteAsset returned, so it names a file beside the
  // real asset that was never written.
  const std::string gone = asset->URL.substr(0, asset->URL.rfind('/') + 1) + "gone.png";
  // The stored URLs must be set after the asset exists, because its URL comes from WriteAsset. The
  // fill of f1 is a single object, while that of f2 is an array, hence the At(0).
  ASSERT_TRUE(d->Mutate([&](schema::Document& work) {
    work.Find("f1").node.Get("fill").Set("url", asset->URL);
    work.Find("f2").node.Get("fill").At(0).Set("url", gone);
    return base::Ok();
  }));
  // The ids are given in the reverse of document order, so the position check below proves that
  // the output follows the request.
  auto code = engine.ExportCode(ctx, *d, {"f2", "f1"}, "html-css");
  ASSERT_TRUE(code.has_value()) << code.error().Text();
  EXPECT_THAT(code->html, StartsWith("<!DOCTYPE html>"));
  EXPECT_THAT(code->html, HasSubstr("data:image/png;base64,iVBORw0KGgpyZXN0"));
  EXPECT_LT(code->html.find("data-layer=\"Second\""), code->html.find("data-layer=\"First\""));
  ASSERT_EQ(code->warnings.size(), 2u);
  // Warnings come in the order of the fills on f2. The text "read asset" is checked for the absent
  // file only; for the path with ".." just the common opening is pinned.
  EXPECT_THAT(code->warnings[0], StartsWith("image " + gone + " was not embedded: read asset: "));
  EXPECT_THAT(code->warnings[1], StartsWith("image ./../escape.png was not embedded: "));
  // An image that could not be embedded keeps its URL in the HTML, so the export succeeds with
  // warnings instead of failing.
  EXPECT_THAT(code->html, HasSubstr("url('" + gone + "')"));
}

// The two gradient polygons each need a definition with an id, which would clash if numbering
// restarted per node. The frame holds two texts in different fonts, so its export needs two font
// links.
constexpr std::string_view codeLayers = R"([
  {"id": "p1", "type": "polygon", "name": "One", "polygonCount": 3, "width": 40, "height": 30,
   "fill": {"type": "gradient", "colors": [{"color": "#fff"}, {"color": "#000"}]}},
  {"id": "p2", "type": "polygon", "name": "Two", "polygonCount": 3, "x": 100, "width": 40, "height": 30,
   "fill": {"type": "gradient", "colors": [{"color": "#f00"}, {"color": "#00f"}]}},
  {"id": "t", "type": "frame", "layout": "column", "x": 300, "width": 200, "height": 100, "children": [
    {"id": "t1", "type": "text", "content": "A", "fontFamily": "Roboto"},
    {"id": "t2", "type": "text", "content": "B", "fontFamily": "Lora"}]}
])";

TEST_F(ExportEntry, ExportCodeOneDocumentWithIdsRunningOn) {
  auto d = open(codeLayers);
  auto code = engine.ExportCode(ctx, *d, {"p1", "p2"}, "html-css");
  ASSERT_TRUE(code.has_value()) << code.error().Text();
  const std::string& html = code->html;
  EXPECT_EQ(html.find("<!DOCTYPE html>"), 0u);
  // The search starts at 1 to skip the doctype just found at 0. A second one would mean that each
  // node was written as a document of its own.
  EXPECT_EQ(html.find("<!DOCTYPE html>", 1), std::string::npos);
  EXPECT_THAT(html, ::testing::EndsWith("</body>\n</html>\n"));
  // The second node's definitions go on numbering where the first node's stopped.
  EXPECT_THAT(html, HasSubstr("id=\"vantle-grad1\""));
  EXPECT_THAT(html, HasSubstr("id=\"vantle-grad2\""));
  // Each definition must stand with its own node: the first before layer Two begins, the second
  // after.
  EXPECT_LT(html.find("vantle-grad1"), html.find("data-layer=\"Two\""));
  EXPECT_GT(html.find("vantle-grad2"), html.find("data-layer=\"Two\""));
  // The bodies, each ending in a line break of its own, joined by one more.
  EXPECT_THAT(html, HasSubstr("</svg>\n\n<svg"));
  // Over-long opening tags are broken into one attribute per line.
  std::size_t start = 0;
  // Walks the output line by line. It ends because the document finishes with a line break: the
  // last find hits that break and start becomes html.size().
  while (start < html.size()) {
    std::size_t end = html.find('\n', start);
    std::string line = html.substr(start, end - start);
    // Lines over 100 characters are allowed in general, but none may contain an svg tag with
    // attributes on the same line. A broken tag has a line break after "<svg", so the search for
    // "<svg " with a space misses it.
    if (line.size() > 100) {
      EXPECT_EQ(line.find("<svg "), std::string::npos) << line;
    }
    start = end + 1;
  }
  EXPECT_THAT(html, HasSubstr("\n<svg\n  data-layer=\"One\"\n"));
}

TEST_F(ExportEntry, ExportCodeFontLinksOnePerLineOnlyWithWebFonts) {
  auto d = open(codeLayers);
  auto on = engine.ExportCode(ctx, *d, {"t"}, "html-tailwind");
  ASSERT_TRUE(on.has_value()) << on.error().Text();
  EXPECT_THAT(on->html, HasSubstr("family=Roboto"));
  EXPECT_THAT(on->html, HasSubstr("family=Lora"));
  // Adjacent tags would mean two links on one line; the next check asks for the line break between
  // them.
  EXPECT_THAT(on->html, Not(HasSubstr("><link")));
  EXPECT_THAT(on->html, HasSubstr(">\n<link"));
  EXPECT_THAT(on->html, HasSubstr("<script src=\"https://cdn.jsdelivr.net/npm/@tailwindcss/browser@4\"></script>\n<style>"));

  // The same document and ids are exported again, so any difference comes from this setting alone.
  engine.SetWebFonts(false);
  auto off = engine.ExportCode(ctx, *d, {"t"}, "html-tailwind");
  ASSERT_TRUE(off.has_value()) << off.error().Text();
  EXPECT_THAT(off->html, Not(HasSubstr("<link")));
  // Without links the script follows the viewport tag directly, with no blank line left behind.
  // The setting drops the font links but not the Tailwind script.
  EXPECT_THAT(off->html, HasSubstr("initial-scale=1\">\n<script src="));
}

TEST(ImageTypesTable, HoldsExactlyTheImageFormats) {
  const std::map<std::string, std::string, std::less<>> want = {
      {"png", "image/png"},       {"jpeg", "image/jpeg"},   {"webp", "image/webp"},
      {"pdf", "application/pdf"}, {"svg", "image/svg+xml"}};
  // Comparing whole maps means that an added format fails this test as surely as a missing one.
  // The ExportImage refusal message lists the same five names, so the two should change together.
  EXPECT_EQ(ImageTypes(), want);
}

// Each layer serves one case. The big frame has 8000 × 5000 = 40,000,000 pixels, above the limit
// of 33,554,432 at 1x but within it at half size. The flat frame has no width, and the turned
// square has an outer box larger than itself.
constexpr std::string_view exportLayers = R"([
  {"id": "big", "type": "frame", "layout": "none", "width": 8000, "height": 5000},
  {"id": "turn", "type": "rectangle", "rotation": 45, "x": 9000, "width": 100, "height": 100, "fill": "#123456"},
  {"id": "hid", "type": "rectangle", "visible": false, "width": 10, "height": 10},
  {"id": "flat", "type": "frame", "layout": "none", "x": 9500, "width": 0, "height": 10},
  {"id": "n1", "type": "note", "x": 9800, "width": 50, "height": 50}
])";

TEST_F(ExportEntry, ExportImageRefusals) {
  auto d = open(exportLayers);
  struct row {
    std::string id, format;
    double scale;
    // Points at the error kind that the result must wrap, so callers can tell a bad request from
    // an unknown node without reading the text.
    const base::Error* wraps;
    std::string want;
  };
  // Format names are matched exactly: neither "jpg" nor "PNG" is accepted for its near neighbour.
  // An empty id is refused just like "document". Each row breaks one rule, so the table fixes the
  // messages but not the order of the checks.
  for (const row& c : std::vector<row>{
           {"big", "jpg", 1, &ErrBadExport, "invalid export: unknown format \"jpg\" (want png, jpeg, webp, pdf or svg)"},
           {"big", "PNG", 1, &ErrBadExport, "invalid export: unknown format \"PNG\" (want png, jpeg, webp, pdf or svg)"},
           {"big", "png", 4.5, &ErrBadExport, "invalid export: scale 4.5 is outside 0–4"},
           {"big", "png", -1, &ErrBadExport, "invalid export: scale -1 is outside 0–4"},
           {"document", "png", 1, &ErrBadExport, "invalid export: name a layer to export, not the document"},
           {"", "svg", 1, &ErrBadExport, "invalid export: name a layer to export, not the document"},
           {"zz", "png", 1, &ErrNoNode, "node not found: node \"zz\" not found"},
           {"hid", "svg", 1, &ErrBadExport, "invalid export: layer hid is hidden or inside a hidden layer; show it to export it"},
           {"n1", "png", 1, &ErrBadExport, "invalid export: cannot export a note, only layers drawn on the canvas"},
           {"flat", "png", 1, &ErrBadExport, "invalid export: flat has no size to export"},
           {"big", "png", 1, &ErrBadExport, "invalid export: big would be 8000 × 5000 px at 1x, over the 33554432-pixel limit; export it smaller"},
       }) {
    auto r = engine.ExportImage(ctx, *d, c.id, c.format, c.scale);
    ASSERT_FALSE(r.has_value()) << c.id << " " << c.format;
    EXPECT_EQ(r.error().Text(), c.want);
    EXPECT_TRUE(base::Is(r.error(), *c.wraps)) << c.want;
  }
}

// The page carries no "visible" flag, yet it gets the message for hidden layers, where a note has
// a message of its own. Using svg keeps the renderer out of the matter.
TEST_F(ExportEntry, ExportImageOfAPageIsRefusedAsHidden) {
  auto d = open(R"([{"id": "p1", "type": "page", "name": "One", "children": [
    {"id": "f", "type": "frame", "width": 10, "height": 10}]}])");
  auto r = engine.ExportImage(ctx, *d, "p1", "svg", 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(),
            "invalid export: layer p1 is hidden or inside a hidden layer; show it to export it");
}

TEST_F(ExportEntry, RasterFormatsNeedAnAvailableRenderer) {
  auto d = open(exportLayers);
  // No renderer has been set at this point, and that must give the same error as the unavailable
  // one set below.
  for (std::string format : {"png", "pdf"}) {
    auto none = engine.ExportImage(ctx, *d, "turn", format, 1);
    ASSERT_FALSE(none.has_value());
    EXPECT_TRUE(none.error().SameAs(render::ErrUnavailable)) << none.error().Text();
  }
  auto broken = std::make_shared<recordingRenderer>();
  broken->available = false;
  engine.SetRenderer(broken);
  auto r = engine.ExportImage(ctx, *d, "turn", "webp", 2);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().SameAs(render::ErrUnavailable));
  // Availability is checked before any capture is tried, so the renderer is never asked.
  EXPECT_EQ(broken->calls, 0);
}

TEST_F(ExportEntry, RasterCapturesGetTheLayerPageScaleAndBackground) {
  auto d = open(exportLayers);
  auto rr = std::make_shared<recordingRenderer>();
  engine.SetRenderer(rr);
  struct row {
    std::string format;
    double scale, wantScale;
    std::string background;
  };
  // At half size the big layer is 4000 × 2500 = 10,000,000 pixels, under the limit. PNG and WebP
  // keep a transparent background, while JPEG, which has no alpha channel, and PDF get white. The
  // pdf row must stay last, because the checks after the loop read the page of the final capture,
  // which has to be the turned square.
  for (const row& c : std::vector<row>{{"png", 0.5, 0.5, "transparent"},
                                       {"webp", 0.5, 0.5, "transparent"},
                                       {"jpeg", 0.25, 0.25, "#FFFFFF"},
                                       {"pdf", 3, 1, "#FFFFFF"}}) {
    // The 8000 × 5000 layer fits at half size, and PDF is always drawn at 1×.
    auto r = engine.ExportImage(ctx, *d, c.format == "pdf" ? "turn" : "big", c.format, c.scale);
    ASSERT_TRUE(r.has_value()) << c.format << ": " << r.error().Text();
    EXPECT_EQ(r->data, "captured-" + c.format);
    EXPECT_EQ(r->contentType, ImageTypes().at(c.format));
    EXPECT_EQ(rr->scale, c.wantScale) << c.format;
    // The renderer is handed the same limit that the refusal messages quote.
    EXPECT_EQ(rr->page.MaxPixels, 33554432);
    EXPECT_EQ(rr->page.BaseDir, fsx::Dir(d->Path()));
    EXPECT_THAT(rr->page.HTML, HasSubstr("id=\"vantle-root\""));
    // The preview marks elements with data-pid, but a page made for capture must not contain those
    // marks.
    EXPECT_THAT(rr->page.HTML, ::testing::Not(HasSubstr("data-pid")));
    EXPECT_THAT(rr->page.HTML, HasSubstr("html,body{margin:0;background:" + c.background + "}"));
  }
  // The turned square's page is its unturned box, and the square is moved so that its turned
  // box starts at the page's origin.
  EXPECT_EQ(rr->page.Width, 100);
  EXPECT_EQ(rr->page.Height, 100);
  // A 100 px square turned by 45° spans 100 × √2 = 141.42, which sticks out by (141.42 - 100) / 2
  // = 20.71 on each side. That is the offset used here.
  EXPECT_THAT(rr->page.HTML,
              HasSubstr("<style>#vantle-root{position:relative;left:20.71px;top:20.71px}</style>"));
}

TEST_F(ExportEntry, CaptureFailuresAreNamedAfterTheLayer) {
  auto d = open(exportLayers);
  auto rr = std::make_shared<recordingRenderer>();
  engine.SetRenderer(rr);
  // Wraps ErrTooLarge and also prints it at the front, in the form a renderer would report. The
  // export must put the layer's id before this text and its advice after it.
  rr->fails = base::Errorw(render::ErrTooLarge, "{}: it would be 9000 × 9000 px at 1x, over the 33554432-pixel limit", render::ErrTooLarge);
  auto big = engine.ExportImage(ctx, *d, "turn", "png", 1);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().Text(),
            "invalid export: turn capture too large: it would be 9000 × 9000 px at 1x, over the "
            "33554432-pixel limit; export it smaller");
  EXPECT_TRUE(base::Is(big.error(), ErrBadExport));
  // A capture that is too large becomes a bad export, and its original kind is no longer found in
  // the chain. Callers therefore handle it like the size refusal made before capturing.
  EXPECT_FALSE(base::Is(big.error(), render::ErrTooLarge));

  const base::Error boom("browser crashed");
  // The engine shares this renderer, so changing the field is enough for the next export to fail
  // differently.
  rr->fails = boom;
  auto other = engine.ExportImage(ctx, *d, "turn", "png", 1);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().Text(), "capture turn: browser crashed");
  // Any failure not about size keeps its own kind and only gains the "capture turn: " prefix.
  EXPECT_TRUE(base::Is(other.error(), boom));
}

TEST_F(ExportEntry, SvgNeedsNoRendererAndTurnsTheBox) {
  auto d = open(exportLayers);
  // No renderer is set, and the scale of 3 leaves the size unchanged: the expected width is still
  // 141.42.
  auto r = engine.ExportImage(ctx, *d, "turn", "svg", 3);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->contentType, "image/svg+xml");
  EXPECT_THAT(r->data, StartsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"141.42\" "
                                  "height=\"141.42\" viewBox=\"0 0 141.42 141.42\""));
  // The square sits centred in the turned box and turns about its own centre.
  EXPECT_THAT(r->data, HasSubstr("<g transform=\"rotate(45 70.71 70.71)\">\n"
                                 "    <rect x=\"20.71\" y=\"20.71\" width=\"100\" height=\"100\" "
                                 "fill=\"#123456\"/>\n  </g>\n"));
  // Substring checks would pass on broken markup, so the result must also load as XML.
  pugi::xml_document xml;
  EXPECT_TRUE(xml.load_string(r->data.c_str())) << r->data;
  EXPECT_TRUE(r->warnings.empty());
}

TEST_F(ExportEntry, SvgKeepsDeletedAssetsWithAWarningEach) {
  // Neither asset file is ever written, so both reads fail while the export itself must succeed.
  auto d = open(R"([{"id": "f", "type": "frame", "layout": "none", "width": 20, "height": 20, "children": [
    {"id": "a", "type": "rectangle", "width": 10, "height": 10, "fill": {"type": "image", "url": "./assets/x.png"}},
    {"id": "b", "type": "rectangle", "width": 10, "height": 10, "fill": {"type": "image", "url": "./assets/y.png"}}]}])");
  auto r = engine.ExportImage(ctx, *d, "f", "svg", 1);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_THAT(r->data, HasSubstr("href=\"./assets/x.png\""));
  ASSERT_EQ(r->warnings.size(), 2u);
  // Checking the second entry shows that each missing image gets its own warning, in layer order,
  // and that the first failure does not stop the rest.
  EXPECT_THAT(r->warnings[1], StartsWith("image ./assets/y.png was not embedded: "));
}

}  // namespace
}  // namespace vantle::execute
