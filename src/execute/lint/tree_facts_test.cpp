/*
 * Checks on random trees that the shared walk yields the same page problems, link sites and canvas
 * layers as the functions that work out each of them alone. A seeded generator builds a document
 * and then a list of touched ids from the same small id pool, so ids collide and touched ids can
 * hit real nodes. Each round gathers the facts once, calls the separate functions on the same tree
 * and compares the two results. Totals kept over the rounds show at the end that the trees held
 * enough to compare.
 */
#include "execute/lint/tree_facts.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "json/write.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// Random trees with everything the three walks tell apart: pages at the top, nested and mixed
// with loose layers; overlays and disabled layers; prototype properties on layers, pages,
// instance overrides and inside components; repeated, "$", path-like and missing ids; records
// beside generic objects; children lists that are no list or hold non-objects.
class treeMaker {
 public:
  explicit treeMaker(uint32_t seed) : rng_(seed) {}

  schema::Document make() {
    json::Value root = object();
    json::Value top = json::Value::Array();
    const int shape = pick(3);  // pages only, no pages, pages among loose layers
    const int n = pick(6);
    for (int i = 0; i < n; ++i) {
      const bool page = shape == 0 || (shape == 2 && chance(2));
      top.Push(node(page ? "page" : nullptr, 0));
    }
    if (chance(8)) top.Push(7);
    if (chance(3)) root.Set("prototype", prototypeValue());
    root.Set("children", top);
    return schema::Document(root);
  }

  std::vector<std::string> touched() {
    std::vector<std::string> out;
    // n is 0 in about one call in four, which covers the run that touched nothing, where
    // touchedLayers reports no group as alone.
    const int n = pick(4);
    for (int i = 0; i < n; ++i) out.push_back(chance(5) ? id() + "/x" : id());
    return out;
  }

 private:
  // The distribution includes both ends, so the result runs from 0 to n - 1 and n must be at least
  // 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int oneIn) { return pick(oneIn) == 0; }

  json::Value object() { return chance(3) ? json::Value::Record() : json::Value::Object(); }

  std::string id() {
    switch (pick(12)) {
      case 0: return "$alias";
      case 1: return "";
      // Only 25 plain ids exist, n0 to n24, so larger trees repeat them and produce the id clashes
      // that decide canvasLayers::alone.
      default: return fmt::format("n{}", pick(25));
    }
  }

  json::Value prototypeValue() {
    json::Value p = json::Value::Object();
    p.Set("device", chance(2) ? json::Value("none") : json::Value(3));
    return p;
  }

  json::Value reactions() {
    json::Value r = json::Value::Object();
    r.Set("trigger", chance(4) ? "after-delay" : "click");
    r.Set("action", chance(3) ? "overlay" : "navigate");
    r.Set("destination", id());
    json::Value list = json::Value::Array();
    list.Push(r);
    return list;
  }

  // One of the prototype properties, now and then null.
  void addSite(json::Value& into) {
    if (chance(6)) {
      into.Set("reactions", json::Value());
      return;
    }
    switch (pick(5)) {
      case 0: into.Set("reactions", reactions()); break;
      case 1: into.Set("flowStart", chance(2) ? json::Value("Flow") : json::Value(true)); break;
      case 2: into.Set("overflow", "scroll-y"); break;
      case 3: into.Set("scrollPosition", "fixed"); break;
      default: into.Set("prototype", prototypeValue()); break;
    }
  }

