#include "doc/spare_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "doc/doc_testing.h"
#include "doc/serial.h"
#include "fsx/file.h"

namespace vantle::doc {
namespace {

using testing::JSON;
using testing::OpenDoc;
using testing::Text;

// The identities of every object and list in v.
void containers(const json::Value& v, std::set<const void*>& out) {
  if (v.Identity() != nullptr) out.insert(v.Identity());
  if (v.IsObject()) {
    for (const json::Member& m : v.Members()) containers(m.second, out);
  } else if (v.IsArray()) {
    for (const json::Value& e : v.Items()) containers(e, out);
  }
}

bool disjoint(const json::Value& a, const json::Value& b) {
  std::set<const void*> x, y;
  containers(a, x);
  containers(b, y);
  for (const void* p : x) {
    if (y.contains(p)) return false;
  }
  return true;
}

json::Value layer(const schema::Document& d, const std::string& id) { return d.Find(id).node; }

TEST(SpareCopy, TakesOverEqualLayersAndCopiesTheRest) {
  const std::string text = R"({"format":"vantle","variables":{"c":{"value":1}},"children":[
    {"id":"p1","type":"page","children":[
      {"id":"a","type":"frame","x":0,"children":[{"id":"a1","type":"text","content":"hi"}]},
      {"id":"b","type":"frame","x":0},
      {"id":"c","type":"frame","x":0}]},
    {"id":"p2","type":"page","children":[{"id":"d","type":"frame","fills":[{"color":"#fff"}]}]}]})";
  const schema::Document old(JSON(text));
  // Without origins every layer is compared; with them, the layers nothing reached for change
  // ("d") are taken over as they are, and the others ("a" was reached, to no effect) compared.
  for (const bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "with origins" : "without origins");
    schema::Document now = *old.Clone();
    const auto origins = traced ? TraceOrigins(now.Root, old.Root) : nullptr;
    now.Find("b").node.Set("x", 5);                               // changed
    now.Find("c").node.Set("x", -0.0);                            // equal as JSON, not to the bit
    json::Value kids = now.Find("p2").node.Get("children");
    kids.Push(JSON(R"({"id":"e","type":"frame"})"));              // new
    now.Find("a1").node.Set("content", "hi");                     // the same again

    const auto untouched = origins ? std::make_shared<UntouchedPieces>(*origins) : nullptr;
    auto copy = copyReusing(now, old, untouched.get());
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*CompactJSON(copy->Root), *CompactJSON(now.Root));
    EXPECT_TRUE(std::signbit(copy->Find("c").node.Get("x").AsNumber()));
    // Unchanged layers are the superseded tree's own; the rest, the root and the pages are new.
    for (const char* id : {"a", "d"}) EXPECT_TRUE(layer(*copy, id).SameAs(layer(old, id))) << id;
    for (const char* id : {"b", "c", "e", "p1", "p2"}) {
      EXPECT_FALSE(layer(*copy, id).SameAs(layer(old, id))) << id;
    }
    EXPECT_FALSE(copy->Root.Get("variables").SameAs(old.Root.Get("variables")));
    // Nothing is shared with the tree it copies.
    EXPECT_TRUE(disjoint(copy->Root, now.Root));
  }
}

TEST(SpareCopy, RecordsAndUnmatchedTreesAreCopiedAsCloneCopiesThem) {
  // A record in the superseded tree never stands in for a copy, and a record in the tree comes
  // out generic, as Clone makes it.
  const schema::Document old(JSON(R"({"children":[{"id":"a","type":"frame"},{"id":"b","n":1}]})"));
  schema::Document now = *old.Clone();
  json::Value top = now.Root.Get("children");
  top.Items()[0] = json::Value::Record({{"type", "frame"}, {"id", "a"}});
  auto copy = copyReusing(now, old);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(Text(copy->Root), *CompactJSON(now.Root));
  const json::Value copied = copy->Root.Get("children");
  EXPECT_FALSE(copied.Items()[0].IsRecord());
  EXPECT_TRUE(copy->Find("b").node.SameAs(old.Find("b").node));  // a layer without pages

  // A superseded tree of another shape (no children, not an object) shares nothing.
  for (const char* other : {R"({"children":"none"})", "[]"}) {
    auto fresh = copyReusing(now, schema::Document(JSON(other)));
    ASSERT_TRUE(fresh.has_value()) << other;
    EXPECT_EQ(Text(fresh->Root), *CompactJSON(now.Root));
    EXPECT_TRUE(disjoint(fresh->Root, now.Root));
  }
  // What JSON cannot hold fails as Clone fails.
  now.Find("b").node.Set("n", json::Value::Record({{"v", std::nan("")}}));
  auto bad = copyReusing(now, old);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), now.Clone().error().Text());
}

