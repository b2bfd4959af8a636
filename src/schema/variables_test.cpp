#include "schema/variables.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

// A document whose variables cover the plain, themed and malformed cases.
Document themedDocument() {
  return Document(JSON(R"({
    "variables": {
      "accent": {"type": "color", "value": "#3B82F6"},
      "": {"type": "string", "value": "unnamed"},
      "bg": {"type": "color", "value": [
        {"value": "#FAFAF7", "theme": {"mode": "light"}},
        {"value": "#141414", "theme": {"mode": "dark"}}
      ]},
      "ink": {"type": "color", "value": [
        {"value": "#000000"},
        {"value": "#FFFFFF", "theme": {"mode": "dark", "contrast": "high"}},
        {"value": "#111111", "theme": {"mode": "dark", "contrast": 1}}
      ]},
      "blankAxis": {"type": "string", "value": [
        {"value": "first", "theme": {"mode": "light"}},
        {"value": "when no mode", "theme": {"mode": ""}}
      ]},
      "noThemes": {"type": "number",
                   "value": [{"value": 1, "theme": {}}, {"value": 2, "theme": {"n": 3}}]},
      "empty": {"type": "string", "value": []},
      "bareList": {"type": "string", "value": ["a", "b"]},
      "noValue": {"type": "string", "value": [{"theme": {"mode": "light"}}]},
      "alias": {"type": "color", "value": "$accent"},
      "self": {"type": "color", "value": "$self"},
      "notObject": "#123456",
      "nested": {"type": "string", "value": {"a": 1}}
    },
    "children": []
  })"));
}

