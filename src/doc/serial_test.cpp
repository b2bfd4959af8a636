#include "doc/serial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "json/parse.h"
#include "json/write.h"

#include "doc/doc_testing.h"
#include "doc/spare_copy.h"

namespace vantle::doc {
namespace {

using testing::JSON;

TEST(Serial, FileFormIsTheIndentedCompactForm) {
  const json::Value tree = JSON(R"({"children":[{"id":"a","name":"x, {y}: [z] \"q\" \\","tags":[],
    "style":{},"n":[1,-2.5,1e21,true,null],"deep":{"e":[[]],"o":{"k":{}}}}],"empty":"","u":"\u2028<&>"})");
  const std::string compact = *CompactJSON(tree);
  EXPECT_EQ(IndentJSON(compact), *json::Write(tree, {.indent = true}));
  EXPECT_EQ(IndentJSON("{}"), "{}");
  EXPECT_EQ(IndentJSON(R"({"a":[1,{}]})"), "{\n  \"a\": [\n    1,\n    {}\n  ]\n}");
}

// A document whose layers nest deeply: the file form indents only the first levels (its size
// then grows with the depth, not its square), its pieces agree with the one-piece writer, and
// a tree one level deeper than the reader accepts is refused whichever piece it is cut into.
TEST(Serial, DeepTreesKeepTheReadersLimit) {
  // A page, then frames each holding the next: the root, its list and the page take three
  // levels, and each frame two more (itself and its list), the last one only itself.
  auto document = [](size_t frames) {
    json::Value node = json::Value::Object({{"id", "leaf"}, {"type", "frame"}});
    for (size_t i = frames - 1; i > 0; --i) {
      node = json::Value::Object({{"id", fmt::format("f{}", i)}, {"type", "frame"},
                                  {"children", json::Value::Array({node})}});
    }
    json::Value page = json::Value::Object(
        {{"id", "p"}, {"type", "page"}, {"children", json::Value::Array({node})}});
    return json::Value::Object({{"children", json::Value::Array({page})}, {"format", "vantle"}});
  };
  const size_t deepest = (json::kMaxDepth - 3) / 2;  // frames that fit
  const json::Value fits = document(deepest);
  auto cut = SerialForms(fits, /*withFileForm=*/true);
  ASSERT_TRUE(cut.has_value()) << cut.error().Text();
  std::string parts;
  for (std::string_view part : cut->fileParts) parts += part;
  const std::string fileForm = *json::Write(fits, {.indent = true});
  EXPECT_EQ(parts, fileForm);
  EXPECT_EQ(IndentJSON(cut->bytes), fileForm);
  EXPECT_LT(fileForm.size(), 2 * cut->bytes.size());
  ASSERT_TRUE(json::Parse(fileForm).has_value());

  for (bool withFileForm : {false, true}) {
    auto tooDeep = SerialForms(document(deepest + 1), withFileForm);
    ASSERT_FALSE(tooDeep.has_value());
    EXPECT_TRUE(base::Is(tooDeep.error(), json::ErrTooDeep)) << tooDeep.error().Text();
  }
}

TEST(Serial, CompactFormSortsRecordsToo) {
  const json::Value record = json::Value::Record(
      {{"z", 1}, {"a", json::Value::Array({json::Value::Record({{"y", 1}, {"b", 2}})})}});
  EXPECT_EQ(*CompactJSON(record), R"({"a":[{"b":2,"y":1}],"z":1})");
  EXPECT_EQ(*CompactJSON(record), *CompactJSON(JSON(R"({"z":1,"a":[{"y":1,"b":2}]})")));
}

