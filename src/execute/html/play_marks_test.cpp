/*
 * The marks and the style sheet of play mode are checked here without writing any markup.
 * scrollMarks reads only the writer's scrolls, root and boxes, so playWriter fills these three
 * from a JSON screen and a map of boxes written by hand, and the tests then ask for the marks of
 * single nodes. playStyle depends on root and rootID alone, so its test builds a bare writer for
 * each case.
 */
#include "execute/html/html_writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/proto/scroll.h"
#include "json/parse.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// Bad JSON fails the test with the text in the message, and a null value is returned so that the
// rest can run on.
json::Value parse(const char* text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// A play-mode writer that has just started on root, and records what scrolls the way the
// element writer does: a node before its children, the top node as top.
struct playWriter {
  // scrollMarks looks at neither of these two members; they make the writer resemble the one of a
  // real preview.
  htmlWriter w{.rootID = "vantle-root", .play = true};

  explicit playWriter(json::Value screen, layout::Boxes boxes) {
    w.boxes = std::move(boxes);
    w.root = screen;
    record(screen, true);
  }

  // Walks the whole tree depth first. Only the screen is passed as top, which makes scrollAxes
  // leave its own "overflow" out.
  void record(const json::Value& node, bool top) {
    // A node that does not scroll gets no entry at all, since scrollMarks takes any entry in the
    // map as a scrolling frame.
    if (scrollInfo s = scrollAxes(node, top); s.ok) {
      w.scrolls[schema::NodeID(node)] = {s.x, s.y};
    }
    // The local keeps the list of children alive while the loop walks it.
    const json::Value kids = schema::NodeChildren(node);
    for (const json::Value& k : kids.Items()) record(k, false);
  }
};

using marks = htmlWriter::marks;

TEST(ScrollMarks, ScrollingFrames) {
  // The screen's own "overflow" is ignored: the screen scrolls as a whole page.
  const json::Value screen = parse(R"({"id":"s","type":"frame","overflow":"scroll","children":[
      {"id":"both","type":"frame","overflow":"scroll"},
      {"id":"x","type":"frame","overflow":"scroll-x"},
      {"id":"y","type":"frame","overflow":"scroll-y"},
      {"id":"g","type":"group","overflow":"scroll"},
      {"id":"r","type":"rectangle","overflow":"scroll-y"},
      {"id":"bad","type":"frame","overflow":"sideways"},
      {"id":"f","type":"frame","overflow":"scroll-y","scrollPosition":"fixed"},
      {"id":"outer","type":"frame","children":[
        {"id":"inner","type":"frame","overflow":"scroll-x"}]}]})");
  // "f" sits near the bottom of the screen and would be a valid fixed layer, so its data-scroll
  // mark below shows that scrolling is looked up first.
  playWriter p(screen, {{"s", {0, 0, 390, 800}}, {"f", {0, 700, 390, 40}}});
  // The screen has no entry in scrolls and its parent is null, so both ways to a mark are closed.
  EXPECT_EQ(p.w.scrollMarks(screen, json::Value()), marks{});

  struct Case {
    const char* id;
    const char* attrs;
  };
  // A group and a rectangle never scroll, whatever their "overflow" says, and an unknown value
  // such as "sideways" counts as no scrolling.
  const Case cases[] = {
      {"both", " data-scroll=\"both\""},
      {"x", " data-scroll=\"x\""},
      {"y", " data-scroll=\"y\""},
      {"g", ""},
      {"r", ""},
      {"bad", ""},
      {"f", " data-scroll=\"y\""},  // scrolling wins over fixed
  };
  const json::Value kids = schema::NodeChildren(screen);
  for (const Case& c : cases) {
    json::Value node;
    for (const json::Value& k : kids.Items()) {
      if (schema::NodeID(k) == c.id) node = k;
    }
    marks got = p.w.scrollMarks(node, screen);
    EXPECT_EQ(got.attrs, c.attrs) << c.id;
    // Scrolling needs no values of its own, as the sheet's attribute rules say everything; only
    // fixed layers bring declarations.
    EXPECT_TRUE(got.decls.empty()) << c.id;
  }
  // Scrolling frames are marked at any depth, unlike fixed layers.
  const json::Value outer = kids.At(7);
  // The parent here is "outer" and not the screen, which does not matter because the lookup by
  // node id comes before any look at the parent.
  EXPECT_EQ(p.w.scrollMarks(schema::NodeChildren(outer).At(0), outer).attrs,
            " data-scroll=\"x\"");
}

