#include "execute/lint/overlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <fmt/format.h>

#include "base/gofmt.h"

#include "json/parse.h"
#include "layout/layout.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

schema::Document Doc(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return schema::Document(v.value_or(json::Value::Object()));
}

std::vector<std::vector<std::string>> ids(const std::vector<std::vector<json::Value>>& groups) {
  std::vector<std::vector<std::string>> out;
  for (const auto& g : groups) {
    out.emplace_back();
    for (const auto& n : g) out.back().push_back(schema::NodeID(n));
  }
  return out;
}

TEST(CanvasGroups, PagesThenLooseLayers) {
  schema::Document paged = Doc(R"({"children":[
    {"id":"p1","type":"page","children":[{"id":"a","type":"frame"},{"id":"n","type":"note"},
      {"id":"off","type":"frame","enabled":false},{"id":"hid","type":"text","visible":false}]},
    {"id":"stray","type":"rectangle"},
    {"id":"p2","type":"page"},
    {"id":"s","type":"script"}]})");
  EXPECT_EQ(ids(canvasGroups(paged)),
            (std::vector<std::vector<std::string>>{{"a", "hid"}, {}, {"stray"}}));

  schema::Document flat = Doc(R"({"children":[{"id":"a","type":"frame"},{"id":"c","type":"connection"},
    {"id":"b","type":"group","enabled":true}]})");
  EXPECT_EQ(ids(canvasGroups(flat)), (std::vector<std::vector<std::string>>{{"a", "b"}}));
  EXPECT_EQ(ids(canvasGroups(Doc("{}"))), (std::vector<std::vector<std::string>>{{}}));
}