// Large trees are written and indented in pieces side by side; the bytes must be those of the
// one-piece writer, records sorted, and a failure the first one in document order.
TEST(Serial, PiecewiseFormsEqualTheWholeForms) {
  json::Value pages = json::Value::Array();
  for (int p = 0; p < 4; ++p) {
    json::Value frames = json::Value::Array();
    for (int f = 0; f < 600; ++f) {
      json::Value kids = json::Value::Array({json::Value::Record(
          {{"z", f}, {"id", fmt::format("t{}-{}", p, f)}, {"text", "a \"q\" <b>, [c]: {d}"}})});
      frames.Push(json::Value::Object({{"id", fmt::format("f{}-{}", p, f)}, {"type", "frame"},
                                       {"x", f * 1.5}, {"children", kids}, {"tags", json::Value::Array()}}));
    }
    frames.Push(json::Value::Object());
    pages.Push(json::Value::Object({{"id", fmt::format("p{}", p)}, {"type", "page"}, {"children", frames}}));
  }
  json::Value root = json::Value::Object({{"a", 1}, {"children", pages}, {"z", json::Value::Object()}});
  auto cut = SerialForms(root);
  ASSERT_TRUE(cut.has_value());
  EXPECT_GT(cut->bytes.size(), 256u * 1024);
  const std::string whole = *json::Write(JSON(*json::Write(root)));  // records sorted by a reparse
  EXPECT_EQ(cut->bytes, whole);
  const std::string fileForm = *json::Write(JSON(whole), {.indent = true});
  EXPECT_EQ(IndentJSON(cut->bytes), fileForm);
  EXPECT_TRUE(cut->fileParts.empty());
  // The file form made piece by piece beside the compact one joins to the same bytes.
  auto both = SerialForms(root, /*withFileForm=*/true);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->bytes, whole);
  EXPECT_GT(both->fileParts.size(), 100u);
  std::string joined;
  for (std::string_view part : both->fileParts) joined += part;
  EXPECT_EQ(joined, fileForm);

  // Two failures: the one inside the first page comes first, before the root's own member.
  root.Set("y", std::nan(""));
  json::Value firstPage = pages.Items()[0].Get("children");
  firstPage.Items()[5].Set("w", -std::numeric_limits<double>::infinity());
  auto bad = SerialForms(root);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "json: unsupported value: -Inf");
}

std::string Joined(const CompactText& t) {
  std::string out;
  for (std::string_view part : t.fileParts) out += part;
  return out;
}

// A change written with the pieces of the tree before it gives the bytes of a fresh write,
// whatever moved, appeared, vanished or changed kind, and takes over what it could.
TEST(Serial, PiecesOfTheTreeBeforeGiveTheSameForms) {
  const std::string before = R"({"format":"vantle","variables":{"c":{"value":1}},"children":[
    {"id":"p1","type":"page","children":[{"id":"a","type":"frame","x":1,"children":[{"id":"a1","type":"text"}]},
      {"id":"b","type":"rectangle","x":-0.0}]},
    {"id":"p2","type":"page","children":[{"id":"c","type":"frame","tags":["x"]}]}]})";
  struct Case {
    const char* name;
    std::function<void(json::Value&)> change;
  };
  auto layer = [](json::Value& root, size_t page, size_t i) {
    return root.Get("children").At(page).Get("children").At(i);
  };
  const std::vector<Case> cases = {
      {"nothing", [](json::Value&) {}},
      {"a deep member", [&](json::Value& r) { layer(r, 0, 0).Get("children").At(0).Set("content", "new"); }},
      {"a layer moved to the other page",
       [](json::Value& r) {
         json::Value from = r.Get("children").At(0).Get("children");
         json::Value moved = from.At(1);
         from.Items().pop_back();
         r.Get("children").At(1).Get("children").Push(moved);
       }},
      {"a new layer with a known id", [](json::Value& r) {
         r.Get("children").At(1).Get("children").Push(json::Value::Object({{"id", "a"}, {"type", "text"}}));
       }},
      {"a record for an object", [&](json::Value& r) {
         json::Value list = r.Get("children").At(1).Get("children");
         list.Items()[0] =
             json::Value::Record({{"type", "frame"}, {"id", "c"}, {"tags", json::Value::Array({"x"})}});
       }},
      {"negative zero for zero", [&](json::Value& r) { layer(r, 0, 1).Set("x", 0); }},
      {"the root's variables", [](json::Value& r) { r.Get("variables").Get("c").Set("value", 2); }},
      {"pages dropped", [](json::Value& r) {
         json::Value layers = r.Get("children").At(0).Get("children");
         r.Set("children", layers);
       }},
  };
  const json::Value tree = JSON(before);
  const auto earlier = SerialForms(tree, /*withFileForm=*/true);
  ASSERT_TRUE(earlier.has_value());
  ASSERT_NE(earlier->kept, nullptr);
  for (const Case& c : cases) {
    json::Value changed = tree.Clone();
    c.change(changed);
    const auto fresh = SerialForms(changed, true);
    const auto reused = SerialForms(changed, true, earlier->kept.get());
    ASSERT_TRUE(fresh && reused) << c.name;
    EXPECT_EQ(reused->bytes, fresh->bytes) << c.name;
    EXPECT_EQ(Joined(*reused), Joined(*fresh)) << c.name;
    EXPECT_EQ(Joined(*reused), IndentJSON(fresh->bytes)) << c.name;
  }

  // The kept tree itself changed in place after its texts were made: its pieces are not
  // taken for it, and a value JSON cannot hold still fails as in a fresh write.
  json::Value same = tree;
  same.Get("children").At(0).Get("children").At(0).Set("x", 5);
  const auto again = SerialForms(same, true, earlier->kept.get());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->bytes, *CompactJSON(same));
  json::Value bad = tree.Clone();
  bad.Get("children").At(1).Get("children").At(0).Set("x", std::nan(""));
  auto failed = SerialForms(bad, true, earlier->kept.get());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Text(), "json: unsupported value: NaN");
}

