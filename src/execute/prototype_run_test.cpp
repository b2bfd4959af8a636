// The prototype data of rendered screens as the preview answer carries it, and as a render of
// a real document hands it out.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "execute/edit_testing.h"
#include "execute/engine.h"
#include "execute/proto/proto_testing.h"
#include "execute/run_views.h"

namespace vantle::execute {
namespace {

using doc::testing::JSON;
using prototest::spot;
using prototest::spots;

// The prototype data of the node id of a tree, with the boxes handed in, as the preview
// answer carries it.
Rendered protoOf(const std::string& tree, std::string_view id, const layout::Boxes& boxes) {
  runtimeState st;
  st.tree = schema::Document(JSON(tree));
  schema::Found f = st.tree.Find(id);
  EXPECT_TRUE(f.ok) << id;
  Rendered r;
  prototype(st, r, f.node, boxes);
  return r;
}

// The three rectangles share a label because a missing and an empty name both fall back to the
// type, so one count runs through them. The two "Card" layers are parent and child, not siblings,
// and get no number. "x" has neither name nor type and still gets an entry, with an empty path.
TEST(Prototype, NamePathsNumberNamesakesAndKeepSlashesInNames) {
  const std::string tree = R"({"children":[{"id":"S","type":"frame","name":"Screen","children":[
    {"id":"h","type":"frame","name":"Header","children":[{"id":"nav","type":"frame","name":"Nav/Top"}]},
    {"id":"r1","type":"rectangle"},{"id":"r2","type":"rectangle","name":""},{"id":"r3","type":"rectangle"},
    {"id":"g","type":"group","name":"Card","children":[{"id":"deep","type":"text","name":"Card"}]},
    {"id":"x"},
    {"id":"nobox","type":"frame","name":"Ghost","children":[{"id":"seen","type":"text","name":"Label"}]}]}]})";
  layout::Boxes boxes;
  // "nobox" is left out on purpose: it must have no entry itself, yet its name must still appear
  // in the path of "seen".
  for (const char* id : {"S", "h", "nav", "r1", "r2", "r3", "g", "deep", "x", "seen"}) boxes[id] = {};
  Rendered got = protoOf(tree, "S", boxes);
  const namePathMap want = {
      {"h", "Header"},          {"nav", "Header/Nav\u2215Top"}, {"r1", "rectangle[1]"},
      {"r2", "rectangle[2]"},   {"r3", "rectangle[3]"},         {"g", "Card"},
      {"deep", "Card/Card"},    {"x", ""},                      {"seen", "Ghost/Label"},
  };
  EXPECT_EQ(got.names, want);
  // The answer keys them by id.
  json::Value names = got.ToJSON().Get("names");
  EXPECT_EQ(names.Get("nav").AsString(), "Header/Nav\u2215Top");
  EXPECT_EQ(names.Get("r2").AsString(), "rectangle[2]");
}

// The rendered node's own box earns no entry, since paths start below it, and an empty map leaves
// "names" out of the answer altogether. The last check has a layer with a label but no box.
TEST(Prototype, NoNamesWithoutALayerThatHasABox) {
  Rendered alone = protoOf(R"({"children":[{"id":"S","type":"frame","name":"Lonely"}]})", "S",
                    {{"S", {0, 0, 10, 10}}});
  EXPECT_TRUE(alone.names.empty());
  EXPECT_FALSE(alone.ToJSON().Has("names"));
  EXPECT_FALSE(namePaths(JSON(R"({"id":"S","children":[{"id":"k","type":"text"}]})"), {}).has_value());
}

// Opens documents and renders them through the engine, so the boxes come from a real layout and
// not from the test.
struct PrototypeRender : edittest::DocRun {
  PrototypeRender() : DocRun({}) {}
  base::Context ctx = base::Background();
};

// The same layers are rendered from three starting points. B shares A's page, so the link to it
// counts when A is rendered, but not from the canvas, which lies on no page; "back" names no
// destination and stays.
TEST_F(PrototypeRender, TheWholeCanvasKeepsOnlyBackAndClose) {
  auto d = open(R"([{"id":"P","type":"page","children":[
    {"id":"A","type":"frame","layout":"none","width":100,"height":100,"children":[
      {"id":"go","type":"rectangle","width":10,"height":10,
       "reactions":[{"trigger":"click","action":"navigate","destination":"B"}]},
      {"id":"bk","type":"rectangle","y":20,"width":10,"height":10,
       "reactions":[{"trigger":"click","action":"back"}]}]},
    {"id":"B","type":"frame","x":200,"width":100,"height":100}]}])");
  auto screen = engine.Render(ctx, *d, "A");
  ASSERT_TRUE(screen.has_value()) << screen.error().Text();
  EXPECT_EQ(spots(*screen), (std::vector<spot>{{"go", {0, 0, 10, 10}}, {"bk", {0, 20, 10, 10}}}));

  auto canvas = engine.Render(ctx, *d, "document");
  ASSERT_TRUE(canvas.has_value()) << canvas.error().Text();
  EXPECT_EQ(spots(*canvas), (std::vector<spot>{{"bk", {0, 20, 10, 10}}}));
  // The page P adds no level to the paths, and A and B, both unnamed, are numbered as siblings.
  EXPECT_EQ(canvas->names, (namePathMap{{"A", "frame[1]"}, {"B", "frame[2]"},
                                        {"go", "frame[1]/rectangle[1]"},
                                        {"bk", "frame[1]/rectangle[2]"}}));

  // Rendered by its own id the page gives neither hotspots nor names, though its layers gave both
  // on the canvas.
  auto page = engine.Render(ctx, *d, "P");
  ASSERT_TRUE(page.has_value()) << page.error().Text();
  EXPECT_TRUE(page->hotspots.empty());
  EXPECT_TRUE(page->names.empty());
}

// A layer inside an instance is known by its path, "I/k". Its x of 100 is the instance's 100 plus
// the knob's 0, and its name path starts below I, so it is just "Knob".
TEST_F(PrototypeRender, AnInstancePathGetsItsPrototypeData) {
  auto d = open(R"([
    {"id":"C","type":"frame","reusable":true,"layout":"none","width":50,"height":50,"children":[
      {"id":"k","type":"rectangle","name":"Knob","width":10,"height":10,
       "reactions":[{"trigger":"click","action":"close"}]}]},
    {"id":"I","type":"ref","ref":"C","x":100,"y":0}])");
  auto r = engine.Render(ctx, *d, "I");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(spots(*r), (std::vector<spot>{{"I/k", {100, 0, 10, 10}}}));
  EXPECT_EQ(r->names, (namePathMap{{"I/k", "Knob"}}));

  // Rendered alone, the layer is the top node and its own click still gives a hotspot; the box
  // keeps x 100 and is not moved to 0.
  auto inner = engine.Render(ctx, *d, "I/k");
  ASSERT_TRUE(inner.has_value()) << inner.error().Text();
  EXPECT_EQ(spots(*inner), (std::vector<spot>{{"I/k", {100, 0, 10, 10}}}));
}

}  // namespace
}  // namespace vantle::execute