TEST(ScrollMarks, FixedLayers) {
  struct Case {
    const char* name;
    const char* screen;  // the screen's members besides id, type and children
    const char* layer;   // the fixed layer's members besides id
    layout::Box screenBox;
    layout::Box layerBox;
    marks want;
  };
  const layout::Box phone{0, 0, 390, 800};
  // Leaves 800 - 700 - 40 = 60 px below the layer, the --fixed-bottom that most rows expect.
  const layout::Box nearBottom{0, 700, 390, 40};
  // Without a top or bottom constraint the layer's centre decides: 380 + 20 = 400 is exactly half
  // of 800 and still counts as top, while 380.5 + 20 = 400.5 is bottom, 379.5 px from the edge.
  // Distances are taken within the screen's box, so a layer at y 1010.25 in a screen at y 1000
  // gets 10.25px. The position is sticky only in a row or column and only for a layer that is not
  // absolute.
  const Case cases[] = {
      {"bottom sticky in a column", R"("layout":"vertical")", R"("scrollPosition":"fixed")",
       phone, nearBottom,
       {" data-fixed=\"bottom\"", {{"--fixed-pos", "sticky"}, {"--fixed-bottom", "60px"}}}},
      {"a frame without layout is a row", "", R"("scrollPosition":"fixed")", phone, nearBottom,
       {" data-fixed=\"bottom\"", {{"--fixed-pos", "sticky"}, {"--fixed-bottom", "60px"}}}},
      {"absolute in a column", R"("layout":"vertical")",
       R"("scrollPosition":"fixed","layoutPosition":"absolute")", phone, nearBottom,
       {" data-fixed=\"bottom\"", {{"--fixed-pos", "fixed"}, {"--fixed-bottom", "60px"}}}},
      {"screen without auto layout", R"("layout":"none")", R"("scrollPosition":"fixed")", phone,
       nearBottom,
       {" data-fixed=\"bottom\"", {{"--fixed-pos", "fixed"}, {"--fixed-bottom", "60px"}}}},
      {"constrained to the top", R"("layout":"vertical")",
       R"("scrollPosition":"fixed","constraints":{"vertical":"top"})", phone, nearBottom,
       {" data-fixed=\"top\"", {{"--fixed-pos", "sticky"}, {"--fixed-top", "700px"}}}},
      {"constrained to the bottom from the top half", R"("layout":"none")",
       R"("scrollPosition":"fixed","constraints":{"vertical":"bottom"})", phone,
       {0, 20, 390, 50},
       {" data-fixed=\"bottom\"", {{"--fixed-pos", "fixed"}, {"--fixed-bottom", "730px"}}}},
      {"other constraints fall back to the position", R"("layout":"none")",
       R"("scrollPosition":"fixed","constraints":{"vertical":"center"})", phone, nearBottom,
       {" data-fixed=\"bottom\"", {{"--fixed-pos", "fixed"}, {"--fixed-bottom", "60px"}}}},
      {"centred on the middle is top", R"("layout":"none")", R"("scrollPosition":"fixed")",
       phone, {0, 380, 390, 40},
       {" data-fixed=\"top\"", {{"--fixed-pos", "fixed"}, {"--fixed-top", "380px"}}}},
      {"just below the middle is bottom", R"("layout":"none")", R"("scrollPosition":"fixed")",
       phone, {0, 380.5, 390, 40},
       {" data-fixed=\"bottom\"", {{"--fixed-pos", "fixed"}, {"--fixed-bottom", "379.5px"}}}},
      {"offsets count from the screen's box", R"("layout":"none")",
       R"("scrollPosition":"fixed")", {500, 1000, 390, 800}, {500, 1700, 390, 40},
       {" data-fixed=\"bottom\"", {{"--fixed-pos", "fixed"}, {"--fixed-bottom", "60px"}}}},
      {"top half of a moved screen", R"("layout":"none")", R"("scrollPosition":"fixed")",
       {500, 1000, 390, 800}, {500, 1010.25, 390, 40},
       {" data-fixed=\"top\"", {{"--fixed-pos", "fixed"}, {"--fixed-top", "10.25px"}}}},
      {"not fixed", R"("layout":"vertical")", R"("scrollPosition":"sticky")", phone, nearBottom,
       {}},
      {"no scrollPosition", R"("layout":"vertical")", "", phone, nearBottom, {}},
  };
  for (const Case& c : cases) {
    // A comma is added only for a fragment that has text, so the rows with an empty screen or
    // layer still give valid JSON.
    std::string text = std::string(R"({"id":"s","type":"frame",)") + c.screen +
                       (*c.screen ? "," : "") + R"("children":[{"id":"L","type":"rectangle")" +
                       (*c.layer ? "," : "") + c.layer + "}]}";
    const json::Value screen = parse(text.c_str());
    playWriter p(screen, {{"s", c.screenBox}, {"L", c.layerBox}});
    // The whole result is compared, so a row that wants {} allows neither an attribute nor a
    // declaration.
    EXPECT_EQ(p.w.scrollMarks(schema::NodeChildren(screen).At(0), screen), c.want) << c.name;
  }
}