// How many parts of b's file form are texts a's file form holds (shared, not equal copies).
size_t sharedParts(const CompactText& a, const CompactText& b) {
  size_t n = 0;
  for (std::string_view x : b.fileParts) {
    for (std::string_view y : a.fileParts) {
      if (x.data() == y.data() && x.size() == y.size()) ++n;
    }
  }
  return n;
}

// A copy traced back to the tree an earlier write kept: whatever a change does to the copy, by
// any road of change, the write with the origins gives the bytes of a fresh write, and the
// layers it left alone carry over without being compared.
TEST(Serial, PiecesTracedToTheTreeBeforeGiveTheSameForms) {
  const std::string text = R"({"format":"vantle","variables":{"c":{"value":1}},"children":[
    {"id":"p1","type":"page","children":[
      {"id":"a","type":"frame","x":1,"children":[{"id":"a1","type":"text","fills":[{"c":"#fff"}]}]},
      {"id":"b","type":"frame","x":2,"children":[{"id":"b1","type":"text"}]},
      {"id":"c","type":"rectangle","tags":["x"]}]},
    {"id":"p2","type":"page","children":[{"id":"d","type":"frame","x":3}]}]})";
  auto layer = [](json::Value& root, size_t page, size_t i) {
    return root.Get("children").At(page).Get("children").At(i);
  };
  struct Case {
    const char* name;
    std::function<void(json::Value&)> change;
    size_t carried;  // file parts that carry over (the layer shared twice counts twice)
  };
  const std::vector<Case> cases = {
      {"nothing", [](json::Value&) {}, 5},
      {"a deep Set", [&](json::Value& r) {
         layer(r, 0, 0).Get("children").At(0).Get("fills").At(0).Set("c", "#000");
       }, 4},
      {"an Erase", [&](json::Value& r) { layer(r, 0, 1).Erase("x"); }, 4},
      {"a Push", [&](json::Value& r) { layer(r, 0, 2).Get("tags").Push("y"); }, 4},
      {"an assignment through Find", [&](json::Value& r) {
         *layer(r, 1, 0).Find("x") = 4;
       }, 4},
      {"a member changed through Members", [&](json::Value& r) {
         json::Value kid = layer(r, 0, 1).Get("children").At(0);
         kid.Members().back().second = "frame";
       }, 4},
      {"a node moved to another layer", [&](json::Value& r) {
         json::Value from = layer(r, 0, 0).Get("children");
         json::Value moved = from.At(0);
         from.Items().clear();
         layer(r, 0, 1).Get("children").Push(moved);
       }, 3},
      {"a layer replaced by a new object with its id", [&](json::Value& r) {
         json::Value list = r.Get("children").At(0).Get("children");
         list.Items()[1] = json::Value::Object({{"id", "b"}, {"type", "frame"}, {"x", 2}});
       }, 4},
      {"two layers with one id", [&](json::Value& r) {
         json::Value list = r.Get("children").At(1).Get("children");
         list.Push(layer(r, 0, 2));
         list.Push(json::Value::Object({{"id", "a"}, {"type", "text"}}));
       }, 6},
      {"the root's variables", [](json::Value& r) { r.Get("variables").Get("c").Set("value", 2); }, 4},
  };
  const json::Value tree = JSON(text);
  const auto earlier = SerialForms(tree, /*withFileForm=*/true);
  ASSERT_TRUE(earlier.has_value());
  for (const Case& c : cases) {
    json::Value copy = tree.Clone();
    const auto origins = TraceOrigins(copy, tree);
    // The root's variables and every layer: one origin each.
    EXPECT_EQ(origins->Size(), 5u) << c.name;
    c.change(copy);
    const auto fresh = SerialForms(copy, true);
    const UntouchedPieces untouched(*origins);
    const auto reused = SerialForms(copy, true, earlier->kept.get(), &untouched);
    ASSERT_TRUE(fresh && reused) << c.name;
    EXPECT_EQ(reused->bytes, fresh->bytes) << c.name;
    EXPECT_EQ(Joined(*reused), IndentJSON(fresh->bytes)) << c.name;
    EXPECT_EQ(sharedParts(*earlier, *reused), c.carried) << c.name;
  }

  // No comparison is made: a source changed after it was copied (which a document's committed
  // trees never are) still lends its texts to the pristine copy, and only through its origins.
  json::Value source = tree.Clone();
  const auto before = SerialForms(source, true);
  json::Value copy = source.Clone();
  const auto origins = TraceOrigins(copy, source);
  layer(source, 1, 0).Set("x", 99);
  const UntouchedPieces untouched(*origins);
  const auto traced = SerialForms(copy, true, before->kept.get(), &untouched);
  const auto compared = SerialForms(copy, true, before->kept.get());
  ASSERT_TRUE(traced && compared);
  EXPECT_EQ(traced->bytes, *CompactJSON(copy));
  EXPECT_EQ(sharedParts(*before, *traced), sharedParts(*before, *compared) + 1);
}

