#include "schema/components.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

// The expansion, failing the test when it errs.
json::Value Expand(const Document& doc, const json::Value& ref, std::string_view path) {
  auto r = ExpandRef(doc, ref, path);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Text());
  return r ? *r : json::Value();
}

// The child of node with this id (searched in its children list only).
json::Value Child(const json::Value& node, std::string_view id) {
  const json::Value kids = NodeChildren(node);
  for (const json::Value& c : kids.Items()) {
    if (NodeID(c) == id) return c;
  }
  ADD_FAILURE() << "no child " << id << " in " << Text(node);
  return json::Value();
}

// A button component with one property of each kind of type, including one that can never
// have a value, bound to its layers; and an instance of it.
const char* const kButton = R"({"children":[
  {"id":"btn","type":"frame","name":"Button","reusable":true,"x":1,
   "bind":{"content":"Label"},
   "properties":{
     "Label":{"type":"text","default":"Button"},
     "Show":{"type":"boolean","default":true},
     "Icon":{"type":"instance","default":"iconA"},
     "Count":{"type":"number","default":3},
     "Hint":{"type":"text","default":7}},
   "children":[
     {"id":"lbl","type":"text","content":"orig","bind":{"content":"Label"}},
     {"id":"ico","type":"rectangle","enabled":false,"bind":{"visible":"Show","content":"Label"}},
     {"id":"cnt","type":"text","content":"n","bind":{"content":"Count"}},
     {"id":"hint","type":"text","content":"keep","bind":{"content":"Hint","nothing":"Label"}},
     {"id":"grp","type":"group","children":[
       {"id":"deep","type":"text","content":"d","bind":{"content":"Label"}}]},
     {"id":"nest","type":"ref","ref":"iconA","bind":{"ref":"Icon"},"children":[
       {"id":"under","type":"text","content":"u","bind":{"content":"Label"}}]}
   ]},
  {"id":"iconA","type":"rectangle"},
  {"id":"i","type":"ref","ref":"btn","name":"Buy button","y":9,"properties":{}}
]})";

TEST(ComponentsProperties, ValuesFallBackToDefaultsOfTheRightKind) {
  struct Case {
    const char* properties;
    const char* label;  // what every layer bound to "Label" shows
    bool hidden;        // "ico" has "enabled" false
    const char* hint;
    const char* nestRef;
  };
  const std::vector<Case> cases = {
      {R"({})", "Button", false, "keep", "iconA"},
      {R"({"Label":"Buy"})", "Buy", false, "keep", "iconA"},
      {R"({"Label":5})", "Button", false, "keep", "iconA"},
      {R"({"Show":false})", "Button", true, "keep", "iconA"},
      {R"({"Show":"no"})", "Button", false, "keep", "iconA"},
      {R"({"Hint":"given"})", "Button", false, "given", "iconA"},
      {R"({"Icon":"iconB"})", "Button", false, "keep", "iconB"},
      {R"({"Icon":""})", "Button", false, "keep", "iconA"},  // an empty swap keeps the ref
      {R"({"Count":4})", "Button", false, "keep", "iconA"},
      {R"([])", "Button", false, "keep", "iconA"},  // properties of the wrong kind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    const Document doc(JSON(kButton));
    json::Value inst = doc.Find("i").node;
    inst.Set("properties", JSON(c.properties));
    const json::Value x = Expand(doc, inst, "i");
    EXPECT_EQ(Child(x, "lbl").Get("content").AsString(), c.label);
    EXPECT_EQ(Child(Child(x, "grp"), "deep").Get("content").AsString(), c.label);
    EXPECT_EQ(Child(x, "ico").Has("enabled"), c.hidden);
    EXPECT_FALSE(Child(x, "ico").Has("content"));  // content binds text layers only
    EXPECT_EQ(Child(x, "hint").Get("content").AsString(), c.hint);
    EXPECT_EQ(Child(x, "cnt").Get("content").AsString(), "n");  // a number type never binds
    EXPECT_EQ(Child(x, "nest").Get("ref").AsString(), c.nestRef);
    // Nothing inside a nested instance is bound, nor the component's root itself.
    EXPECT_EQ(Child(Child(x, "nest"), "under").Get("content").AsString(), "u");
    EXPECT_FALSE(x.Has("content"));
  }
}