TEST(Variables, ResolveChoosesTheValueForTheSelection) {
  const Document doc = themedDocument();
  struct Case {
    const char* value;  // JSON of the value resolved
    ThemeSelection theme;
    const char* want;  // JSON of the result
  };
  const Case cases[] = {
      {R"("$accent")", {}, R"("#3B82F6")"},
      {R"("$missing")", {}, R"("$missing")"},
      {R"("accent")", {}, R"("accent")"},
      {R"("$")", {}, R"("unnamed")"},  // "$" alone names the empty name
      {R"("$5.99")", {}, R"("$5.99")"},
      {R"("$notObject")", {}, R"("$notObject")"},
      {"42", {}, "42"},
      {"null", {}, "null"},
      // Themed: the first entry that holds wins, else the first entry is the default.
      {R"("$bg")", {{"mode", "dark"}}, R"("#141414")"},
      {R"("$bg")", {{"mode", "light"}}, R"("#FAFAF7")"},
      {R"("$bg")", {{"mode", "sepia"}}, R"("#FAFAF7")"},
      {R"("$bg")", {}, R"("#FAFAF7")"},
      {R"("$bg")", {{"density", "dark"}}, R"("#FAFAF7")"},
      // Two axes must both match; an axis of another kind is ignored, so {"mode":"dark",
      // "contrast":1} asks for the mode only. An entry without "theme" is only the default.
      {R"("$ink")", {{"mode", "dark"}, {"contrast", "high"}}, R"("#FFFFFF")"},
      {R"("$ink")", {{"mode", "dark"}}, R"("#111111")"},
      {R"("$ink")", {{"contrast", "high"}}, R"("#000000")"},
      {R"("$ink")", {{"mode", "light"}}, R"("#000000")"},
      // An axis the selection lacks reads as "".
      {R"("$blankAxis")", {}, R"("when no mode")"},
      {R"("$blankAxis")", {{"mode", "light"}}, R"("first")"},
      // A theme without string members never wins by theme.
      {R"("$noThemes")", {{"n", "3"}}, "1"},
      {R"("$empty")", {}, "[]"},
      {R"("$bareList")", {}, R"(["a","b"])"},
      {R"("$noValue")", {{"mode", "light"}}, "null"},
      {R"("$noValue")", {}, "null"},
      {R"("$nested")", {}, R"({"a":1})"},
  };
  for (const Case& c : cases) {
    const ResolvedVariables r = NewResolver(doc, c.theme);
    EXPECT_EQ(Text(r.Resolve(JSON(c.value))), c.want)
        << c.value << " with " << c.theme.size() << " axes";
  }
}

TEST(Variables, ReferencesDoNotChain) {
  const Document doc = themedDocument();
  const ResolvedVariables r = NewResolver(doc);
  // The value is taken as stored: a reference to a reference yields the inner reference text,
  // and a variable that names itself cannot loop.
  EXPECT_EQ(r.Resolve("$alias").AsString(), "$accent");
  EXPECT_EQ(r.Resolve("$self").AsString(), "$self");
  // Resolving a whole tree is one pass too.
  const json::Value tree = ResolveTree(doc, JSON(R"({"id":"a","fill":"$alias","stroke":"$bg"})"),
                                       {{"mode", "dark"}});
  EXPECT_EQ(Text(tree), R"({"fill":"$accent","id":"a","stroke":"#141414"})");
}

// A frame holding text styled through variables, references inside lists and nested objects,
// and an instance whose replacing override is a styled text node.
const char* const kStyledTree = R"({
  "variables": {
    "h1-size": {"type": "number", "value": [
      {"value": 32, "theme": {"size": "regular"}},
      {"value": 40, "theme": {"size": "large"}}
    ]},
    "accent": {"type": "color", "value": "#3B82F6"},
    "gap": {"type": "number", "value": 8}
  },
  "textStyles": {
    "Heading": {"fontFamily": "Inter", "fontSize": "$h1-size", "fontWeight": 700}
  },
  "children": [
    {"id": "f", "type": "frame", "gap": "$gap", "textStyle": "Heading",
     "fills": [{"type": "solid", "color": "$accent"}, ["$gap", "plain"]],
     "children": [
       {"id": "t1", "type": "text", "textStyle": "Heading", "fill": "$accent"},
       {"id": "t2", "type": "text", "textStyle": "Heading", "fontSize": 12, "fontWeight": null},
       {"id": "t3", "type": "text", "textStyle": "Missing", "fontSize": "$gap"},
       {"id": "i", "type": "ref", "ref": "c",
        "descendants": {"x": {"type": "text", "id": "x", "textStyle": "Heading"}}}
     ]}
  ]
})";

TEST(Variables, ResolveTreeAppliesTextStylesThroughVariables) {
  const Document doc(JSON(kStyledTree));
  const json::Value frame = doc.Find("f").node;
  const std::string before = Text(doc.Root);

  const json::Value large = ResolveTree(doc, frame, {{"size", "large"}});
  EXPECT_EQ(Text(doc.Root), before) << "ResolveTree must not touch the stored tree";
  EXPECT_FALSE(large.SameAs(frame));

  // A frame that names a style is not a text node: it gets none of the style.
  EXPECT_EQ(large.Get("gap").AsNumber(), 8);
  EXPECT_FALSE(large.Has("fontFamily"));
  EXPECT_EQ(Text(large.Get("fills")), R"([{"color":"#3B82F6","type":"solid"},[8,"plain"]])");

  const json::Value kids = large.Get("children");
  // The style's "$h1-size" is resolved in the same pass, under the selection.
  EXPECT_EQ(Text(kids.At(0)),
            R"({"fill":"#3B82F6","fontFamily":"Inter","fontSize":40,"fontWeight":700,)"
            R"("id":"t1","textStyle":"Heading","type":"text"})");
  // Its own "fontSize" wins; a null "fontWeight" takes the style's.
  EXPECT_EQ(Text(kids.At(1)),
            R"({"fontFamily":"Inter","fontSize":12,"fontWeight":700,"id":"t2",)"
            R"("textStyle":"Heading","type":"text"})");
  // A style that does not exist leaves the node's members as they are, references resolved.
  EXPECT_EQ(Text(kids.At(2)), R"({"fontSize":8,"id":"t3","textStyle":"Missing","type":"text"})");
  // Styles reach text nodes at any depth, replacing overrides included.
  EXPECT_EQ(Text(kids.At(3).Get("descendants").Get("x")),
            R"({"fontFamily":"Inter","fontSize":40,"fontWeight":700,"id":"x",)"
            R"("textStyle":"Heading","type":"text"})");
  // Without a selection the themed size takes its first entry.
  EXPECT_EQ(ResolveTree(doc, frame).Get("children").At(0).Get("fontSize").AsNumber(), 32);
}

TEST(Variables, ResolveTreeInPlaceChangesTheGivenNodes) {
  const Document doc(JSON(kStyledTree));
  const json::Value frame = doc.Find("f").node;
  const json::Value t1 = doc.Find("t1").node;
  const json::Value style = doc.Root.Get("textStyles").Get("Heading");
  const std::string styleBefore = Text(style);

  NewResolver(doc, {{"size", "regular"}}).ResolveTreeInPlace(frame);

  EXPECT_EQ(frame.Get("gap").AsNumber(), 8);
  // The nested objects are resolved where they stand, not replaced.
  EXPECT_TRUE(doc.Find("t1").node.SameAs(t1));
  EXPECT_EQ(t1.Get("fill").AsString(), "#3B82F6");
  EXPECT_EQ(t1.Get("fontSize").AsNumber(), 32);
  // The style itself keeps its reference: what the node took was a copy.
  EXPECT_EQ(Text(style), styleBefore);
}

TEST(Variables, ResolverReadsTheDocumentInPlace) {
  Document doc(JSON(R"({"children":[],"textStyles":{"S":{}}})"));
  const ResolvedVariables r = NewResolver(doc);
  // A root without variables gets an empty object, and the resolver reads that very object.
  ASSERT_TRUE(doc.Root.Get("variables").IsObject());
  EXPECT_TRUE(r.vars.SameAs(doc.Root.Get("variables")));
  EXPECT_TRUE(r.styles.SameAs(doc.Root.Get("textStyles")));
  EXPECT_TRUE(NewResolver(Document(JSON(R"({"textStyles":[]})"))).styles.IsNull());
}

TEST(Variables, VariablesIsStoredWhenMissing) {
  for (const char* root : {R"({})", R"({"variables":null})", R"({"variables":[1]})"}) {
    Document doc(JSON(root));
    json::Value vars = Variables(doc);
    vars.Set("x", JSON(R"({"type":"number","value":1})"));
    EXPECT_EQ(Text(doc.Root.Get("variables")), R"({"x":{"type":"number","value":1}})") << root;
  }
  Document doc(JSON(R"({"variables":{"a":{"type":"number","value":1}}})"));
  EXPECT_TRUE(Variables(doc).SameAs(doc.Root.Get("variables")));
}

TEST(Variables, SetVariablesMergesOrReplaces) {
  const char* const root =
      R"({"variables":{"a":{"type":"number","value":1},"b":{"type":"number","value":2}}})";
  const json::Value given =
      JSON(R"({"b":{"type":"string","value":"two"},"c":{"type":"boolean","value":true}})");

  Document merged(JSON(root));
  SetVariables(merged, given, false);
  EXPECT_EQ(Text(merged.Root.Get("variables")),
            R"({"a":{"type":"number","value":1},"b":{"type":"string","value":"two"},)"
            R"("c":{"type":"boolean","value":true}})");

  Document replaced(JSON(root));
  SetVariables(replaced, given, true);
  EXPECT_TRUE(replaced.Root.Get("variables").SameAs(given));

  Document bare(JSON("{}"));
  SetVariables(bare, given, false);
  EXPECT_EQ(Text(bare.Root.Get("variables")), Text(given));
}

}  // namespace
}  // namespace vantle::schema