TEST(TouchedWithin, DeepIdsAndInstancePaths) {
  schema::Document d = Doc(R"({"children":[{"id":"A","type":"frame","children":[
    {"id":"g","type":"group","children":[{"id":"t","type":"text"}]},{"id":"inst","type":"ref"}]}]})");
  json::Value screen = d.Find("A").node;
  struct Case {
    std::vector<std::string> touched;
    bool want;
  };
  const Case cases[] = {
      {{}, false},         {{"A"}, true},          {{"t"}, true},
      {{"inst/x/y"}, true}, {{"zz", "g"}, true},   {{"x/t"}, false},
      {{"document"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(touchedWithin(c.touched, screen), c.want) << ::testing::PrintToString(c.touched);
  }
}

TEST(Overlaps, StrictOnBothAxes) {
  using layout::Box;
  EXPECT_TRUE(overlaps(Box{0, 0, 10, 10}, Box{5, 5, 10, 10}));
  EXPECT_FALSE(overlaps(Box{0, 0, 10, 10}, Box{10, 0, 10, 10}));  // shared edge
  EXPECT_FALSE(overlaps(Box{0, 0, 10, 10}, Box{0, 10, 10, 10}));
  EXPECT_FALSE(overlaps(Box{0, 0, 0, 10}, Box{0, 0, 10, 10}));   // no width
  EXPECT_FALSE(overlaps(Box{0, 0, 10, 10}, Box{2, 2, 5, 0}));    // no height
  EXPECT_TRUE(overlaps(Box{2, 2, 1, 1}, Box{0, 0, 10, 10}));     // inside
}

TEST(LayerLabel, NameElseTypeAndID) {
  EXPECT_EQ(layerLabel(*json::Parse(R"({"id":"a1","type":"frame","name":"Home"})")), "Home");
  EXPECT_EQ(layerLabel(*json::Parse(R"({"id":"a1","type":"frame","name":""})")), "frame a1");
  EXPECT_EQ(layerLabel(*json::Parse(R"({"id":"a1","name":5})")), " a1");
}

std::vector<std::string> runWarn(const schema::Document& d, std::vector<std::string> touched,
                                 int* layouts = nullptr) {
  std::vector<std::string> out;
  warnOverlaps(
      d, touched,
      [&] {
        if (layouts) ++*layouts;
        return layout::ComputeWith(d);
      },
      [&](std::string w) { out.push_back(std::move(w)); });
  return out;
}

constexpr const char* kSuffix =
    " on the canvas; move it clear with FindEmptySpace({width, height, nodeId}) or Update its x/y";

TEST(WarnOverlaps, Cases) {
  schema::Document d = Doc(R"({"children":[
    {"id":"p1","type":"page","children":[
      {"id":"A","type":"frame","name":"A","layout":"none","x":0,"y":0,"width":100,"height":100,
       "children":[{"id":"t","type":"rectangle","x":1,"y":1,"width":5,"height":5}]},
      {"id":"B","type":"frame","name":"B","layout":"none","x":50,"y":50,"width":100,"height":100},
      {"id":"C","type":"frame","layout":"none","x":90,"y":0,"width":20,"height":20},
      {"id":"E","type":"frame","name":"Edge","layout":"none","x":100,"y":0,"width":50,"height":10},
      {"id":"N","type":"note","name":"N","x":0,"y":0,"width":300,"height":300},
      {"id":"H","type":"frame","name":"Hidden","layout":"none","visible":false,"x":10,"y":10,"width":5,"height":5},
      {"id":"D","type":"frame","name":"Off","layout":"none","enabled":false,"x":10,"y":10,"width":5,"height":5}]},
    {"id":"p2","type":"page","children":[
      {"id":"Z","type":"frame","name":"Twin","layout":"none","x":0,"y":0,"width":100,"height":100}]}]})");

  int layouts = 0;
  EXPECT_TRUE(runWarn(d, {}, &layouts).empty());
  EXPECT_EQ(layouts, 0);  // nothing touched: nothing laid out

  // A change deep inside A tests A itself; the note and the disabled layer are never named.
  // (The layout gives hidden layers no box, so they do not show up here; see below.)
  auto w = runWarn(d, {"t"}, &layouts);
  EXPECT_EQ(layouts, 1);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], std::string(R"("A" overlaps "B", "frame C")") + kSuffix);

  // Two touched layers that overlap give one warning each; the unnamed one is labelled.
  w = runWarn(d, {"B", "C"});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], std::string(R"("B" overlaps "A")") + kSuffix);
  EXPECT_EQ(w[1], std::string(R"("frame C" overlaps "A", "Edge")") + kSuffix);

  // Sharing an edge exactly is not an overlap; the twin on another page is never compared.
  EXPECT_TRUE(runWarn(d, {"Z"}).empty());
  EXPECT_TRUE(runWarn(d, {"N"}).empty());  // a touched note is never tested

  // Visibility plays no part: a hidden layer with a box is compared like any other.
  std::vector<std::string> out;
  warnOverlaps(
      d, {"H"},
      [] {
        return layout::Boxes{{"H", {10, 10, 5, 5}}, {"A", {0, 0, 100, 100}}, {"D", {10, 10, 5, 5}}};
      },
      [&](std::string s) { out.push_back(std::move(s)); });
  EXPECT_EQ(out, std::vector<std::string>{std::string(R"("Hidden" overlaps "A")") + kSuffix});
}

// Random boxes of every kind the layout can give: small and large, far apart and piled up,
// empty, negative, and with numbers that are not finite.
std::vector<layout::Box> randomBoxes(std::mt19937& rng, size_t n) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<layout::Box> out;
  for (size_t i = 0; i < n; i++) {
    const double roll = unit(rng);
    layout::Box b{unit(rng) * 2000 - 500, unit(rng) * 2000 - 500, 1 + unit(rng) * 80,
                  1 + unit(rng) * 80};
    if (roll < 0.05) {
      b.W = unit(rng) * 3000;  // spans many cells
      b.H = unit(rng) * 3000;
    } else if (roll < 0.08) {
      b.W = 0;
    } else if (roll < 0.10) {
      b.H = -5;
    } else if (roll < 0.11) {
      b.X = nan;
    } else if (roll < 0.12) {
      b.W = inf;
    } else if (roll < 0.13) {
      b.X = -inf;
      b.W = inf;
    } else if (roll < 0.14) {
      b.Y = 1e300;
    } else if (roll < 0.20 && !out.empty()) {
      b = out[static_cast<size_t>(unit(rng) * double(out.size()))];  // exactly on another
    } else if (roll < 0.25) {
      b.X = std::round(b.X / 50) * 50;  // shares edges with its neighbours
      b.Y = std::round(b.Y / 50) * 50;
      b.W = b.H = 50;
    }
    out.push_back(b);
  }
  return out;
}