TEST(ComponentsProperties, DefinitionsOfAVariantComeFromItsSet) {
  const Document doc(JSON(R"({"children":[
    {"id":"set","type":"frame","componentSet":true,
     "properties":{"Label":{"type":"text","default":"From set"}},
     "children":[
       {"id":"v1","type":"frame","properties":{"Label":{"type":"text","default":"Own"}},
        "children":[{"id":"t","type":"text","bind":{"content":"Label"}}]}]},
    {"id":"i","type":"ref","ref":"v1"}
  ]})"));
  const json::Value x = Expand(doc, doc.Find("i").node, "i");
  EXPECT_EQ(Child(x, "t").Get("content").AsString(), "From set");
  EXPECT_FALSE(x.Has("properties"));
  EXPECT_EQ(Text(PropertyDefs(doc, "v1")), R"({"Label":{"default":"From set","type":"text"}})");
  EXPECT_TRUE(PropertyDefs(doc, "gone").IsNull());
}

TEST(ComponentsExpand, LaysTheInstanceOverACopyOfItsComponent) {
  const Document doc(JSON(kButton));
  const std::string before = Text(doc.Root);
  const json::Value inst = doc.Find("i").node;
  const json::Value x = Expand(doc, inst, "page/i");
  EXPECT_EQ(x.Get("id").AsString(), "page/i");
  EXPECT_EQ(x.Get("__instanceOf").AsString(), "btn");
  EXPECT_EQ(x.Get("type").AsString(), "frame");  // the component's type, not "ref"
  EXPECT_EQ(x.Get("name").AsString(), "Buy button");
  EXPECT_EQ(x.Get("x").AsNumber(), 1);
  EXPECT_EQ(x.Get("y").AsNumber(), 9);
  EXPECT_TRUE(x.Get("reusable").AsBool());
  EXPECT_FALSE(x.Has("properties"));
  EXPECT_FALSE(x.Has("ref"));
  // The copy is new: changing it leaves the component alone, and expansion wrote nothing back.
  Child(x, "lbl").Set("content", "changed");
  EXPECT_EQ(Text(doc.Root), before);
}

TEST(ComponentsExpand, MissingComponentGivesACopyOfTheInstance) {
  for (const char* ref : {R"("gone")", R"("document")", R"(5)"}) {
    SCOPED_TRACE(ref);
    const Document doc(JSON(fmt::format(
        R"({{"children":[{{"id":"i","type":"ref","ref":{},"descendants":{{"a":{{"x":1}}}}}}]}})",
        ref)));
    const json::Value inst = doc.Find("i").node;
    const json::Value x = Expand(doc, inst, "outer/i");
    EXPECT_EQ(Text(x), Text(inst));
    EXPECT_FALSE(x.SameAs(inst));
    EXPECT_FALSE(x.Has("__instanceOf"));
  }
}

// A card whose layers the overrides below address by id, path and name.
const char* const kCard = R"({"children":[
  {"id":"card","type":"frame","properties":{"Title":{"type":"text","default":"Default"}},
   "children":[
     {"id":"head","type":"frame","name":"Header","children":[
       {"id":"title","type":"text","name":"Title","content":"t","bind":{"content":"Title"}},
       {"id":"sub","type":"text","name":"Subtitle","content":"s"}]},
     {"id":"img","type":"rectangle","name":"Image","fill":"#000000"},
     {"id":"foot","type":"text","name":"Footer","content":"f"}]},
  {"id":"i","type":"ref","ref":"card","descendants":{}}
]})";

