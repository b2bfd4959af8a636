#include "schema/textstyles.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

TEST(TextStyles, ValidationMessages) {
  const std::string only =
      "a text style sets only fontFamily, fontSize, fontWeight, fontStyle, lineHeight, "
      "letterSpacing, underline, strikethrough";
  struct Case {
    std::string_view name;
    std::string_view def;  // JSON
    std::string want;      // "" when the style is valid
  };
  const Case cases[] = {
      {"Heading", "{}", ""},
      {"  Heading 1", R"({"fontSize":16})", ""},  // leading spaces are part of a valid name
      {"Body",
       R"({"fontFamily":"Inter","fontSize":16,"fontWeight":600,"fontStyle":"italic",
           "lineHeight":1.5,"letterSpacing":-0.32,"underline":true,"strikethrough":false})",
       ""},
      {"Body", R"({"fontWeight":"600"})", ""},
      {"Vars",
       R"({"fontFamily":"$f","fontSize":"$s","fontWeight":"$w","fontStyle":"$st",
           "lineHeight":"$lh","letterSpacing":"$ls","underline":"$u","strikethrough":"$x"})",
       ""},
      {"", "{}", R"(invalid text style: name "" must not be empty or begin with $)"},
      {" \t", "{}", R"(invalid text style: name " \t" must not be empty or begin with $)"},
      {"$h1", "{}", R"(invalid text style: name "$h1" must not be empty or begin with $)"},
      {"H", R"("big")", R"(invalid text style: "H" must be an object of text properties)"},
      {"H", "null", R"(invalid text style: "H" must be an object of text properties)"},
      {"H", R"([{"fontSize":16}])", R"(invalid text style: "H" must be an object of text properties)"},
      {"H", R"({"color":"$accent"})", R"(invalid text style: "H" sets "color"; )" + only},
      // Keys are checked in ascending byte order: "fontSize" before "underline", "color" first.
      {"H", R"({"underline":"yes","fontSize":"16"})",
       R"(invalid text style: "H" has fontSize "16"; fontSize takes a number in px (16) or a "$variable")"},
      {"H", R"({"underline":"yes","color":1})", R"(invalid text style: "H" sets "color"; )" + only},
      {"H", R"({"fontFamily":12})",
       R"(invalid text style: "H" has fontFamily 12; fontFamily takes a string ("Inter") or a "$variable")"},
      {"H", R"({"fontSize":"$"})",
       R"(invalid text style: "H" has fontSize "$"; fontSize takes a number in px (16) or a "$variable")"},
      {"H", R"({"fontSize":null})",
       R"(invalid text style: "H" has fontSize <nil>; fontSize takes a number in px (16) or a "$variable")"},
      {"H", R"({"fontWeight":true})",
       R"(invalid text style: "H" has fontWeight true; fontWeight takes a number (600) or a string ("600") or a "$variable")"},
      {"H", R"({"fontStyle":1e21})",
       R"(invalid text style: "H" has fontStyle 1e+21; fontStyle takes a string ("italic") or a "$variable")"},
      {"H", R"({"lineHeight":[1.5]})",
       R"(invalid text style: "H" has lineHeight []interface {}{1.5}; lineHeight takes a number, a ratio of the font size (1.5) or a "$variable")"},
      {"H", R"({"letterSpacing":"-0.02em"})",
       R"(invalid text style: "H" has letterSpacing "-0.02em"; letterSpacing takes a number in px (-0.32) or a string in em, % or px ("-0.02em") or a "$variable")"},
      {"H", R"({"underline":1})",
       R"(invalid text style: "H" has underline 1; underline takes true or false or a "$variable")"},
      {"H", R"({"strikethrough":{"on":true}})",
       R"(invalid text style: "H" has strikethrough map[string]interface {}{"on":true}; strikethrough takes true or false or a "$variable")"},
  };
  for (const Case& c : cases) {
    const base::Status st = ValidateTextStyle(c.name, JSON(c.def));
    if (c.want.empty()) {
      EXPECT_TRUE(st.has_value()) << c.name << " " << c.def << ": " << st.error().Text();
      continue;
    }
    ASSERT_FALSE(st.has_value()) << c.name << " " << c.def;
    EXPECT_EQ(st.error().Text(), c.want);
    EXPECT_TRUE(base::Is(st.error(), ErrBadTextStyle)) << c.want;
  }
  // A record from the script side keeps its members in the order given; they are still
  // checked by key.
  const json::Value record = json::Value::Record({{"underline", "yes"}, {"fontSize", "16"}});
  const base::Status st = ValidateTextStyle("H", record);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(),
            R"(invalid text style: "H" has fontSize "16"; fontSize takes a number in px (16) or a "$variable")");
}