TEST(BoxIndex, FindsWhatTestingEveryBoxFinds) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    const std::vector<layout::Box> boxes = randomBoxes(rng, 1500);
    const boxIndex index(boxes);
    std::vector<layout::Box> queries = boxes;
    for (const layout::Box& q : randomBoxes(rng, 300)) queries.push_back(q);
    size_t found = 0;
    for (const layout::Box& q : queries) {
      std::vector<size_t> want;
      for (size_t i = 0; i < boxes.size(); i++) {
        if (overlaps(q, boxes[i])) want.push_back(i);
      }
      found += want.size();
      ASSERT_EQ(index.overlapping(q), want)
          << "seed " << seed << " query " << q.X << "," << q.Y << " " << q.W << "x" << q.H;
    }
    EXPECT_GT(found, queries.size());  // the set does overlap
  }
  EXPECT_TRUE(boxIndex({}).overlapping(layout::Box{0, 0, 10, 10}).empty());
}

// The overlap warnings as comparing every touched layer with every other layer of its group
// gives them.
std::vector<std::string> pairwiseWarnings(const schema::Document& d,
                                          const std::vector<std::string>& touched,
                                          const layout::Boxes& boxes) {
  auto boxOf = [&](const json::Value& node) {
    auto it = boxes.find(schema::NodeID(node));
    return it == boxes.end() ? layout::Box{} : it->second;
  };
  std::vector<std::string> out;
  for (const std::vector<json::Value>& group : canvasGroups(d)) {
    for (const json::Value& a : group) {
      if (!touchedWithin(touched, a)) continue;
      std::vector<std::string> hits;
      for (const json::Value& b : group) {
        if (schema::NodeID(b) == schema::NodeID(a)) continue;
        if (overlaps(boxOf(a), boxOf(b))) hits.push_back(base::Quote(layerLabel(b)));
      }
      if (hits.empty()) continue;
      out.push_back(fmt::format("{} overlaps {}{}", base::Quote(layerLabel(a)),
                                fmt::join(hits, ", "), kSuffix));
    }
  }
  return out;
}