TEST(ComponentsOverrides, MergedReplacedAndMatchedByIdPathOrName) {
  struct Case {
    const char* descendants;
    std::string expect;  // the expansion's "children", compact
  };
  const std::string head = R"({"children":[)"
                           R"({"bind":{"content":"Title"},"content":"Default","id":"title","name":"Title","type":"text"},)"
                           R"({"content":"s","id":"sub","name":"Subtitle","type":"text"}],"id":"head","name":"Header","type":"frame"})";
  const std::string img = R"({"fill":"#000000","id":"img","name":"Image","type":"rectangle"})";
  const std::string foot = R"({"content":"f","id":"foot","name":"Footer","type":"text"})";
  const std::vector<Case> cases = {
      // A merge by id changes that layer only; "id" in an override is never taken over.
      {R"({"img":{"fill":"#FF0000","id":"other"}})",
       "[" + head + R"(,{"fill":"#FF0000","id":"img","name":"Image","type":"rectangle"},)" + foot +
           "]"},
      // By name, and by a path matched on its last id (even through a wrong first segment).
      {R"({"Footer":{"content":"F"},"nowhere/sub":{"content":"S"}})",
       R"([{"children":[{"bind":{"content":"Title"},"content":"Default","id":"title","name":"Title","type":"text"},)"
       R"({"content":"S","id":"sub","name":"Subtitle","type":"text"}],"id":"head","name":"Header","type":"frame"},)" +
           img + R"(,{"content":"F","id":"foot","name":"Footer","type":"text"}])"},
      // An override wins over the property value bound to the same member.
      {R"({"head/title":{"content":"Mine"}})",
       R"([{"children":[{"bind":{"content":"Title"},"content":"Mine","id":"title","name":"Title","type":"text"},)"
       R"({"content":"s","id":"sub","name":"Subtitle","type":"text"}],"id":"head","name":"Header","type":"frame"},)" +
           img + "," + foot + "]"},
      // A replacement keeps the layer's id and drops everything else of it; overrides then
      // reach into the replacement's own layers.
      {R"({"img":{"type":"ellipse","id":"x","children":[{"id":"dot","type":"text"}]},"dot":{"content":"in"}})",
       "[" + head +
           R"(,{"children":[{"content":"in","id":"dot","type":"text"}],"id":"img","type":"ellipse"},)" +
           foot + "]"},
      // Replacing a container replaces its layers too; a merged layer's own layers are walked.
      {R"({"Header":{"type":"group"},"sub":{"content":"gone"}})",
       R"([{"id":"head","type":"group"},)" + img + "," + foot + "]"},
      // Overrides that are not objects do nothing; a key that names nothing does nothing.
      {R"({"img":"red","foot":null,"zzz":{"content":"x"}})", "[" + head + "," + img + "," + foot + "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descendants);
    const Document doc(JSON(kCard));
    json::Value inst = doc.Find("i").node;
    inst.Set("descendants", JSON(c.descendants));
    const std::string before = Text(doc.Root);
    const json::Value x = Expand(doc, inst, "i");
    EXPECT_EQ(Text(x.Get("children")), c.expect);
    EXPECT_EQ(Text(doc.Root), before);
  }
}

TEST(ComponentsOverrides, MergedChildrenAreNotTheStoredOverridesOwn) {
  const Document doc(JSON(kCard));
  json::Value inst = doc.Find("i").node;
  inst.Set("descendants", JSON(R"({"img":{"children":[{"id":"n","type":"text","content":"a"}]},
                                   "n":{"content":"b"}})"));
  const std::string before = Text(doc.Root);
  const json::Value x = Expand(doc, inst, "i");
  EXPECT_EQ(Child(Child(x, "img"), "n").Get("content").AsString(), "b");
  EXPECT_EQ(Text(doc.Root), before);
}

TEST(ComponentsResolvePath, FindsLayersThroughInstances) {
  const Document doc(JSON(R"({"children":[
    {"id":"card","type":"frame","children":[
      {"id":"head","type":"frame","name":"Header","children":[{"id":"title","type":"text","name":"Title"}]},
      {"id":"nameless","type":"text"},
      {"id":"inner","type":"ref","ref":"badge","name":"Badge"}]},
    {"id":"badge","type":"frame","children":[{"id":"lbl","type":"text","name":"Label"}]},
    {"id":"f","type":"frame"},
    {"id":"i","type":"ref","ref":"card","descendants":{"title":{"content":"over"}}}
  ]})"));
  struct Case {
    const char* path;
    const char* id;    // the id of the node found
    const char* type;  // and its type
  };
  const std::vector<Case> cases = {
      {"i", "i", "frame"},                 // an instance alone gives its expansion
      {"f", "f", "frame"},                 // any other node itself
      {"i/Header", "head", "frame"},       // by name
      {"i/head/title", "title", "text"},   // by ids
      {"i/Header/Title", "title", "text"},
      {"i/", "nameless", "text"},          // an empty segment pairs with a nameless child
      {"i/Badge", "inner", "ref"},         // a nested instance at the end stays a "ref"
      {"i/inner/Label", "lbl", "text"},    // and is expanded on the way through
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = ResolvePath(doc, c.path);
    ASSERT_TRUE(r.has_value()) << r.error().Text();
    EXPECT_EQ(r->instancePath, c.path);
    EXPECT_EQ(NodeID(r->node), c.id);
    EXPECT_EQ(NodeType(r->node), c.type);
  }
  EXPECT_EQ(ResolvePath(doc, "i/head/title")->node.Get("content").AsString(), "over");
  EXPECT_TRUE(ResolvePath(doc, "f")->node.SameAs(doc.Find("f").node));
  EXPECT_EQ(ResolvePath(doc, "i")->node.Get("__instanceOf").AsString(), "card");
}