TEST(TextStyles, SetTextStylesMergesOrReplacesAndNeverLeavesAnEmptyTable) {
  const char* const root =
      R"({"textStyles":{"A":{"fontSize":10},"B":{"fontSize":20,"underline":true}}})";

  Document merged(JSON(root));
  SetTextStyles(merged, JSON(R"({"B":{"fontWeight":700},"C":{}})"), false);
  EXPECT_EQ(Text(merged.Root.Get("textStyles")),
            R"({"A":{"fontSize":10},"B":{"fontWeight":700},"C":{}})")
      << "a given style replaces the old one whole";

  Document replaced(JSON(root));
  SetTextStyles(replaced, JSON(R"({"C":{"fontSize":1}})"), true);
  EXPECT_EQ(Text(TextStyles(replaced)), R"({"C":{"fontSize":1}})");

  Document cleared(JSON(root));
  SetTextStyles(cleared, JSON("{}"), true);
  EXPECT_FALSE(cleared.Root.Has("textStyles"));
  EXPECT_TRUE(TextStyles(cleared).IsNull());

  Document none(JSON(R"({"children":[]})"));
  SetTextStyles(none, JSON("{}"), false);
  EXPECT_EQ(Text(none.Root), R"({"children":[]})");

  Document malformed(JSON(R"({"textStyles":["A"]})"));
  EXPECT_TRUE(TextStyles(malformed).IsNull());
  SetTextStyles(malformed, JSON(R"({"A":{}})"), false);
  EXPECT_EQ(Text(TextStyles(malformed)), R"({"A":{}})");
}

TEST(TextStyles, ApplyGivesTextNodesWhatTheyLack) {
  const json::Value styles = JSON(R"({
    "S": {"fontFamily": "Inter", "fontSize": 16, "color": "red", "letterSpacing": [1]}
  })");
  struct Case {
    std::string_view node;
    std::string_view want;
  };
  const Case cases[] = {
      {R"({"type":"text","textStyle":"S"})",
       R"({"fontFamily":"Inter","fontSize":16,"letterSpacing":[1],"textStyle":"S","type":"text"})"},
      // Its own value wins; null counts as unset. Members outside the eight are not copied.
      {R"({"type":"text","textStyle":"S","fontSize":12,"fontFamily":null})",
       R"({"fontFamily":"Inter","fontSize":12,"letterSpacing":[1],"textStyle":"S","type":"text"})"},
      {R"({"type":"frame","textStyle":"S"})", R"({"textStyle":"S","type":"frame"})"},
      {R"({"textStyle":"S"})", R"({"textStyle":"S"})"},
      {R"({"type":"text","textStyle":"Missing"})", R"({"textStyle":"Missing","type":"text"})"},
      {R"({"type":"text","textStyle":""})", R"({"textStyle":"","type":"text"})"},
      {R"({"type":"text","textStyle":null})", R"({"textStyle":null,"type":"text"})"},
  };
  for (const Case& c : cases) {
    const json::Value node = JSON(c.node);
    applyTextStyle(node, styles);
    EXPECT_EQ(Text(node), c.want) << c.node;
  }
  // What a node takes is a copy of the style's value.
  const json::Value node = JSON(R"({"type":"text","textStyle":"S"})");
  applyTextStyle(node, styles);
  EXPECT_FALSE(node.Get("letterSpacing").SameAs(styles.Get("S").Get("letterSpacing")));
  applyTextStyle(node, json::Value());  // a document without styles
}