TEST(WarnOverlaps, SameAsComparingEveryPair) {
  for (unsigned seed : {7u, 8u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<layout::Box> placed = randomBoxes(rng, 900);
    // Three pages and loose layers; some layers share an id, some have no name, some are
    // overlays or disabled, some have a child.
    json::Value root = json::Value::Object();
    json::Value top = json::Value::Array();
    std::vector<json::Value> pages;
    for (int p = 0; p < 3; p++) {
      json::Value page = json::Value::Object({{"id", fmt::format("page{}", p)}, {"type", "page"}});
      page.Set("children", json::Value::Array());
      pages.push_back(page);
      top.Push(page);
    }
    layout::Boxes boxes;
    std::vector<std::string> touched;
    for (size_t i = 0; i < placed.size(); i++) {
      const double roll = unit(rng);
      const std::string id = roll < 0.05 && i > 0 ? fmt::format("L{}", i - 1) : fmt::format("L{}", i);
      json::Value layer = json::Value::Object({{"id", id}, {"type", roll > 0.97 ? "note" : "frame"}});
      if (unit(rng) < 0.8) layer.Set("name", fmt::format("Layer {}", i % 700));
      if (unit(rng) < 0.03) layer.Set("enabled", false);
      if (unit(rng) < 0.1) {
        json::Value kid = json::Value::Object({{"id", fmt::format("K{}", i)}, {"type", "text"}});
        layer.Set("children", json::Value::Array({kid}));
        if (unit(rng) < 0.5) touched.push_back(fmt::format("K{}", i));
      }
      boxes.insert_or_assign(id, placed[i]);
      const size_t where = static_cast<size_t>(unit(rng) * 4);
      if (where < 3) {
        json::Value kids = pages[where].Get("children");
        kids.Push(layer);
      } else {
        top.Push(layer);
      }
      if (unit(rng) < 0.3) touched.push_back(id);
    }
    touched.push_back("inst/" + touched.front());  // an instance path counts as its instance
    root.Set("children", top);
    const schema::Document d(root);

    std::vector<std::string> got;
    warnOverlaps(d, touched, [&] { return boxes; },
                 [&](std::string w) { got.push_back(std::move(w)); });
    const std::vector<std::string> want = pairwiseWarnings(d, touched, boxes);
    EXPECT_GT(want.size(), 50u) << "seed " << seed;
    EXPECT_EQ(got, want) << "seed " << seed;
  }
}

// A run lays out only the top-level layers it compares when that gives them the same boxes;
// the warnings always match those from laying out the whole tree.
TEST(WarnOverlaps, RunWarningsMatchTheWholeLayout) {
  // Page p1: A (touched) and B overlap. More layers of p1, the entries after it and the
  // variables vary per case.
  constexpr std::string_view kept =
      R"({"id":"p1","type":"page","children":[
        {"id":"A","type":"frame","name":"A","layout":"none","x":0,"y":0,"width":100,"height":100},
        {"id":"B","type":"frame","name":"B","layout":"none","x":50,"y":50,"width":100,"height":100}
        REST]})";
  struct Case {
    std::string name;
    std::string rest;   // more layers of p1
    std::string other;  // more top-level entries after p1
    std::vector<std::string> want;  // the warnings, each without the advice after the names
    std::vector<std::string> touched = {"A"};
    std::string variables = "{}";
  };
  const Case cases[] = {
      {"other page apart", "",
       R"(,{"id":"p2","type":"page","children":[{"id":"Z","type":"frame","layout":"none","x":0,"y":0,"width":100,"height":100}]})",
       {R"("A" overlaps "B")"}},
      // The later page's node with B's id has the box the whole layout keeps: B moves clear.
      {"id shared with a later page", "",
       R"(,{"id":"p2","type":"page","children":[{"id":"F","type":"frame","layout":"none","x":0,"y":0,"width":10,"height":10,
          "children":[{"id":"B","type":"rectangle","x":500,"y":500,"width":5,"height":5}]}]})",
       {}},
      // The same inside a later layer of the same page: A takes the box of C's rectangle, and C
      // holds a touched id too.
      {"id shared with a later layer's child",
       R"(,{"id":"C","type":"frame","name":"C","layout":"none","x":300,"y":300,"width":50,"height":50,
          "children":[{"id":"A","type":"rectangle","x":0,"y":0,"width":5,"height":5}]})",
       "", {R"("A" overlaps "C")", R"("C" overlaps "A")"}},
      // A node of another page whose "$" id resolves to B's.
      {"id from a variable", "",
       R"(,{"id":"p2","type":"page","children":[{"id":"$alias","type":"frame","layout":"none","x":500,"y":500,"width":10,"height":10}]})",
       {}, {"A"}, R"({"alias":{"type":"string","value":"B"}})"},
      // The instance on p1 takes its size from a component on another page: without it, it
      // would overlap nothing.
      {"instance of a component elsewhere",
       R"(,{"id":"I","type":"ref","ref":"K","x":90,"y":0})",
       R"(,{"id":"p2","type":"page","children":[{"id":"K","type":"frame","reusable":true,"layout":"none","x":0,"y":0,"width":40,"height":40}]})",
       {R"("A" overlaps "B", "ref I")", R"("ref I" overlaps "A")"}, {"A", "I"}},
      {"loose layer beside the pages", "",
       R"(,{"id":"L","type":"frame","name":"L","layout":"none","x":0,"y":0,"width":100,"height":100})",
       {R"("A" overlaps "B")"}},
      {"touched loose layer", "",
       R"(,{"id":"L","type":"frame","name":"L","layout":"none","x":0,"y":0,"width":100,"height":100},
          {"id":"M","type":"frame","name":"M","layout":"none","x":99,"y":99,"width":5,"height":5})",
       {R"("L" overlaps "M")"}, {"L"}},
      // Layers sized by what they hold, or by variables, reach into A only once measured.
      {"hug frame",
       R"(,{"id":"H","type":"frame","name":"H","layout":"none","x":90,"y":0,
          "children":[{"id":"h1","type":"rectangle","x":0,"y":0,"width":20,"height":20}]})",
       "", {R"("A" overlaps "B", "H")"}},
      {"auto layout",
       R"(,{"id":"V","type":"frame","name":"V","layout":"vertical","x":95,"y":-30,"padding":2,"gap":4,
          "children":[{"id":"v1","type":"rectangle","width":10,"height":10},
                      {"id":"v2","type":"frame","width":"fill","height":30}]})",
       "", {R"("A" overlaps "B", "V")"}},
      {"sizes from variables",
       R"(,{"id":"W","type":"frame","name":"W","layout":"none","x":90,"y":"$y","width":"$w","height":"$w"})",
       "", {R"("A" overlaps "B", "W")"}, {"A"},
       R"({"w":{"type":"number","value":30},"y":{"type":"number","value":5}})"},
      {"text", R"(,{"id":"T","type":"text","name":"T","content":"Hello there","fontSize":16,"x":95,"y":10})",
       "", {R"("A" overlaps "B", "T")"}},
      {"hidden layer",
       R"(,{"id":"X","type":"frame","name":"X","layout":"none","visible":false,"x":10,"y":10,"width":5,"height":5})",
       "", {R"("A" overlaps "B")"}},
  };
  for (const Case& c : cases) {
    std::string page(kept);
    page.replace(page.find("REST"), 4, c.rest);
    schema::Document d =
        Doc(R"({"variables":)" + c.variables + R"(,"children":[)" + page + c.other + "]}");
    std::vector<std::string> whole = runWarn(d, c.touched);
    std::vector<std::string> warnings;
    const std::set<std::string, std::less<>> warned;
    warnOverlaps(lintView{d, c.touched, warnings, warned});
    EXPECT_EQ(warnings, whole) << c.name;
    std::vector<std::string> want;
    for (const std::string& w : c.want) want.push_back(w + kSuffix);
    EXPECT_EQ(whole, want) << c.name;
  }
}

