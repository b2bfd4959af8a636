/*
 * Runs whole conversions and compares the resulting nodes, as compact JSON, with spelled-out text;
 * the converter's own methods are not called directly. Most tests walk a table of cases, build a
 * file with one page and one layer from each and convert it. Many also compare the warnings or the
 * collected images as a whole, so a stray entry fails too. The last test starts a step earlier,
 * with an encoded canvas that goes through parseCanvas, and so ties the decoder's output to what
 * the conversion reads.
 */
#include <gtest/gtest.h>

#include <limits>

#include "figma/convert.h"
#include "figma/convert_testing.h"
#include "figma/convert_values.h"

namespace vantle::figma {
namespace {

using testing::Change;
using testing::FileBuilder;
using testing::J;
using testing::kPage;
using testing::MustConvert;
using testing::OnlyNode;
using testing::Paged;
using testing::PathBlob;
using testing::Size;
using testing::Solid;
using testing::TopNodes;
using testing::Tree;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The members of n named by keys, as compact JSON.
std::string pick(const json::Value& n, std::initializer_list<const char*> keys) {
  // Missing members are skipped instead of being written as null, so an expected string also shows
  // what the conversion must not write. The printed order is by name and not that of keys: the
  // stroke test asks for strokeWidth second, yet expects it last.
  json::Value got = json::Value::Object();
  for (const char* key : keys) {
    if (n.Has(key)) got.Set(key, n.Get(key));
  }
  return J(got);
}

// ---- paints ----

TEST(ConvertPaintTest, SolidPaints) {
  // Channels are scaled to 255 and rounded: 0.5 becomes 80 in hex, for a colour as for the alpha,
  // which is left out when it is full. NaN counts as 0, so a NaN opacity gives alpha 00 and not an
  // opaque colour. One visible paint yields a plain string, two an array in list order.
  struct Case {
    const char* name;
    Tree paints;
    const char* fill;  // "" for none
  } cases[] = {
      {"half opacity", Tree::List({Solid(1, 0.5, 0, {{"opacity", 0.5}})}), R"("#FF800080")"},
      {"full opacity", Tree::List({Solid(1, 0.5, 0)}), R"("#FF8000")"},
      {"one of two visible", Tree::List({Solid(0, 0, 1, {{"visible", false}}), Solid(0, 1, 0)}), R"("#00FF00")"},
      {"two visible", Tree::List({Solid(0, 0, 1), Solid(0, 1, 0, {{"visible", true}})}), R"(["#0000FF","#00FF00"])"},
      {"NaN colour and opacity", Tree::List({Solid(nan, 1, 0, {{"opacity", nan}})}), R"("#00FF0000")"},
      {"items that are not maps", Tree::List({Tree(1), Tree("SOLID"), Solid(1, 1, 1)}), R"("#FFFFFF")"},
      {"all hidden", Tree::List({Solid(1, 1, 1, {{"visible", false}})}), ""},
      {"not a list", Solid(1, 1, 1), ""},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Paged(f).Add(Change(2, kPage, "RECTANGLE", {{"fillPaints", c.paints}}));
    json::Value n = OnlyNode(f);
    EXPECT_EQ(n.Has("fill") ? J(n.Get("fill")) : "", c.fill) << c.name;
  }
}

// Checks three results of an image fill together: the value on the node, the image file collected
// and the warnings. The "fill" case has an opacity of 0.2 and expects the same value as a case
// without one, since image fills carry no opacity.
TEST(ConvertPaintTest, ImageFills) {
  // The bytes cover a leading zero digit and values above 0x7f: 01 must not shrink to "1", and ff
  // must not be read as negative.
  const std::string hash = "\x01\xab\xff";
  struct Case {
    const char* name;
    Tree::MapT paint;
    const char* want;
  } cases[] = {
      {"fill", {{"imageScaleMode", "FILL"}, {"opacity", 0.2}}, R"({"mode":"cover","type":"image","url":"figma-image:01abff"})"},
      {"fit", {{"imageScaleMode", "FIT"}}, R"({"mode":"contain","type":"image","url":"figma-image:01abff"})"},
      {"stretch", {{"imageScaleMode", "STRETCH"}}, R"({"mode":"stretch","type":"image","url":"figma-image:01abff"})"},
      {"tile", {{"imageScaleMode", "TILE"}}, R"({"mode":"cover","type":"image","url":"figma-image:01abff"})"},
      {"no mode", {}, R"({"mode":"cover","type":"image","url":"figma-image:01abff"})"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Tree::MapT paint = {{"type", "IMAGE"}, {"image", Tree::Map({{"hash", testing::Blob{hash}}})}};
    for (const auto& m : c.paint) paint.push_back(m);
    Paged(f).Add(Change(2, kPage, "RECTANGLE", {{"fillPaints", Tree::List({Tree::Map(paint)})}}));
    // The second image is in the file but no fill names it, so it must be missing from Images;
    // otherwise the result would carry files that nothing uses.
    f.AddImage("01abff", "PNG bytes").AddImage("ffff", "unused");
    Result r = MustConvert(f);
    EXPECT_EQ(J(r.Pages[0].Nodes[0].Get("fill")), c.want) << c.name;
    EXPECT_EQ(r.Images, (std::map<std::string, std::string>{{"01abff", "PNG bytes"}})) << c.name;
    // Only tiling loses something, so it alone warns. The name is wrapped in a string_view because
    // == on two char pointers would compare addresses.
    EXPECT_EQ(r.Warnings, std::string_view(c.name) == "tile"
                              ? std::vector<std::string>{"1 tiled images were imported stretched to cover"}
                              : std::vector<std::string>{})
        << c.name;
  }
}

// Four layers reach the gray in different ways: a hash the file lacks, an image without bytes, an
// empty hash and no image member at all. They share one warning that counts them, and nothing is
// collected.
TEST(ConvertPaintTest, MissingImagesBecomeGray) {
  FileBuilder f;
  Paged(f);
  auto imagePaint = [](std::string hash) {
    return Tree::Map({{"type", "IMAGE"}, {"opacity", 0.5}, {"image", Tree::Map({{"hash", testing::Blob{hash}}})}});
  };
  f.Add(Change(2, kPage, "RECTANGLE", {{"fillPaints", Tree::List({imagePaint("\x12\x34")})}}, "a"));  // not in file
  f.Add(Change(3, kPage, "RECTANGLE", {{"fillPaints", Tree::List({imagePaint("\x56")})}}, "b"));       // empty file
  f.Add(Change(4, kPage, "RECTANGLE", {{"fillPaints", Tree::List({imagePaint("")})}}, "c"));           // no hash
  f.Add(Change(5, kPage, "RECTANGLE", {{"fillPaints", Tree::List({Tree::Map({{"type", "IMAGE"}})})}}, "d"));
  f.AddImage("56", "");
  Result r = MustConvert(f);
  for (const json::Value& n : r.Pages[0].Nodes) EXPECT_EQ(J(n.Get("fill")), R"("#D9D9D9")");
  EXPECT_TRUE(r.Images.empty());
  EXPECT_EQ(r.Warnings, std::vector<std::string>{
                            "4 image fills had no image file (a pasted selection carries none) and became gray"});
}

TEST(ConvertPaintTest, Gradients) {
  // The third stop is not a map and must stay in the list as black at 0. The second checks that
  // the position 0.3333 is rounded to 0.33 and that a stop's own alpha of 0.5 is written as 80.
  Tree stops = Tree::List({Tree::Map({{"color", Tree::Map({{"r", 1}, {"g", 0}, {"b", 0}, {"a", 1}})}, {"position", 0}}),
                           Tree::Map({{"color", Tree::Map({{"r", 0}, {"g", 0}, {"b", 1}, {"a", 0.5}})},
                                      {"position", 0.3333}}),
                           Tree(7)});
  // identity lets the gradient run left to right. swap exchanges x and y, so it runs top to
  // bottom: on the 200 by 100 box from (100, 0) to (100, 100), which is rotation 0. flat sends
  // every point to (0.5, 0.5) and so has no inverse.
  Tree identity = Tree::Map({{"m00", 1}, {"m01", 0}, {"m02", 0}, {"m10", 0}, {"m11", 1}, {"m12", 0}});
  Tree swap = Tree::Map({{"m00", 0}, {"m01", 1}, {"m02", 0}, {"m10", 1}, {"m11", 0}, {"m12", 0}});
  Tree flat = Tree::Map({{"m00", 0}, {"m01", 0}, {"m02", 0.5}, {"m10", 0}, {"m11", 0}, {"m12", 0.5}});
  const char* colors = R"("colors":[{"color":"#FF0000","position":0},{"color":"#0000FF80","position":0.33},)"
                       R"({"color":"#000000","position":0}])";
  // With identity, linear expects -90 and angular 90 for the same direction to the right, because
  // linear counts from down and angular from up. The degenerate case is a radial paint that comes
  // out as linear, without a rotation but with all its colours.
  struct Case {
    const char* name;
    const char* type;
    Tree transform;
    std::string want;
    const char* warning;
  } cases[] = {
      {"left to right", "GRADIENT_LINEAR", identity,
       std::string(R"({)") + colors + R"(,"gradientType":"linear","rotation":-90,"type":"gradient"})", nullptr},
      {"top to bottom", "GRADIENT_LINEAR", swap,
       std::string(R"({)") + colors + R"(,"gradientType":"linear","rotation":0,"type":"gradient"})", nullptr},
      {"radial", "GRADIENT_RADIAL", identity,
       std::string(R"({)") + colors + R"(,"gradientType":"radial","type":"gradient"})", nullptr},
      {"diamond", "GRADIENT_DIAMOND", identity,
       std::string(R"({)") + colors + R"(,"gradientType":"radial","type":"gradient"})",
       "1 diamond gradients were imported as radial"},
      {"angular", "GRADIENT_ANGULAR", identity,
       std::string(R"({)") + colors + R"(,"gradientType":"angular","rotation":90,"type":"gradient"})", nullptr},
      {"degenerate radial", "GRADIENT_RADIAL", flat,
       std::string(R"({)") + colors + R"(,"gradientType":"linear","type":"gradient"})", nullptr},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Paged(f).Add(Change(2, kPage, "RECTANGLE",
                        {{"size", Size(200, 100)},
                         {"fillPaints", Tree::List({Tree::Map({{"type", c.type}, {"stops", stops}, {"transform", c.transform}})})}}));
    Result r = MustConvert(f);
    EXPECT_EQ(J(r.Pages[0].Nodes[0].Get("fill")), c.want) << c.name;
    EXPECT_EQ(r.Warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{}) << c.name;
  }

  // The paint's opacity reaches the stops' alpha; a stop that is not a map is black at it.
  FileBuilder f;
  Paged(f).Add(Change(2, kPage, "RECTANGLE",
                      {{"fillPaints", Tree::List({Tree::Map({{"type", "GRADIENT_LINEAR"}, {"opacity", 0.5},
                                                             {"stops", Tree::List({Tree(0)})}})})}}));
  EXPECT_EQ(J(OnlyNode(f).Get("fill").Get("colors")), R"([{"color":"#00000080","position":0}])");
}

// ---- strokes and effects ----

TEST(ConvertStrokeTest, StrokeMembers) {
  // Every case gets the same red stroke paint, so an expected "{}" shows that a missing or
  // negative weight suppresses the stroke together with its cap. With independent sides
  // strokeWidth is an object: the left weight 3.333 is rounded to 3.33, and bottom and right,
  // which are not given, are 0.
  struct Case {
    const char* name;
    Tree::MapT members;
    const char* want;
  } cases[] = {
      {"plain", {{"strokeWeight", 1.5}}, R"({"stroke":"#FF0000","strokeWidth":1.5})"},
      {"caps joins alignment",
       {{"strokeWeight", 2}, {"strokeCap", "ROUND"}, {"strokeJoin", "BEVEL"}, {"strokeAlign", "INSIDE"}},
       R"({"stroke":"#FF0000","strokeLinealignment":"inside","strokeLinecap":"round","strokeLinejoin":"bevel","strokeWidth":2})"},
      {"square round outside",
       {{"strokeWeight", 2}, {"strokeCap", "SQUARE"}, {"strokeJoin", "ROUND"}, {"strokeAlign", "OUTSIDE"}},
       R"({"stroke":"#FF0000","strokeLinealignment":"outside","strokeLinecap":"square","strokeLinejoin":"round","strokeWidth":2})"},
      {"no cap and mitre join write nothing",
       {{"strokeWeight", 2}, {"strokeCap", "NONE"}, {"strokeJoin", "MITER"}, {"strokeAlign", "CENTER"}},
       R"({"stroke":"#FF0000","strokeLinealignment":"center","strokeWidth":2})"},
      {"independent sides",
       {{"strokeWeight", 1}, {"borderStrokeWeightsIndependent", true}, {"borderTopWeight", 1}, {"borderLeftWeight", 3.333}},
       R"({"stroke":"#FF0000","strokeWidth":{"bottom":0,"left":3.33,"right":0,"top":1}})"},
      {"no weight", {{"strokeCap", "ROUND"}}, "{}"},
      {"negative weight", {{"strokeWeight", -1}}, "{}"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Tree::MapT members = c.members;
    members.push_back({"strokePaints", Tree::List({Solid(1, 0, 0)})});
    Paged(f).Add(Change(2, kPage, "RECTANGLE", members));
    EXPECT_EQ(pick(OnlyNode(f), {"stroke", "strokeWidth", "strokeLinecap", "strokeLinejoin", "strokeLinealignment"}),
              c.want)
        << c.name;
  }
}

// Seven entries go in and four come out, in the same order: the hidden shadow, the unknown type
// and the string are dropped without a warning. The first shadow checks that 2.346 is rounded to
// 2.35 and that alpha 0.25 becomes 40 in hex (0.25 * 255 is 63.75, rounded to 64). The inner
// shadow gives no numbers and no colour and expects zeros and black.
TEST(ConvertStrokeTest, Effects) {
  Tree effects = Tree::List({
      Tree::Map({{"type", "DROP_SHADOW"}, {"offset", Tree::Map({{"x", 1}, {"y", 2.346}})}, {"radius", 4}, {"spread", 1},
                 {"color", Tree::Map({{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0.25}})}}),
      Tree::Map({{"type", "INNER_SHADOW"}, {"visible", true}}),
      Tree::Map({{"type", "FOREGROUND_BLUR"}, {"radius", 8}}),
      Tree::Map({{"type", "BACKGROUND_BLUR"}, {"radius", 12.5}}),
      Tree::Map({{"type", "DROP_SHADOW"}, {"visible", false}}),
      Tree::Map({{"type", "NOISE"}}),
      Tree("shadow"),
  });
  FileBuilder f;
  Paged(f).Add(Change(2, kPage, "RECTANGLE", {{"effects", effects}}));
  Result r = MustConvert(f);
  EXPECT_EQ(J(r.Pages[0].Nodes[0].Get("effect")),
            R"([{"blur":4,"color":"#00000040","offset":{"x":1,"y":2.35},"shadowType":"outer","spread":1,"type":"shadow"},)"
            R"({"blur":0,"color":"#000000","offset":{"x":0,"y":0},"shadowType":"inner","spread":0,"type":"shadow"},)"
            R"({"radius":8,"type":"blur"},{"radius":12.5,"type":"background_blur"}])");
  EXPECT_TRUE(r.Warnings.empty());

  // When nothing converts, the member must be missing, not an empty array.
  FileBuilder none;
  Paged(none).Add(Change(2, kPage, "RECTANGLE", {{"effects", Tree::List({Tree::Map({{"type", "NOISE"}})})}}));
  EXPECT_FALSE(OnlyNode(none).Has("effect"));
}

// ---- text ----

TEST(ConvertTextTest, Typography) {
  // The bare case shows the defaults that the others start from. A size of 0 falls back to 12
  // before the line height is worked out, so 18 pixels give 1.5. RAW is a unit for line height but
  // not for letter spacing, and AUTO is not one for line height, so those write nothing.
  struct Case {
    const char* name;
    Tree::MapT members;
    const char* want;
  } cases[] = {
      {"bare", {}, R"({"content":"","fill":"#000000","fontSize":12,"textGrowth":"fixed-width-height"})"},
      {"bold family",
       {{"fontName", Tree::Map({{"family", "Inter"}, {"style", "Bold"}})}, {"fontSize", 16}},
       R"({"content":"","fill":"#000000","fontFamily":"Inter","fontSize":16,"fontWeight":"700","textGrowth":"fixed-width-height"})"},
      {"italic without family",
       {{"fontName", Tree::Map({{"family", ""}, {"style", "SemiBold Italic"}})}},
       R"({"content":"","fill":"#000000","fontSize":12,"fontStyle":"italic","fontWeight":"600","textGrowth":"fixed-width-height"})"},
      {"pixel line height",
       {{"fontSize", 16}, {"lineHeight", Tree::Map({{"value", 24}, {"units", "PIXELS"}})},
        {"letterSpacing", Tree::Map({{"value", 1.5}, {"units", "PIXELS"}})}},
       R"({"content":"","fill":"#000000","fontSize":16,"letterSpacing":1.5,"lineHeight":1.5,"textGrowth":"fixed-width-height"})"},
      {"percent units",
       {{"fontSize", 20}, {"lineHeight", Tree::Map({{"value", 150}, {"units", "PERCENT"}})},
        {"letterSpacing", Tree::Map({{"value", 2}, {"units", "PERCENT"}})}},
       R"({"content":"","fill":"#000000","fontSize":20,"letterSpacing":0.4,"lineHeight":1.5,"textGrowth":"fixed-width-height"})"},
      {"raw and unknown units",
       {{"lineHeight", Tree::Map({{"value", 1.25}, {"units", "RAW"}})},
        {"letterSpacing", Tree::Map({{"value", 3}, {"units", "RAW"}})}},
       R"({"content":"","fill":"#000000","fontSize":12,"lineHeight":1.25,"textGrowth":"fixed-width-height"})"},
      {"auto line height", {{"lineHeight", Tree::Map({{"value", 100}, {"units", "AUTO"}})}},
       R"({"content":"","fill":"#000000","fontSize":12,"textGrowth":"fixed-width-height"})"},
      {"font size not above 0",
       {{"fontSize", 0}, {"lineHeight", Tree::Map({{"value", 18}, {"units", "PIXELS"}})}},
       R"({"content":"","fill":"#000000","fontSize":12,"lineHeight":1.5,"textGrowth":"fixed-width-height"})"},
      {"alignment and decoration",
       {{"textAlignHorizontal", "JUSTIFIED"}, {"textAlignVertical", "CENTER"}, {"textDecoration", "UNDERLINE"}},
       R"({"content":"","fill":"#000000","fontSize":12,"textAlign":"justify","textAlignVertical":"middle","textGrowth":"fixed-width-height","underline":true})"},
      {"other alignment",
       {{"textAlignHorizontal", "RIGHT"}, {"textAlignVertical", "BOTTOM"}, {"textDecoration", "STRIKETHROUGH"}},
       R"({"content":"","fill":"#000000","fontSize":12,"strikethrough":true,"textAlign":"right","textAlignVertical":"bottom","textGrowth":"fixed-width-height"})"},
      {"fill from paints", {{"fillPaints", Tree::List({Solid(0, 0, 1)})}},
       R"({"content":"","fill":"#0000FF","fontSize":12,"textGrowth":"fixed-width-height"})"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Paged(f).Add(Change(2, kPage, "TEXT", c.members));
    EXPECT_EQ(pick(OnlyNode(f), {"content", "fill", "fontFamily", "fontSize", "fontStyle", "fontWeight", "letterSpacing",
                                 "lineHeight", "textAlign", "textAlignVertical", "textGrowth", "underline",
                                 "strikethrough"}),
              c.want)
        << c.name;
  }
}

TEST(ConvertTextTest, GrowthDecidesTheSize) {
  // WIDTH_AND_HEIGHT lets the text set its own box, so the width and height from the file must not
  // be written. HEIGHT still keeps the height of 20 beside "fixed-width"; TRUNCATE and NONE both
  // mean a box fixed in both directions.
  struct Case {
    const char* resize;
    const char* want;
  } cases[] = {
      {"HEIGHT", R"({"height":20,"textGrowth":"fixed-width","width":80})"},
      {"WIDTH_AND_HEIGHT", R"({"textGrowth":"auto"})"},
      {"TRUNCATE", R"({"height":20,"textGrowth":"fixed-width-height","width":80})"},
      {"NONE", R"({"height":20,"textGrowth":"fixed-width-height","width":80})"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Paged(f).Add(Change(2, kPage, "TEXT", {{"textAutoResize", c.resize}, {"size", Size(80, 20)}}));
    EXPECT_EQ(pick(OnlyNode(f), {"width", "height", "textGrowth"}), c.want) << c.resize;
  }
}

TEST(ConvertTextTest, TextCaseUsesFullCaseMapping) {
  // Some of these mappings change the number of characters, which a per-character mapping cannot
  // do: ß becomes SS, the ligature U+FB01 becomes FI, and U+0130 becomes i with the combining dot
  // U+0307. The first text grows from 9 to 11 UTF-16 units, within the 16 spare units of the first
  // ICU call. TITLE leaves the text as it is. An invalid byte becomes U+FFFD, the bytes EF BF BD,
  // and the text around it is still mapped.
  struct Case {
    const char* textCase;
    const char* in;
    const char* want;
  } cases[] = {
      {"UPPER", "stra\u00dfe \ufb01x", "STRASSE FIX"},
      {"LOWER", "\u00c0B \u0130", "\u00e0b i\u0307"},
      {"TITLE", "mixed Case", "mixed Case"},
      {"UPPER", "bad \xff byte", "BAD \xef\xbf\xbd BYTE"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Paged(f).Add(Change(2, kPage, "TEXT", {{"textCase", c.textCase}, {"textData", Tree::Map({{"characters", c.in}})}}));
    EXPECT_EQ(OnlyNode(f).Get("content").AsString(), c.want) << c.in;
  }
}

// The expected order of the warnings follows the order of work in the text step: the paints are
// converted, and report their loss, before the override table is looked at.
TEST(ConvertTextTest, MixedStylesAreCounted) {
  FileBuilder f;
  Paged(f);
  // One entry in the table is enough to count as mixed, even an empty map. The VIDEO paint yields
  // no value, so the fill falls back to black.
  f.Add(Change(2, kPage, "TEXT",
               {{"textData", Tree::Map({{"characters", "ab"}, {"styleOverrideTable", Tree::List({Tree::Map({})})}})},
                {"fillPaints", Tree::List({Tree::Map({{"type", "VIDEO"}})})}},
               "a"));
  // A table without entries must not be counted, so the warning still says 1.
  f.Add(Change(3, kPage, "TEXT", {{"textData", Tree::Map({{"styleOverrideTable", Tree::List({})}})}}, "b"));
  Result r = MustConvert(f);
  EXPECT_EQ(J(r.Pages[0].Nodes[0].Get("fill")), R"("#000000")");
  EXPECT_EQ(r.Warnings, (std::vector<std::string>{"1 fills of an unsupported kind (video, emoji) were left out",
                                                  "1 text layers mix several styles; each uses its first style"}));
}

// ---- vectors ----

Tree geometryEntry(double blob, const char* rule = nullptr) {
  // blob is a double so that cases can pass an index that no blob could have: -1, 1e300 or NaN.
  // Without a rule the member is left out instead of being empty.
  Tree::MapT m = {{"commandsBlob", blob}};
  if (rule != nullptr) m.push_back({"windingRule", rule});
  return Tree::Map(std::move(m));
}

TEST(ConvertVectorTest, Outlines) {
  // The cases name the blobs by their place in the AddBlob calls below: 0 is the triangle, 1 the
  // square, 2 cut, 3 an empty blob and 4 nanPoint. A blob inserted between them shifts these
  // numbers, and one added at the end breaks the case that takes 5 as the first index out of
  // range.
  const std::string triangle = PathBlob().Move(0, 0).Line(10, 0).Line(5, 8).Close().bytes();
  const std::string square = PathBlob().Move(0, 0).Line(1, 0).Line(1, 1).Close().bytes();
  // Command 3 is not one the outline reader accepts, so reading stops there: "M1 1" stays, and the
  // line to (9, 9) after it is lost.
  const std::string cut = PathBlob().Move(1, 1).Op(3, {2, 2}).Line(9, 9).bytes();
  const std::string nanPoint = PathBlob().Move(std::numeric_limits<float>::quiet_NaN(), 4).Line(1, 1).bytes();
  // An entry whose index is out of range is skipped along with its winding, so NONZERO on entry 9
  // leaves the rule to the next one. In the far-out case -1 and 1e300 are skipped while NaN reads
  // as 0, which leaves the triangle. In the first stroke case the fill blob is empty, so the
  // stroke outline is used, filled with the stroke's red and not the fill's blue, and its ODD
  // winding is not written.
  struct Case {
    const char* name;
    Tree::MapT members;
    const char* want;  // "" when the layer is left out
  } cases[] = {
      {"even-odd fill", {{"fillGeometry", Tree::List({geometryEntry(0, "ODD"), geometryEntry(1, "NONZERO")})}},
       R"({"fillRule":"evenodd","geometry":"M0 0L10 0L5 8ZM0 0L1 0L1 1Z","type":"path","viewBox":[0,0,10,8]})"},
      {"non-zero fill", {{"fillGeometry", Tree::List({geometryEntry(1, "NONZERO"), geometryEntry(0, "EVENODD")})}},
       R"({"geometry":"M0 0L1 0L1 1ZM0 0L10 0L5 8Z","type":"path","viewBox":[0,0,10,8]})"},
      {"rule from the first used entry",
       {{"fillGeometry", Tree::List({geometryEntry(9, "NONZERO"), geometryEntry(0, "EVENODD")})}},
       R"({"fillRule":"evenodd","geometry":"M0 0L10 0L5 8Z","type":"path","viewBox":[0,0,10,8]})"},
      {"command byte 3", {{"fillGeometry", Tree::List({geometryEntry(2)})}},
       R"({"geometry":"M1 1","type":"path","viewBox":[0,0,10,8]})"},
      {"NaN point", {{"fillGeometry", Tree::List({geometryEntry(4)})}},
       R"({"geometry":"M0 4L1 1","type":"path","viewBox":[0,0,10,8]})"},
      {"missing index reads 0", {{"fillGeometry", Tree::List({Tree::Map({}), Tree(5)})}},
       R"({"geometry":"M0 0L10 0L5 8ZM0 0L10 0L5 8Z","type":"path","viewBox":[0,0,10,8]})"},
      {"stroke outline only",
       {{"fillGeometry", Tree::List({geometryEntry(3)})},
        {"strokeGeometry", Tree::List({geometryEntry(1, "ODD")})},
        {"strokeWeight", 2},
        {"fillPaints", Tree::List({Solid(0, 0, 1)})},
        {"strokePaints", Tree::List({Solid(1, 0, 0)})}},
       R"({"fill":"#FF0000","geometry":"M0 0L1 0L1 1Z","type":"path","viewBox":[0,0,10,8]})"},
      {"stroke outline without stroke paint", {{"strokeGeometry", Tree::List({geometryEntry(1)})}},
       R"({"geometry":"M0 0L1 0L1 1Z","type":"path","viewBox":[0,0,10,8]})"},
      {"index equal to the number of blobs", {{"fillGeometry", Tree::List({geometryEntry(5)})}}, ""},
      {"index far out", {{"fillGeometry", Tree::List({geometryEntry(-1), geometryEntry(1e300), geometryEntry(nan)})}},
       R"({"geometry":"M0 0L10 0L5 8Z","type":"path","viewBox":[0,0,10,8]})"},
      {"empty blob", {{"fillGeometry", Tree::List({geometryEntry(3)})}}, ""},
      {"no geometry", {}, ""},
  };
  for (const Case& c : cases) {
    // The outline rules do not depend on which of these four types the layer has, so each case
    // must give the same result for all of them.
    for (const char* type : {"VECTOR", "STAR", "REGULAR_POLYGON", "BOOLEAN_OPERATION"}) {
      FileBuilder f;
      Tree::MapT members = c.members;
      members.push_back({"size", Size(10, 8)});
      Paged(f).Add(Change(2, kPage, type, members));
      f.AddBlob(triangle).AddBlob(square).AddBlob(cut).AddBlob("").AddBlob(nanPoint);
      Result r = MustConvert(f);
      if (*c.want == '\0') {
        EXPECT_TRUE(r.Pages[0].Nodes.empty()) << c.name;
        EXPECT_EQ(r.Warnings, std::vector<std::string>{"1 vector layers had no outline and were left out"}) << c.name;
        continue;
      }
      ASSERT_EQ(r.Pages[0].Nodes.size(), 1u) << c.name;
      const json::Value& n = r.Pages[0].Nodes[0];
      // "_strokeAsFill" is in no expected text; it is asked for so that a member of that name
      // reaching the output fails the case.
      EXPECT_EQ(pick(n, {"fill", "fillRule", "geometry", "type", "viewBox", "stroke", "_strokeAsFill"}), c.want)
          << c.name << " " << type;
      // This holds even for the stroke case with strokeWeight 2: the width is already part of the
      // outline's shape and would be applied twice.
      EXPECT_FALSE(n.Has("strokeWidth")) << c.name;
    }
  }
}

// Guards against output that grows as the size of a blob times the number of layers naming it: the
// file holds the outline once, but without the limits its text would be written 2,000 times.
TEST(ConvertVectorTest, LayersSharingOneLargeBlobStayWithinThePathLimits) {
  // A 2 MiB outline named by 2,000 layers: each layer's text is cut at a command boundary
  // within 1 MiB, and once 32 MiB are written the remaining layers get none.
  PathBlob blob;
  blob.Move(0, 0);
  while (blob.bytes().size() < (size_t{2} << 20)) blob.Line(123.456f, 654.321f);
  FileBuilder f;
  Paged(f);
  f.AddBlob(blob.bytes());
  constexpr int layers = 2000;
  for (int i = 0; i < layers; i++) {
    f.Add(Change(10 + i, kPage, "VECTOR", {{"fillGeometry", Tree::List({geometryEntry(0)})}}));
  }
  Result r = MustConvert(f);
  const auto& nodes = r.Pages[0].Nodes;
  size_t total = 0;
  for (const json::Value& n : nodes) {
    const std::string& d = n.Get("geometry").AsString();
    EXPECT_LE(d.size(), maxLayerPathBytes);
    // Each line command is 16 characters of text here, so a cut after the last one that fits stays
    // well within 32 of the limit: 4 characters for "M0 0" and 65,535 lines make 1,048,564, which
    // is 12 short of 1 MiB.
    EXPECT_GT(d.size(), maxLayerPathBytes - 32);
    EXPECT_TRUE(d.ends_with("L123.456 654.321"));
    total += d.size();
  }
  // Thirty-two outlines of 1,048,564 bytes stay 384 bytes under 32 MiB, so a 33rd may still be
  // written; outlines of exactly 1 MiB would end it at 32.
  EXPECT_GE(nodes.size(), 32u);
  EXPECT_LE(nodes.size(), 33u);
  // The budget is tested before each outline is written, so the total without the last one must
  // lie under it, although the full total may not.
  EXPECT_LT(total - nodes.back().Get("geometry").AsString().size(), maxConvertPathBytes);
  EXPECT_EQ(r.Warnings, std::vector<std::string>{std::to_string(layers - nodes.size()) +
                                                  " vector layers had no outline and were left out"});
}

// ---- one file through the kiwi encoder ----

TEST(ConvertEndToEndTest, EncodedCanvasConverts) {
  // Goes through the encoder and parseCanvas instead of building the parsed file directly, so it
  // fails if the decoder and the conversion disagree on a member's name or form. The schema is
  // extended by the outline and font-size members that the layers below use.
  testing::KiwiSchema schema = testing::FigmaLikeSchema();
  schema.Enum("WindingRule", {{"NONZERO", 0}, {"ODD", 1}})
      .Message("Path", {{"windingRule", "WindingRule", 1}, {"commandsBlob", "uint", 2}})
      .Extend("NodeChange", {{"fillGeometry", "Path[]", 20}, {"fontSize", "float", 21}});
  auto guid = [](int local) { return Tree::Map({{"sessionID", 0}, {"localID", local}}); };
  auto parent = [&guid](int local, const char* position) {
    return Tree::Map({{"guid", guid(local)}, {"position", position}});
  };
  const std::string hash(20, '\x7f');
  // The frame's children are listed as Title, Photo, Icon with the positions b, a and c; the
  // expected order Photo, Title, Icon shows that the position decides and not the list. The
  // DOCUMENT node gives no page of its own, so only Home results.
  Tree message = Tree::Map({
      {"type", "NODE_CHANGES"},
      {"nodeChanges",
       Tree::List({
           Tree::Map({{"guid", guid(0)}, {"type", "DOCUMENT"}, {"name", "Document"}}),
           Tree::Map({{"guid", guid(1)}, {"parentIndex", parent(0, "!")}, {"type", "CANVAS"}, {"name", "Home"}}),
           Tree::Map({{"guid", guid(2)},
                      {"parentIndex", parent(1, "a")},
                      {"type", "FRAME"},
                      {"name", "Card"},
                      {"size", Tree::Map({{"x", 320}, {"y", 200}})},
                      {"transform", testing::Translate(40, 60)},
                      {"cornerRadius", 12},
                      {"fillPaints", Tree::List({Tree::Map({{"type", "SOLID"},
                                                            {"color", Tree::Map({{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}})},
                                                            {"opacity", 1},
                                                            {"visible", true}})})}}),
           Tree::Map({{"guid", guid(3)},
                      {"parentIndex", parent(2, "b")},
                      {"type", "TEXT"},
                      {"name", "Title"},
                      {"size", Tree::Map({{"x", 100}, {"y", 24}})},
                      {"fontSize", 18},
                      {"textData", Tree::Map({{"characters", "Hello"}})}}),
           Tree::Map({{"guid", guid(4)},
                      {"parentIndex", parent(2, "a")},
                      {"type", "RECTANGLE"},
                      {"name", "Photo"},
                      {"size", Tree::Map({{"x", 320}, {"y", 120}})},
                      {"fillPaints", Tree::List({Tree::Map({{"type", "IMAGE"},
                                                            {"visible", true},
                                                            {"image", Tree::Map({{"hash", testing::Blob{hash}}})}})})}}),
           Tree::Map({{"guid", guid(5)},
                      {"parentIndex", parent(2, "c")},
                      {"type", "VECTOR"},
                      {"name", "Icon"},
                      {"size", Tree::Map({{"x", 10}, {"y", 8}})},
                      {"fillGeometry", Tree::List({Tree::Map({{"windingRule", "ODD"}, {"commandsBlob", 0}})})}}),
       })},
      {"blobs", Tree::List({Tree::Map({{"bytes", testing::Blob{PathBlob().Move(0, 0).Line(10, 0).Line(5, 8).Close().bytes()}}})})},
  });
  // The hex form of the twenty 0x7f bytes above: forty 7s whose odd places become f, giving "7f7f"
  // and so on. It has to match both the key in the image map and the address in the expected fill.
  std::string hexHash(40, '7');
  for (size_t i = 1; i < hexHash.size(); i += 2) hexHash[i] = 'f';
  auto file = parseCanvas(testing::CanvasOf(schema, message), {{hexHash, "image bytes"}});
  ASSERT_TRUE(file.has_value()) << file.error().Text();
  auto r = Convert(*file);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  ASSERT_EQ(r->Pages.size(), 1u);
  EXPECT_EQ(r->Pages[0].Name, "Home");
  ASSERT_EQ(r->Pages[0].Nodes.size(), 1u);
  // clip and layout are not in the input; the conversion adds them to the frame. Children without
  // a transform sit at 0, 0, while the frame's translation gives 40, 60. The icon's ODD winding
  // comes out as evenodd after passing through the encoded enum.
  EXPECT_EQ(J(r->Pages[0].Nodes[0]),
            R"({"children":[)"
            R"({"fill":{"mode":"cover","type":"image","url":"figma-image:)" + hexHash +
                R"("},"height":120,"name":"Photo","type":"rectangle","width":320,"x":0,"y":0},)"
                R"({"content":"Hello","fill":"#000000","fontSize":18,"height":24,"name":"Title","textGrowth":"fixed-width-height",)"
                R"("type":"text","width":100,"x":0,"y":0},)"
                R"({"fillRule":"evenodd","geometry":"M0 0L10 0L5 8Z","height":8,"name":"Icon","type":"path",)"
                R"("viewBox":[0,0,10,8],"width":10,"x":0,"y":0}],)"
                R"("clip":true,"cornerRadius":12,"fill":"#FFFFFF","height":200,"layout":"none","name":"Card",)"
                R"("type":"frame","width":320,"x":40,"y":60})");
  EXPECT_EQ(r->Images, (std::map<std::string, std::string>{{hexHash, "image bytes"}}));
  EXPECT_TRUE(r->Warnings.empty());
}

}  // namespace
}  // namespace vantle::figma