TEST(ComponentsResolvePath, ThreeErrors) {
  const Document doc(JSON(R"({"children":[
    {"id":"card","type":"frame","children":[{"id":"head","type":"frame","name":"Header"}]},
    {"id":"f","type":"frame","children":[{"id":"x","type":"text"}]},
    {"id":"i","type":"ref","ref":"card"}
  ]})"));
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"nope", R"(node "nope" not found)"},
      {"nope/x", R"(node "nope" not found)"},
      {"", R"(node "" not found)"},
      {"f/x", R"(path "f/x" uses '/' but "f" is not a component instance; use the node's own id instead)"},
      {"i/Footer", R"(path "i/Footer": "Footer" not found inside instance "i")"},
      {"i/head/deeper", R"(path "i/head/deeper": "deeper" not found inside instance "i")"},
  };
  for (const auto& [path, message] : cases) {
    auto r = ResolvePath(doc, path);
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_EQ(r.error().Text(), message);
  }
}

TEST(ComponentsSetOverride, KeysByIdsMergesAndRemovesWhatEmpties) {
  const Document doc(JSON(kCard));
  json::Value inst = doc.Find("i").node;
  inst.Erase("descendants");

  SetInstanceOverride(doc, inst, "Header/Title", JSON(R"({"content":"A","reactions":[{"t":1}]})"));
  EXPECT_EQ(Text(inst.Get("descendants")), R"({"head/title":{"content":"A","reactions":[{"t":1}]}})");
  SetInstanceOverride(doc, inst, "head/Title", JSON(R"({"fill":null,"flowStart":{"n":1}})"));
  EXPECT_EQ(Text(inst.Get("descendants")),
            R"({"head/title":{"content":"A","fill":null,"flowStart":{"n":1},"reactions":[{"t":1}]}})");
  // The expansion shows what was stored.
  EXPECT_EQ(Child(Child(Expand(doc, inst, "i"), "head"), "title").Get("content").AsString(), "A");

  // A null "reactions" or "flowStart" removes them; other nulls are kept.
  SetInstanceOverride(doc, inst, "Header/Title", JSON(R"({"reactions":null,"flowStart":null})"));
  EXPECT_EQ(Text(inst.Get("descendants")), R"({"head/title":{"content":"A","fill":null}})");

  // A replacement takes the key's place whole.
  SetInstanceOverride(doc, inst, "Image", JSON(R"({"type":"ellipse"})"));
  SetInstanceOverride(doc, inst, "img", JSON(R"({"type":"text","content":"now"})"));
  EXPECT_EQ(Text(inst.Get("descendants").Get("img")), R"({"content":"now","type":"text"})");

  // Paths that cannot be followed through the component are kept as given.
  SetInstanceOverride(doc, inst, "Header/Nope", JSON(R"({"x":1})"));
  SetInstanceOverride(doc, inst, "Image/below", JSON(R"({"x":2})"));
  EXPECT_EQ(inst.Get("descendants").Keys(),
            (std::vector<std::string>{"Header/Nope", "Image/below", "head/title", "img"}));
}