// A group is laid out alone only while no other node can be laid out under one of its layers'
// ids: a page, an overlay or a nested node with the same id, or any "$" id or id-less instance.
TEST(TouchedLayers, AloneOnlyWithoutClashes) {
  struct Case {
    std::string name;
    std::string tree;
    std::vector<bool> alone;
  };
  const Case cases[] = {
      {"plain", R"({"children":[{"id":"p","type":"page","children":[{"id":"A","type":"frame"}]},
                                {"id":"q","type":"page","children":[{"id":"B","type":"frame"}]}]})",
       {true, true, true}},
      {"page with a layer's id", R"({"children":[{"id":"L","type":"page"},{"id":"L","type":"frame"}]})",
       {true, false}},
      {"nested node with a layer's id",
       R"({"children":[{"id":"p","type":"page","children":[{"id":"A","type":"frame"},
           {"id":"C","type":"frame","children":[{"id":"A","type":"text"}]}]}]})",
       {false, true}},
      {"overlay with a layer's id",
       R"({"children":[{"id":"A","type":"frame"},{"id":"A","type":"note"}]})", {false}},
      {"two layers with one id", R"({"children":[{"id":"A","type":"frame"},{"id":"A","type":"frame"}]})",
       {false}},
      {"variable id anywhere",
       R"({"children":[{"id":"p","type":"page","children":[{"id":"A","type":"frame"}]},
                       {"id":"q","type":"page","children":[{"id":"B","type":"frame","children":[{"id":"$v"}]}]}]})",
       {false, false, false}},
      {"instance without id", R"({"children":[{"id":"A","type":"frame","children":[{"type":"ref"}]}]})",
       {false}},
  };
  for (const Case& c : cases) {
    const schema::Document d = Doc(c.tree);
    EXPECT_EQ(touchedLayers(d, {"A"}).alone, c.alone) << c.name;
    EXPECT_EQ(touchedLayers(d, {}).alone, std::vector<bool>(c.alone.size(), false)) << c.name;
  }
}

}  // namespace
}  // namespace vantle::execute