// Uses of "Body" everywhere a use can stand: text and a frame in a frame, an instance of a
// frame component with property overrides (by id, by name, for a missing layer), a replacing
// override, an instance of a text component that has a style of its own, and an instance whose
// component is gone. "Heading" uses stand beside them and must be left alone.
const char* const kUses = R"({
  "textStyles": {
    "Body": {"fontFamily": "Inter", "fontSize": 16, "fontWeight": 400},
    "Heading": {"fontSize": 32}
  },
  "children": [
    {"id": "f1", "type": "frame", "textStyle": "Body", "children": [
      {"id": "t1", "type": "text", "textStyle": "Body", "fontSize": 20},
      {"id": "t2", "type": "text", "textStyle": "Body", "fontWeight": null}
    ]},
    {"id": "card", "type": "frame", "reusable": true, "children": [
      {"id": "lbl", "type": "text", "name": "Label", "textStyle": "Heading", "fontWeight": 700},
      {"id": "plain", "type": "text", "name": "Plain", "fontSize": 14}
    ]},
    {"id": "tc", "type": "text", "reusable": true, "textStyle": "Heading", "fontSize": 12},
    {"id": "i1", "type": "ref", "ref": "card", "textStyle": "Body", "descendants": {
      "card/lbl": {"textStyle": "Body"},
      "Plain": {"textStyle": "Body", "fontSize": null},
      "gone": {"textStyle": "Body"},
      "swap": {"type": "text", "id": "r", "textStyle": "Body"},
      "other": {"textStyle": "Heading"}
    }},
    {"id": "i2", "type": "ref", "ref": "tc", "textStyle": "Body"},
    {"id": "i3", "type": "ref", "ref": "nowhere", "textStyle": "Body"}
  ]
})";

TEST(TextStyles, DetachWritesTheStyleIntoEveryUse) {
  Document doc(JSON(kUses));
  const json::Value body = TextStyles(doc).Get("Body");
  EXPECT_EQ(DetachTextStyle(doc, "Body"), 10);

  auto node = [&](std::string_view id) { return Text(doc.Find(id).node); };
  const json::Value overrides = doc.Find("i1").node.Get("descendants");
  auto override = [&](std::string_view key) { return Text(overrides.Get(key)); };

  // A frame, and an instance of a frame component, only lose the reference.
  EXPECT_FALSE(doc.Find("f1").node.Has("textStyle"));
  EXPECT_FALSE(doc.Find("f1").node.Has("fontFamily"));
  EXPECT_FALSE(doc.Find("i1").node.Has("textStyle"));
  EXPECT_FALSE(doc.Find("i1").node.Has("fontFamily"));
  // Text keeps what it sets; null counts as unset.
  EXPECT_EQ(node("t1"), R"({"fontFamily":"Inter","fontSize":20,"fontWeight":400,"id":"t1","type":"text"})");
  EXPECT_EQ(node("t2"), R"({"fontFamily":"Inter","fontSize":16,"fontWeight":400,"id":"t2","type":"text"})");
  // The override of "lbl" inherits its weight from the component's layer, and gets a null
  // style so that the layer's own "Heading" does not come back.
  EXPECT_EQ(override("card/lbl"), R"({"fontFamily":"Inter","fontSize":16,"textStyle":null})");
  // A null the override sets itself is unset: it takes the style's size over the layer's 14.
  EXPECT_EQ(override("Plain"), R"({"fontFamily":"Inter","fontSize":16,"fontWeight":400})");
  EXPECT_EQ(override("gone"), R"({"fontFamily":"Inter","fontSize":16,"fontWeight":400})");
  EXPECT_EQ(override("swap"),
            R"({"fontFamily":"Inter","fontSize":16,"fontWeight":400,"id":"r","type":"text"})");
  EXPECT_EQ(override("other"), R"({"textStyle":"Heading"})");
  // An instance of a text component takes what the component does not set, and hides the
  // component's own style.
  EXPECT_EQ(node("i2"),
            R"({"fontFamily":"Inter","fontWeight":400,"id":"i2","ref":"tc","textStyle":null,"type":"ref"})");
  // An instance whose component is gone has no type to go by: it takes the whole style.
  EXPECT_EQ(node("i3"),
            R"({"fontFamily":"Inter","fontSize":16,"fontWeight":400,"id":"i3","ref":"nowhere","type":"ref"})");
  // Components and the style itself are untouched.
  EXPECT_EQ(node("lbl"),
            R"({"fontWeight":700,"id":"lbl","name":"Label","textStyle":"Heading","type":"text"})");
  EXPECT_TRUE(TextStyles(doc).Get("Body").SameAs(body));
  EXPECT_EQ(Text(body), R"({"fontFamily":"Inter","fontSize":16,"fontWeight":400})");
  // Nothing refers to it any more.
  EXPECT_EQ(DetachTextStyle(doc, "Body"), 0);
}