// Many changes in a row, each on a working copy assembled from the tree before and written
// with the texts of the layers the change left alone, some of them failing, some changing
// nothing, some undone and redone: the document and its file always hold what a plain model of the kept changes holds.
TEST(SpareCopy, ChangesInARowMatchAModel) {
  std::string pages;
  for (int p = 0; p < 3; ++p) {
    std::string frames;
    for (int f = 0; f < 6; ++f) {
      frames += fmt::format(R"({}{{"id":"f{}{}","type":"frame","x":0,"children":[{{"id":"t{}{}","type":"text","content":"a"}}]}})",
                            f ? "," : "", p, f, p, f);
    }
    pages += fmt::format(R"({}{{"id":"p{}","type":"page","children":[{}]}})", p ? "," : "", p, frames);
  }
  OpenDoc f(fmt::format(R"({{"format":"vantle","version":"1.1","children":[{}]}})", pages));
  const std::string path = f.d->Path();
  json::Value model = f.d->Tree()->Root.Clone();
  std::vector<json::Value> undone, redone;  // the model's own history
  std::mt19937 rng(7);
  for (int step = 0; step < 160; ++step) {
    const int roll = static_cast<int>(rng() % 10);
    if (roll == 0 && !undone.empty()) {
      ASSERT_TRUE(f.d->Undo());
      redone.push_back(std::exchange(model, undone.back()));
      undone.pop_back();
    } else if (roll == 1 && !redone.empty()) {
      ASSERT_TRUE(f.d->Redo());
      undone.push_back(std::exchange(model, redone.back()));
      redone.pop_back();
    } else if (roll == 2) {
      // A run that only reads, some of it through handles that could change what they reach.
      const std::string id = fmt::format("f{}{}", rng() % 3, rng() % 6);
      ASSERT_TRUE(f.d->Mutate([&](schema::Document& w) -> base::Status {
        schema::Found found = w.Find(id);
        if (found.ok) (void)found.node.Find("x");
        return base::Ok();
      }));
    } else {
      const std::string id = fmt::format("{}{}{}", rng() % 2 ? "f" : "t", rng() % 3, rng() % 6);
      const int kind = static_cast<int>(rng() % 8);
      const double x = step;
      const std::string other = fmt::format("f{}{}", rng() % 3, rng() % 6);
      auto apply = [&](const schema::Document& tree) {
        schema::Found found = tree.Find(id);
        if (!found.ok) return;
        if (kind == 0) found.node.Set("x", x);
        if (kind == 1) found.node.Set("content", fmt::format("s{}", step));
        if (kind == 2) found.node.Erase("x");
        if (kind == 3) found.node.Set("x", 0);  // often the value it already has
        if (kind == 4) {
          for (json::Member& m : found.node.Members()) {
            if (m.first == "type") m.second = step % 2 ? "frame" : "group";
          }
        }
        if (kind == 5) {
          if (json::Value* v = found.node.Find("x")) *v = x + 0.5;
        }
        if (kind == 6) {  // moved under another node, often of another layer or page
          schema::Found to = tree.Find(other);
          // Never into itself: a node under its own child would make the tree a cycle.
          if (!to.ok || to.node.SameAs(found.node) || schema::Document(found.node).Find(other).ok) {
            return;
          }
          json::Value kids = to.node.Get("children");
          if (!kids.IsArray()) return;
          json::Value from = found.parent.Get("children");
          from.Items().erase(from.Items().begin() + found.index);
          kids.Push(found.node);
        }
        if (kind == 7) {  // replaced by a new node with the same id
          json::Value list = found.parent.Get("children");
          list.Items()[static_cast<size_t>(found.index)] =
              json::Value::Object({{"id", id}, {"type", "frame"}, {"x", x}});
        }
      };
      // Every fourth change fails after making its edit: the document must not keep any of it.
      const bool fails = step % 4 == 3;
      auto st = f.d->Mutate([&](schema::Document& w) -> base::Status {
        apply(w);
        if (fails) return base::Fail("no");
        return base::Ok();
      });
      ASSERT_EQ(st.has_value(), !fails);
      if (!fails) {
        json::Value next = model.Clone();
        apply(schema::Document(next));
        if (Text(next) != Text(model)) {
          undone.push_back(std::exchange(model, next));
          redone.clear();
        }
      }
    }
    ASSERT_EQ(Text(f.d->Tree()->Root), Text(model)) << "step " << step;
    ASSERT_EQ(*fsx::ReadFile(path), IndentJSON(*CompactJSON(model))) << "step " << step;
  }
}

}  // namespace
}  // namespace vantle::doc
