#include "schema/variants.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

// Two sets: "set" with variants v1, v2 and v3, "other" with w1; and "loose", in no set. v2
// has the layers of v1 under other ids (two titles: the first one counts), but no "Badge";
// v3 names its header differently.
const char* const kVariants = R"({"children":[
  {"id":"set","type":"frame","componentSet":true,"children":[
    {"id":"v1","type":"frame","children":[
      {"id":"h1","type":"frame","name":"Header","children":[
        {"id":"t1","type":"text","name":"Title"},
        {"id":"x1","type":"text"}]},
      {"id":"b1","type":"rectangle","name":"Badge"},
      {"id":"n1","type":"text"}]},
    {"id":"v2","type":"frame","children":[
      {"id":"o2","type":"ellipse","name":"Other"},
      {"id":"h2","type":"frame","name":"Header","children":[
        {"id":"s2","type":"text","name":"Subtitle"},
        {"id":"t2","type":"text","name":"Title"},
        {"id":"t2b","type":"text","name":"Title"}]}]},
    {"id":"v3","type":"frame","children":[
      {"id":"h3","type":"frame","name":"Top","children":[{"id":"t3","type":"text","name":"Title"}]}]}]},
  {"id":"other","type":"frame","componentSet":true,"children":[{"id":"w1","type":"frame"}]},
  {"id":"loose","type":"frame","children":[{"id":"l1","type":"frame"}]},
  {"id":"i","type":"ref","ref":"v1","properties":{"P":"kept"},"descendants":{}}
]})";

TEST(ComponentsVariants, VariantSetIsTheParentMarkedAsSet) {
  const Document doc(JSON(kVariants));
  EXPECT_TRUE(VariantSet(doc, "v2").SameAs(doc.Find("set").node));
  EXPECT_TRUE(VariantSet(doc, "w1").SameAs(doc.Find("other").node));
  for (const char* id : {"l1", "loose", "set", "gone", "document", "h1"}) {
    EXPECT_TRUE(VariantSet(doc, id).IsNull()) << id;
  }
}

TEST(ComponentsVariants, SwapKeepsOverridesWhereNamesLineUp) {
  struct Case {
    const char* target;
    const char* descendants;
    const char* expect;  // the instance's "descendants" after the swap; "" for none
  };
  const std::vector<Case> cases = {
      // Paths, ids and names all move by the names along the way; so does a container.
      {"v2", R"({"h1/t1":{"content":"A"}})", R"({"h2/t2":{"content":"A"}})"},
      {"v2", R"({"t1":{"content":"A"}})", R"({"h2/t2":{"content":"A"}})"},
      {"v2", R"({"Header":{"fill":"#FFFFFF"}})", R"({"h2":{"fill":"#FFFFFF"}})"},
      {"v2", R"({"stale/t1":{"content":"A"}})", R"({"h2/t2":{"content":"A"}})"},
      // Dropped: no "Badge" in the target, a nameless layer on the way, a key naming nothing,
      // a header of another name.
      {"v2", R"({"b1":{"x":1},"h1/t1":{"content":"A"}})", R"({"h2/t2":{"content":"A"}})"},
      {"v2", R"({"n1":{"x":1},"x1":{"x":2},"zzz":{"x":3}})", ""},
      {"v3", R"({"t1":{"content":"A"},"Header":{"x":1}})", ""},
      {"v2", R"({})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.descendants);
    const Document doc(JSON(kVariants));
    json::Value inst = doc.Find("i").node;
    inst.Set("descendants", JSON(c.descendants));
    ASSERT_TRUE(SwapVariant(doc, inst, c.target).has_value());
    EXPECT_EQ(inst.Get("ref").AsString(), c.target);
    EXPECT_EQ(inst.Has("descendants") ? Text(inst.Get("descendants")) : "", c.expect);
    EXPECT_EQ(Text(inst.Get("properties")), R"({"P":"kept"})");
  }
}

TEST(ComponentsVariants, SwapWorksFromEitherVariant) {
  const Document doc(JSON(kVariants));
  json::Value inst = doc.Find("i").node;
  inst.Set("ref", "v2");
  inst.Set("descendants", JSON(R"({"h2/t2":{"content":"A"},"Other":{"x":1}})"));
  ASSERT_TRUE(SwapVariant(doc, inst, "v1").has_value());
  EXPECT_EQ(Text(inst.Get("descendants")), R"({"h1/t1":{"content":"A"}})");
}

TEST(ComponentsVariants, SwapOutsideOneSetFailsAndChangesNothing) {
  for (const char* from : {"v1", "l1", "gone"}) {
    for (const char* target : {"w1", "l1", "loose", "set", "gone", "h1", "other"}) {
      if (std::string(from) == target) continue;
      SCOPED_TRACE(std::string(from) + " -> " + target);
      const Document doc(JSON(kVariants));
      json::Value inst = doc.Find("i").node;
      inst.Set("ref", from);
      inst.Set("descendants", JSON(R"({"t1":{"content":"A"}})"));
      const std::string before = Text(inst);
      auto st = SwapVariant(doc, inst, target);
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Text(), "ref can only change to another variant of the same component set");
      EXPECT_EQ(Text(inst), before);
    }
  }
}

TEST(ComponentsVariants, SwapToTheCurrentVariantDoesNothing) {
  const Document doc(JSON(kVariants));
  json::Value inst = doc.Find("i").node;
  inst.Set("descendants", JSON(R"({"zzz":{"x":1}})"));
  const std::string before = Text(inst);
  ASSERT_TRUE(SwapVariant(doc, inst, "v1").has_value());
  EXPECT_EQ(Text(inst), before);
  // Even outside any set.
  inst.Set("ref", "loose");
  EXPECT_TRUE(SwapVariant(doc, inst, "loose").has_value());
}

}  // namespace
}  // namespace vantle::schema