TEST(ComponentsSetOverride, EmptiedOverrideRemovesKeyThenDescendants) {
  const Document doc(JSON(kCard));
  json::Value inst = doc.Find("i").node;
  inst.Set("descendants", JSON(R"({"foot":{"reactions":[{"t":1}]},"img":{"flowStart":{}}})"));
  SetInstanceOverride(doc, inst, "Footer", JSON(R"({"reactions":null})"));
  EXPECT_EQ(inst.Get("descendants").Keys(), std::vector<std::string>{"img"});
  SetInstanceOverride(doc, inst, "img", JSON(R"({"flowStart":null})"));
  EXPECT_FALSE(inst.Has("descendants"));
  // Removing from nothing stores nothing.
  SetInstanceOverride(doc, inst, "img", JSON(R"({"reactions":null})"));
  EXPECT_FALSE(inst.Has("descendants"));
}

TEST(ComponentsSetOverride, WithoutComponentKeepsThePathAsGiven) {
  const Document doc(JSON(R"({"children":[{"id":"i","type":"ref","ref":"gone","descendants":[]}]})"));
  json::Value inst = doc.Find("i").node;
  SetInstanceOverride(doc, inst, "Header/Title", JSON(R"({"content":"x"})"));
  EXPECT_EQ(Text(inst.Get("descendants")), R"({"Header/Title":{"content":"x"}})");
}

TEST(ComponentsAccessors, MembersOfTheWrongKindReadAsMissing) {
  const json::Value good = JSON(R"({"ref":"c","descendants":{"a":{}},"componentSet":true})");
  const json::Value bad = JSON(R"({"ref":5,"descendants":[{}],"componentSet":"true"})");
  EXPECT_EQ(ComponentID(good), "c");
  EXPECT_TRUE(Descendants(good).SameAs(good.Get("descendants")));
  EXPECT_TRUE(ComponentSet(good));
  EXPECT_EQ(ComponentID(bad), "");
  EXPECT_TRUE(Descendants(bad).IsNull());
  EXPECT_FALSE(ComponentSet(bad));
}

TEST(ComponentsAccessors, OverrideKeyMatching) {
  const json::Value node = JSON(R"({"id":"b","name":"Title"})");
  const json::Value nameless = JSON(R"({"id":"b","name":""})");
  const json::Value idless = JSON(R"({"name":"Title"})");
  for (const char* key : {"b", "a/b", "x/y/b", "Title"}) EXPECT_TRUE(OverrideKeyMatches(key, node)) << key;
  for (const char* key : {"ab", "b/", "a/Title", "title", "/bb", ""}) {
    EXPECT_FALSE(OverrideKeyMatches(key, node)) << key;
  }
  EXPECT_FALSE(OverrideKeyMatches("", nameless));
  EXPECT_FALSE(OverrideKeyMatches("/", idless));
  EXPECT_TRUE(OverrideKeyMatches("Title", idless));
}

// A component whose only layer the overrides of instance "i" replace.
Document OneLayer(const std::string& descendants) {
  return Document(JSON(fmt::format(R"({{"children":[
    {{"id":"comp","type":"frame","children":[{{"id":"k0","type":"text","name":"Title"}}]}},
    {{"id":"i","type":"ref","ref":"comp","descendants":{}}}
  ]}})",
                                   descendants)));
}

TEST(ComponentsRecursion, ReplacementHoldingItsOwnLayerIsReplacedOnce) {
  // Wrapping a layer into a frame replaces it by a subtree that holds it again, by id or by
  // name: the inner layer is shown as it is, while other keys still reach it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"k0":{"type":"frame","children":[{"id":"k0","type":"text","name":"In"}]},"In":{"content":"x"}})",
       R"({"children":[{"content":"x","id":"k0","name":"In","type":"text"}],"id":"k0","type":"frame"})"},
      {R"({"Title":{"type":"group","children":[{"id":"n","type":"text","name":"Title"}]}})",
       R"({"children":[{"id":"n","name":"Title","type":"text"}],"id":"k0","type":"group"})"},
      // Two replacements holding each other: each is applied once along the way down.
      {R"({"k0":{"type":"frame","children":[{"id":"b"}]},"b":{"type":"group","children":[{"id":"k0"}]}})",
       R"({"children":[{"children":[{"id":"k0"}],"id":"b","type":"group"}],"id":"k0","type":"frame"})"},
  };
  for (const auto& [descendants, expect] : cases) {
    SCOPED_TRACE(descendants);
    const Document doc = OneLayer(descendants);
    const json::Value x = Expand(doc, doc.Find("i").node, "i");
    EXPECT_EQ(Text(x.Get("children").At(0)), expect);
  }
}

