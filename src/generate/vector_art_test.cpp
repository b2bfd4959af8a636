// The shared steps of vector art: options on a parsed drawing, the flat-art prompt, sketch
// paints and the live sketches of a drawing that streams in, read from the document's bus.
#include "generate/vector_art.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "generate/generate_testing.h"
#include "json/parse.h"

namespace vantle::generate {
namespace {

using testing::Fixture;

// On a parse failure the test is marked failed but goes on with an empty Result, so the caller's
// own size check is what stops it.
svgx::Result Parse(std::string_view markup) {
  auto res = svgx::ParseDetailed(markup);
  EXPECT_TRUE(res.has_value()) << markup;
  return res.value_or(svgx::Result{});
}

TEST(ApplyTest, DropsTheBackgroundOnlyWhenAskedAndSnapsToThePalette) {
  const std::string_view art =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
      R"(<rect width="10" height="10" fill="#fefefe"/><circle cx="5" cy="5" r="2" fill="#ee1010"/></svg>)";
  // Default options neither drop nor snap, so the near-white rect stays as node 0 and the circle
  // keeps its exact colour as node 1.
  svgx::Result kept = Parse(art);
  EXPECT_EQ(apply(execute::SVGOptions{}, kept), 0);
  ASSERT_EQ(kept.Nodes.size(), 2u);
  EXPECT_EQ(kept.Nodes[1].Fill.AsString(), "#ee1010");

  svgx::Result dropped = Parse(art);
  // The rect covers the whole 10 by 10 canvas and is the one shape dropped, which moves the circle
  // to index 0.
  EXPECT_EQ(apply(execute::SVGOptions{{"#00f", "#c00"}, true}, dropped), 1);
  ASSERT_EQ(dropped.Nodes.size(), 1u);
  // Only a change of colour is checked here, not the text that snapping writes.
  EXPECT_NE(dropped.Nodes[0].Fill.AsString(), "#ee1010");
  EXPECT_EQ(sketchPaint(dropped.Nodes[0].Fill), dropped.Nodes[0].Fill.AsString());
}

TEST(FlatArtTest, PromptWithAndWithoutPalette) {
  // Both prompts share this ending. It starts with the full stop that closes the colour sentence,
  // so neither expected text adds one.
  const std::string tail =
      ". Draw every object as a few big parts with bold, even, crisp edges, like a flat icon set, "
      "and fill each part with one flat color, without gradients, texture or soft shadows. One "
      "plain solid background color: the one named above, or white. Subject centered with a "
      "margin.";
  EXPECT_EQ(flatArt("  a red fox...  ", {}),
            "Flat vector illustration, made to be traced into SVG: a red fox. Use 3-6 solid colors" + tail);
  // The stop after "fox" is inside the subject and must survive, and the palette entries keep
  // their order and spelling.
  EXPECT_EQ(flatArt("a fox. in snow", {"#0F4C5C", "#fff"}),
            "Flat vector illustration, made to be traced into SVG: a fox. in snow. Use solid colors "
            "from this palette only: #0F4C5C, #fff" +
                tail);
}

TEST(SketchPaintTest, OneColourPerPaint) {
  // The last three paints reach "none" by different ways: an empty colour list, no list at all,
  // and a value that is neither text nor object.
  const struct {
    const char* paint;
    const char* want;
  } cases[] = {
      {R"("#123456")", "#123456"},
      {R"("none")", "none"},
      {R"({"type":"linear","colors":[{"color":"#abc","position":0},{"color":"#def","position":1}]})", "#abc"},
      {R"({"type":"linear","colors":[]})", "none"},
      {R"({"type":"radial"})", "none"},
      {"null", "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sketchPaint(json::Parse(c.paint).value()), c.want) << c.paint;
  }
}

// The sketcher fed by hand, its events read from the document's bus.
struct SketcherTest : Fixture {
  std::shared_ptr<doc::Document> d = Open(R"([{"id":"f","type":"frame","width":10,"height":10}])");
  // Declared after d, which it is made from, and in place before a test feeds any text, so no
  // sketch is missed.
  doc::Subscription sub = d->Subscribe();
  doc::Pending rec{.ID = "p1", .Kind = "svg", .NodeID = "f"};

  // The sketches queued so far, in order: a marker event closes the batch.
  std::vector<json::Value> Sketches() {
    // Events come out in the order they were queued, so everything before the marker belongs to
    // this batch, and an empty batch is known without waiting for a timeout.
    d->Notify(doc::Event{"test-end", json::Value()});
    std::vector<json::Value> out;
    for (;;) {
      // The time limit keeps a lost marker from hanging the test; the sketches read by then are
      // returned.
      auto e = sub.events->PopFor(std::chrono::seconds(10));
      if (!e || e->Type == "test-end") break;
      if (e->Type == "sketch") out.push_back(e->Data);
    }
    return out;
  }
};

TEST_F(SketcherTest, OneSketchPerCompletedTagThatChangesTheDrawing) {
  providers::OnText on = svgSketcher(*d, rec, execute::SVGOptions{});
  std::string text;
  // The callback gets the whole text each time, as it expects, while the test spells out only the
  // new piece.
  auto feed = [&](std::string_view delta) {
    text += delta;
    on(text);
    return Sketches();
  };
  EXPECT_TRUE(feed("Here is the art: ").empty());
  EXPECT_TRUE(feed(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)").empty());
  EXPECT_TRUE(feed(R"(<g id="a" opacity="0.5">)").empty()) << "no shape yet";
  // The piece stops inside an attribute name and holds no ">", so the callback returns before it
  // tries to close the markup.
  EXPECT_TRUE(feed(R"(<rect width="10" he)").empty()) << "no tag completed";

  // Completes the cut attribute to height="4" and ends the tag, which makes the rect the first
  // shape to show.
  auto first = feed(R"(ight="4" fill="#ff0000" fill-rule="evenodd"/>)");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Get("pendingId").AsString(), "p1");
  EXPECT_EQ(first[0].Get("nodeId").AsString(), "f");
  EXPECT_EQ(Text(first[0].Get("viewBox")), "[0,0,10,10]");
  ASSERT_EQ(first[0].Get("paths").Size(), 1u);
  // The rect arrives as path data, 10 wide and 4 high, and the 0.5 opacity of the group around it
  // is carried onto the shape.
  EXPECT_EQ(Text(first[0].Get("paths").At(0)),
            R"({"d":"M0,0 h10 v4 h-10 Z","fill":"#ff0000","fillRule":"evenodd","opacity":0.5})");

  // The raw string needs the x delimiter, because the )" after translate(1 0 would end a plain one
  // early.
  auto second = feed(R"x(<path d="M1 1L9 9" stroke="#00f" stroke-width="2" transform="translate(1 0)"/>)x");
  ASSERT_EQ(second.size(), 1u);
  ASSERT_EQ(second[0].Get("paths").Size(), 2u) << "every shape so far";
  const json::Value line = second[0].Get("paths").At(1);
  EXPECT_EQ(line.Get("stroke").AsString(), "#00f");
  EXPECT_EQ(line.Get("strokeWidth").AsNumber(), 2);
  EXPECT_EQ(line.Get("transform").AsString(), "translate(1 0)");

  // Closing tags leave the closed markup as it was.
  EXPECT_TRUE(feed("</g>").empty());
  // This piece does hold a ">", so it passes the tag check and is stopped by the unchanged length
  // of the closed markup.
  EXPECT_TRUE(feed("</svg> Enjoy!").empty());
}

TEST_F(SketcherTest, PaletteAndBackgroundApplyToSketches) {
  providers::OnText on = svgSketcher(*d, rec, execute::SVGOptions{{"#0000cc", "#cc0000"}, true});
  // The white rect parses as a shape but is dropped as background, which leaves no nodes and so no
  // sketch.
  std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#fff"/>)";
  on(text);
  EXPECT_TRUE(Sketches().empty()) << "only the background so far";
  text += R"(<circle cx="5" cy="5" r="2" fill="#ff2020"/>)";
  on(text);
  auto got = Sketches();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].Get("paths").Size(), 1u);
  // #ff2020 snaps to the red of the palette and not the blue. The match is on the start of the
  // text, in upper case although the palette was given in lower case.
  EXPECT_THAT(got[0].Get("paths").At(0).Get("fill").AsString(), ::testing::StartsWith("#CC0000"));
}

}  // namespace
}  // namespace vantle::generate