  json::Value node(const char* forced, int depth) {
    static constexpr const char* kTypes[] = {"frame", "frame", "group", "text", "rectangle", "ref",
                                             "note",  "connection", "script", "page"};
    // "page" is last in the list: at depth 0 pick(9) stops at index 8, so a page there comes only
    // through forced, while deeper pick(10) reaches index 9 and gives nested pages.
    const std::string type = forced ? forced : kTypes[pick(depth == 0 ? 9 : 10)];
    json::Value n = object();
    // Members in varied order, so records hold "id" before and after "children".
    const bool idLast = chance(2);
    if (!idLast) n.Set("id", id());
    if (!chance(15)) n.Set("type", type);
    if (chance(2)) n.Set("name", fmt::format("Name{}", pick(6)));
    if (chance(8)) n.Set("enabled", false);
    if (chance(8)) n.Set("reusable", true);
    if (chance(4)) addSite(n);
    if (chance(8)) addSite(n);
    if (type == "ref") {
      if (chance(3)) n.Set("ref", id());
      if (chance(2)) {
        json::Value desc = json::Value::Object();
        json::Value o = json::Value::Object();
        addSite(o);
        // The key is either one id or a two-part path such as "n3/n7".
        desc.Set(chance(2) ? id() : id() + "/" + id(), o);
        if (chance(4)) desc.Set("n1", 5);
        n.Set("descendants", desc);
      }
    }
    // Only depths 0 to 3 may get children, so the recursion ends at depth 4.
    if (depth < 4 && !chance(3)) {
      if (chance(20)) {
        n.Set("children", "none");
      } else {
        json::Value kids = json::Value::Array();
        const int k = pick(5);
        for (int i = 0; i < k; ++i) {
          kids.Push(chance(25) ? json::Value("x") : node(nullptr, depth + 1));
        }
        n.Set("children", kids);
      }
    }
    if (idLast) n.Set("id", id());
    if (chance(6)) n.Set("x", pick(100));
    return n;
  }

  std::mt19937 rng_;
};

// Handles: the same node, or both null, or equal values (a resolved copy).
bool sameHandle(const json::Value& a, const json::Value& b) {
  // A null handle matches only another null one.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  return a.SameAs(b) || a == b;
}

std::string describe(const linkSite& s) {
  auto text = [](const json::Value& v) { return json::Write(v).value_or("?"); };
  return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", s.id, s.owner, s.page, s.screen,
                     s.inComponent, s.key, text(s.value), text(s.node), text(s.parent), s.depth,
                     text(s.instance), text(s.layer), text(s.override), s.direct);
}

void expectSameSites(const std::vector<linkSite>& got, const std::vector<linkSite>& want) {
  // ASSERT_EQ leaves this helper on a length mismatch, which keeps the loop from indexing past the
  // end of want; the calling test still goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(describe(got[i]), describe(want[i]));
    EXPECT_TRUE(sameHandle(got[i].node, want[i].node) &&
                sameHandle(got[i].parent, want[i].parent) &&
                sameHandle(got[i].instance, want[i].instance) &&
                sameHandle(got[i].layer, want[i].layer))
        << describe(got[i]);
  }
}

void expectSameGroups(const groupLayers& got, const groupLayers& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t g = 0; g < got.size(); ++g) {
    ASSERT_EQ(got[g].size(), want[g].size()) << "group " << g;
    // Both sides read the same tree, so the layers must be the same nodes; an equal copy is not
    // accepted here, unlike in sameHandle.
    for (size_t i = 0; i < got[g].size(); ++i) EXPECT_TRUE(got[g][i].SameAs(want[g][i]));
  }
}

TEST(TreeFacts, OneWalkGivesWhatEachCheckGivesAlone) {
  // The fixed seed repeats the same trees on each run with a given standard library, so a failing
  // round can be reproduced by its number.
  treeMaker maker(20261214);
  size_t sites = 0, problems = 0, changed = 0, alone = 0;
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const schema::Document tree = maker.make();
    // Drawn from the same generator as the tree, so swapping this with make() would change the
    // inputs of the rounds.
    const std::vector<std::string> touched = maker.touched();
    const treeFacts facts = gatherTreeFacts(tree, touched);

    EXPECT_EQ(facts.pageProblems, tree.PageProblems());
    expectSameSites(facts.sites, prototypeSites(tree));
    const canvasLayers want = touchedLayers(tree, touched);
    expectSameGroups(facts.layers.groups, want.groups);
    expectSameGroups(facts.layers.changed, want.changed);
    EXPECT_EQ(facts.layers.alone, want.alone);

    problems += facts.pageProblems.size();
    sites += facts.sites.size();
    for (const auto& c : facts.layers.changed) changed += c.size();
    alone += std::ranges::count(facts.layers.alone, true);
  }
  // The trees reach every kind of result.
  EXPECT_GT(problems, 50u);
  // Two empty results compare equal, so without these floors the loop could pass on trees that
  // hold nothing to find. Changing the odds in treeMaker shifts the totals and may call for new
  // floors.
  EXPECT_GT(sites, 300u);
  EXPECT_GT(changed, 50u);
  EXPECT_GT(alone, 20u);
}

}  // namespace
}  // namespace vantle::execute