TEST(TextStyles, DetachOfAMissingStyleOnlyDropsTheReferences) {
  Document doc(JSON(R"({"children":[
    {"id":"c","type":"frame","children":[{"id":"lbl","type":"text","textStyle":"Heading"}]},
    {"id":"t","type":"text","textStyle":"Gone","fill":"#000"},
    {"id":"i","type":"ref","ref":"c","descendants":{"lbl":{"textStyle":"Gone"}}}
  ]})"));
  EXPECT_EQ(DetachTextStyle(doc, "Gone"), 2);
  EXPECT_EQ(Text(doc.Find("t").node), R"({"fill":"#000","id":"t","type":"text"})");
  EXPECT_EQ(Text(doc.Find("i").node.Get("descendants")), R"({"lbl":{"textStyle":null}})");
}

// How many nodes and overrides of the tree name the style.
int usesOf(const Document& doc, std::string_view name) {
  const std::string text = Text(doc.Root);
  const std::string needle = "\"textStyle\":\"" + std::string(name) + "\"";
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

TEST(TextStyles, RenameMovesTheStyleAndEveryUse) {
  Document doc(JSON(kUses));
  const json::Value body = TextStyles(doc).Get("Body");
  ASSERT_EQ(usesOf(doc, "Body"), 10);
  ASSERT_EQ(usesOf(doc, "Heading"), 3);

  const auto renamed = RenameTextStyle(doc, "Body", "Copy");
  ASSERT_TRUE(renamed.has_value()) << renamed.error().Text();
  EXPECT_EQ(*renamed, 10) << "nodes, instances, property overrides and replacing overrides";
  EXPECT_EQ(usesOf(doc, "Body"), 0);
  EXPECT_EQ(usesOf(doc, "Copy"), 10);
  EXPECT_EQ(usesOf(doc, "Heading"), 3);
  EXPECT_FALSE(TextStyles(doc).Has("Body"));
  EXPECT_TRUE(TextStyles(doc).Get("Copy").SameAs(body));
  EXPECT_EQ(doc.Find("i1").node.Get("descendants").Get("swap").Get("textStyle").AsString(), "Copy");

  // Renaming to its own name changes nothing.
  const std::string before = Text(doc.Root);
  const auto same = RenameTextStyle(doc, "Copy", "Copy");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, 0);
  EXPECT_EQ(Text(doc.Root), before);
}

TEST(TextStyles, RenameFailuresChangeNothing) {
  struct Case {
    std::string_view from, to;
    std::string_view want;
  };
  const Case cases[] = {
      {"Nope", "Other", R"(invalid text style: no text style "Nope")"},
      {"Nope", "Nope", R"(invalid text style: no text style "Nope")"},
      {"Body", "Heading", R"(invalid text style: a text style "Heading" already exists)"},
      {"Body", "$body", R"(invalid text style: name "$body" must not be empty or begin with $)"},
      {"Body", "  ", R"(invalid text style: name "  " must not be empty or begin with $)"},
      // The style is checked again under its new name.
      {"Loose", "Tight",
       R"(invalid text style: "Tight" has fontSize "16px"; fontSize takes a number in px (16) or a "$variable")"},
  };
  for (const Case& c : cases) {
    Document doc(JSON(kUses));
    TextStyles(doc).Set("Loose", JSON(R"({"fontSize":"16px"})"));
    doc.Find("t1").node.Set("textStyle", "Loose");
    const std::string before = Text(doc.Root);
    const auto r = RenameTextStyle(doc, c.from, c.to);
    ASSERT_FALSE(r.has_value()) << c.from << " -> " << c.to;
    EXPECT_EQ(r.error().Text(), c.want);
    EXPECT_TRUE(base::Is(r.error(), ErrBadTextStyle));
    EXPECT_EQ(Text(doc.Root), before) << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace vantle::schema