// A copy that takes over the untouched pieces of an earlier copy keeps their marks instead of
// marking them again: they still count as untouched, one whose mark a reader cleared is only
// compared, and a change after the copy is made is still seen. Three changes in a row, each
// made on a copy of the tree before as a document makes them.
TEST(Serial, TakenOverPiecesKeepTheirMarks) {
  const json::Value tree = JSON(R"({"format":"vantle","children":[
    {"id":"p","type":"page","children":[
      {"id":"a","type":"frame","x":1},{"id":"b","type":"frame","x":2},
      {"id":"c","type":"frame","x":3}]}]})");
  auto layer = [](const json::Value& root, size_t i) {
    return root.Get("children").At(0).Get("children").At(i);
  };
  // The copy the change after done works on: done's layers, taking over those of the tree
  // before it that they were copied from untouched.
  auto nextCopy = [](const json::Value& done, const json::Value& before,
                     const UntouchedPieces& untouched) {
    return copyReusing(schema::Document(done), schema::Document(before), &untouched)->Root;
  };
  // The first change: "a" on a copy of the tree.
  json::Value first = tree.Clone();
  const auto firstOrigins = TraceOrigins(first, tree);
  layer(first, 0).Set("x", 10);
  const UntouchedPieces firstUntouched(*firstOrigins);
  // The second, on a copy that takes "b" and "c" over from the tree.
  json::Value second = nextCopy(first, tree, firstUntouched);
  ASSERT_TRUE(layer(second, 1).SameAs(layer(tree, 1)));
  const auto secondOrigins = TraceOrigins(second, first);
  layer(second, 0).Set("x", 11);
  const UntouchedPieces secondUntouched(*secondOrigins);
  // The third copy takes "b" and "c" over from the first copy, whose marks they kept; a reader
  // reaching into "c" through a changing handle has cleared its mark, changing nothing.
  json::Value third = nextCopy(second, first, secondUntouched);
  ASSERT_TRUE(layer(third, 1).SameAs(layer(first, 1)));
  (void)layer(first, 2).Find("x");
  const auto origins = TraceOrigins(third, second, &firstUntouched);
  const UntouchedPieces untouched(*origins);
  EXPECT_NE(untouched.OriginOf(layer(third, 0)), nullptr);  // marked as it was copied
  EXPECT_NE(untouched.OriginOf(layer(third, 1)), nullptr);  // its earlier mark holds
  EXPECT_EQ(untouched.OriginOf(layer(third, 2)), nullptr);  // not marked again: compared later

  // A change after the copy is made still tells.
  layer(third, 1).Set("x", 20);
  EXPECT_EQ(UntouchedPieces(*origins).OriginOf(layer(third, 1)), nullptr);
  // Without the earlier copy's pieces, every piece is marked again.
  EXPECT_NE(UntouchedPieces(*TraceOrigins(third, second)).OriginOf(layer(third, 2)), nullptr);
}
}  // namespace
}  // namespace vantle::doc