TEST(ScrollMarks, FixedOnlyAsDirectChildOfAFrameScreen) {
  const json::Value screen = parse(R"({"id":"s","type":"frame","layout":"none","children":[
      {"id":"wrap","type":"frame","layout":"none","children":[
        {"id":"deep","type":"rectangle","scrollPosition":"fixed"}]},
      {"id":"top","type":"rectangle","scrollPosition":"fixed"}]})");
  // "deep" lies where a direct child would be pinned to the bottom, so its empty marks below come
  // from its parent and not from its position.
  const layout::Boxes boxes = {{"s", {0, 0, 390, 800}},
                               {"wrap", {0, 600, 390, 200}},
                               {"deep", {0, 700, 390, 40}},
                               {"top", {0, 10, 390, 40}}};
  playWriter p(screen, boxes);
  const json::Value wrap = schema::NodeChildren(screen).At(0);
  const json::Value deep = schema::NodeChildren(wrap).At(0);
  // The parent "wrap" is not the node in root, and scrollMarks stops there.
  EXPECT_EQ(p.w.scrollMarks(deep, wrap), marks{});
  // A fixed layer without a parent (written as a top node) has nothing to stay put in.
  EXPECT_EQ(p.w.scrollMarks(deep, json::Value()), marks{});

  const json::Value layer = schema::NodeChildren(screen).At(1);
  // Its centre at 10 + 20 = 30 is well above the middle at 400.
  EXPECT_EQ(p.w.scrollMarks(layer, screen).attrs, " data-fixed=\"top\"");

  // A box that is missing reads as all zeros.
  playWriter noBoxes(screen, {});
  // With both boxes at zero the centre and the middle are both 0; the tie goes to the top, and the
  // distance is 0 - 0.
  EXPECT_EQ(noBoxes.w.scrollMarks(layer, screen),
            (marks{" data-fixed=\"top\"", {{"--fixed-pos", "fixed"}, {"--fixed-top", "0px"}}}));

  // The same children under a top node that is not a frame are never fixed.
  const json::Value group = parse(R"({"id":"s","type":"group","children":[
      {"id":"top","type":"rectangle","scrollPosition":"fixed"}]})");
  // The boxes and the layer's members are the same as before, so only the type of the screen can
  // make the difference.
  playWriter g(group, boxes);
  EXPECT_EQ(g.w.scrollMarks(schema::NodeChildren(group).At(0), group), marks{});
}

// The play sheet rule by rule, as the preview's player expects it.
std::string expectedSheet() {
  // The order counts, because the joined text is compared with the sheet as one string.
  const std::pair<const char*, const char*> rules[] = {
      {"html.play", "overflow-x:hidden;overflow-y:auto"},
      {"html.play body", "overflow:visible"},
      {"html.play [data-scroll=x]", "overflow-x:auto!important;overflow-y:hidden!important"},
      {"html.play [data-scroll=y]", "overflow-x:hidden!important;overflow-y:auto!important"},
      {"html.play [data-scroll=both]", "overflow:auto!important"},
      {"html.play [data-fixed]", "position:var(--fixed-pos)!important;z-index:1"},
      {"html.play [data-fixed=top]", "top:var(--fixed-top)!important;bottom:auto!important"},
      {"html.play [data-fixed=bottom]",
       "top:auto!important;bottom:var(--fixed-bottom)!important"},
  };
  std::string out;
  for (const auto& [sel, decls] : rules) out += std::string(sel) + "{" + decls + "}";
  return out;
}

TEST(PlayStyle, SheetAndClipRule) {
  const std::string sheet = expectedSheet();
  // The same length is asserted at compile time beside the sheet itself, so an edit to the rules
  // has to change both numbers. A mismatch stops the test before the cases, which all build on
  // this text.
  ASSERT_EQ(sheet.size(), 524u);
  struct Case {
    const char* root;
    const char* rootID;
    std::string want;
  };
  // The clip rule needs a "clip" that is the boolean true and an id to select by: the string
  // "true", an empty rootID and a null root all leave the plain sheet.
  const Case cases[] = {
      {R"({"id":"s","type":"frame","clip":true})", "vantle-root",
       sheet + "html.play #vantle-root{overflow:clip!important}"},
      {R"({"id":"s","type":"frame","clip":true})", "screen-2",
       sheet + "html.play #screen-2{overflow:clip!important}"},
      {R"({"id":"s","type":"frame","clip":true})", "", sheet},
      {R"({"id":"s","type":"frame","clip":false})", "vantle-root", sheet},
      {R"({"id":"s","type":"frame","clip":"true"})", "vantle-root", sheet},
      {R"({"id":"s","type":"frame"})", "vantle-root", sheet},
      {"null", "vantle-root", sheet},
  };
  for (const Case& c : cases) {
    // The root is set directly, since playStyle needs no node to have been written.
    htmlWriter w{.rootID = c.rootID, .play = true, .root = parse(c.root)};
    EXPECT_EQ(w.playStyle(), c.want) << c.root << " id " << c.rootID;
  }
}

}  // namespace
}  // namespace vantle::execute