// Overrides k0 → [k1] → [k2] → … → [k(n-1)]: n replacements nested in one another.
std::string Chain(int n) {
  std::string d = "{";
  for (int k = 0; k < n; k++) {
    d += fmt::format(R"({}"k{}":{{"type":"frame","children":[{{"id":"k{}","type":"text"}}]}})",
                     k ? "," : "", k, k + 1);
  }
  return d + "}";
}

TEST(ComponentsRecursion, NestedReplacementsAreBounded) {
  const Document ok = OneLayer(Chain(kMaxReplacementDepth));
  const json::Value x = Expand(ok, ok.Find("i").node, "i");
  int depth = 0;
  for (json::Value n = x.Get("children").At(0); n.Get("type").AsString() == "frame";
       n = n.Get("children").At(0)) {
    depth++;
  }
  EXPECT_EQ(depth, kMaxReplacementDepth);

  const Document deep = OneLayer(Chain(kMaxReplacementDepth + 1));
  auto r = ExpandRef(deep, deep.Find("i").node, "i");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), ErrOverridesTooDeep));
  EXPECT_EQ(r.error().Text(), R"(expand instance "i": instance overrides nest replacements too deeply)");
  // Paths through the instance answer the same error.
  auto p = ResolvePath(deep, "i/k0");
  ASSERT_FALSE(p.has_value());
  EXPECT_TRUE(base::Is(p.error(), ErrOverridesTooDeep));
}

TEST(ComponentsRecursion, MultiplyingReplacementsAreBounded) {
  // Twelve replacements that each hold the eleven others: every path down uses each key once,
  // but the paths number in the hundreds of millions.
  std::string d = "{";
  for (int k = 0; k < 12; k++) {
    std::string kids;
    for (int j = 0; j < 12; j++) {
      if (j != k) kids += fmt::format(R"({}{{"id":"k{}"}})", kids.empty() ? "" : ",", j);
    }
    d += fmt::format(R"({}"k{}":{{"type":"frame","children":[{}]}})", k ? "," : "", k, kids);
  }
  const Document doc = OneLayer(d + "}");
  auto r = ExpandRef(doc, doc.Find("i").node, "i");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), ErrOverridesTooLarge));
  EXPECT_EQ(r.error().Text(), R"(expand instance "i": instance overrides replace too many layers)");
}

TEST(ComponentsRecursion, ComponentsThatHoldThemselvesExpandOneLevelAtATime) {
  // "self" holds an instance of itself; "a" and "b" hold instances of each other; an override
  // also replaces a layer of "self" by another instance of "self".
  const Document doc(JSON(R"({"children":[
    {"id":"self","type":"frame","children":[
      {"id":"again","type":"ref","ref":"self"},{"id":"t","type":"text","name":"T"}]},
    {"id":"a","type":"frame","children":[{"id":"tob","type":"ref","ref":"b"}]},
    {"id":"b","type":"frame","children":[{"id":"toa","type":"ref","ref":"a"},{"id":"end","type":"text"}]},
    {"id":"is","type":"ref","ref":"self","descendants":{"t":{"type":"ref","ref":"self"}}},
    {"id":"ia","type":"ref","ref":"a"}
  ]})"));
  const json::Value x = Expand(doc, doc.Find("is").node, "is");
  EXPECT_EQ(Text(x.Get("children")),
            R"([{"id":"again","ref":"self","type":"ref"},{"id":"t","ref":"self","type":"ref"}])");
  struct Case {
    const char* path;
    const char* id;
  };
  for (const Case& c : std::vector<Case>{{"is/again/again/again/T", "t"},
                                          {"is/t/again/t", "t"},
                                          {"ia/tob/toa/tob/toa/tob/end", "end"},
                                          {"ia/tob/toa/tob", "tob"}}) {
    auto r = ResolvePath(doc, c.path);
    ASSERT_TRUE(r.has_value()) << c.path << ": " << r.error().Text();
    EXPECT_EQ(NodeID(r->node), c.id) << c.path;
  }
}

}  // namespace
}  // namespace vantle::schema
