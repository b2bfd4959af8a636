/*
 * Checks the layout pass from the outside: JSON layers go in, and the boxes that come back are
 * compared with fixed numbers. Most cases are rows of three tables, on position and visibility, on
 * sizes, and on distribution and alignment; one parameterised test lays out each row's layers and
 * hands the result to a shared check. The plain tests at the end cover a caller's own measurer, a
 * root that mixes pages and layers, empty documents and the JSON form of a box. Expected
 * coordinates are canvas coordinates, not offsets from the parent, so moving a frame in a case
 * moves the expected boxes of everything inside it. The tests share only constant data and can run
 * in any order.
 */
#include "layout/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "layout/layout_testing.h"

namespace vantle::layout {
namespace {

using fixture::Doc;

// Texts use font size 10: the estimator makes every character 6 wide and every line 12 high.
struct Case {
  // Becomes the last part of the test's name, so GoogleTest's rules for parameter names apply:
  // letters, digits and underscores only, not empty, and no name twice within one table.
  std::string name;
  // JSON text of a list of top-level layers, not of a whole document: the fixture's Doc turns it
  // into one.
  std::string layers;
  // Expected boxes by id, each as X, Y, W, H. The list need not be complete: a node that has a box
  // but is not named here goes unchecked, so a case names the boxes its rule decides.
  std::vector<std::pair<std::string, Box>> want;
  // Ids that must have no box at all. The empty default lets a case that hides nothing leave the
  // member out.
  std::vector<std::string> absent = {};

  void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// Compares only the ids the case names and goes on after a failure, so one run shows every wrong
// box of a case. Each message carries the node's id, because a case often checks several nodes.
void ExpectBoxes(const Boxes& got, const Case& c) {
  for (const auto& [id, want] : c.want) {
    auto it = got.find(id);
    // A missing box is reported once and skipped. Without the continue, the end iterator would be
    // dereferenced below.
    if (it == got.end()) {
      ADD_FAILURE() << "no box for " << id;
      continue;
    }
    const Box& b = it->second;
    // The four sides are compared one by one, so a failure names the side that is off. The
    // comparison allows the few units in the last place that dividing free space may cost, which
    // an exact comparison would not.
    EXPECT_DOUBLE_EQ(b.X, want.X) << id << " X";
    EXPECT_DOUBLE_EQ(b.Y, want.Y) << id << " Y";
    EXPECT_DOUBLE_EQ(b.W, want.W) << id << " W";
    EXPECT_DOUBLE_EQ(b.H, want.H) << id << " H";
  }
  // The loop above cannot notice a box too many, so nodes that must stay out of the result are
  // looked up here.
  for (const std::string& id : c.absent) EXPECT_FALSE(got.contains(id)) << id << " has a box";
}

// Adds nothing to the GoogleTest base. It gives the three tables one suite to instantiate, so a
// new table needs only its own instantiation and no new test body.
class LayoutCases : public ::testing::TestWithParam<Case> {};

// Passes no measurer, so text is sized by the built-in estimator. That is what makes the text
// sizes in the tables predictable numbers that do not depend on installed fonts.
TEST_P(LayoutCases, Boxes) {
  const Case& c = GetParam();
  ExpectBoxes(ComputeWith(Doc(c.layers)), c);
}

// Names each test after its case instead of its position in the table, so adding a row in the
// middle does not rename the tests after it.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Where nodes land and which get a box. In the absolute case, "a" sits at 20 + 10 and 20 + 5, the
// padding plus its own offset, while "b" starts at 20 as if "a" were not there; in a group, which
// is no flex frame, the same member changes nothing and "c" is at 300 + 10. In the malformed case
// the string gap counts 0 and the stray 7 takes no room, so "b" follows "a" directly at 10. In the
// hidden case "enabled" is the string "no", not the boolean false, so "c" keeps its box.
const std::vector<Case> kPositioning = {
    {"FrameWithoutLayoutIsARow",
     R"([{"id":"f","type":"frame","x":10,"y":20,"width":300,"height":100,"children":[
          {"id":"a","type":"rectangle","width":50,"height":20,"x":500,"y":500},
          {"id":"b","type":"rectangle","width":60,"height":30}]}])",
     {{"f", {10, 20, 300, 100}}, {"a", {10, 20, 50, 20}}, {"b", {60, 20, 60, 30}}}},
    {"GroupPlacesByPositionAndHugsChildren",
     R"([{"id":"g","type":"group","x":10,"y":20,"children":[
          {"id":"a","type":"rectangle","x":5,"y":6,"width":50,"height":20},
          {"id":"b","type":"rectangle","x":100,"y":0,"width":10,"height":40}]}])",
     {{"g", {10, 20, 110, 40}}, {"a", {15, 26, 50, 20}}, {"b", {110, 20, 10, 40}}}},
    {"NoneLayoutFramePlacesByPosition",
     R"([{"id":"f","type":"frame","layout":"none","x":100,"y":100,"width":50,"height":50,
          "padding":10,"gap":5,"children":[
          {"id":"a","type":"rectangle","x":-5,"y":70,"width":10,"height":10}]}])",
     {{"f", {100, 100, 50, 50}}, {"a", {95, 170, 10, 10}}}},
    {"AbsoluteChildInRowIsRelativeToPaddingBox",
     R"([{"id":"f","type":"frame","width":200,"height":100,"padding":20,"children":[
          {"id":"a","type":"rectangle","layoutPosition":"absolute","x":10,"y":5,"width":30,"height":30},
          {"id":"b","type":"rectangle","width":50,"height":50}]},
         {"id":"g","type":"group","x":300,"children":[
          {"id":"c","type":"rectangle","layoutPosition":"absolute","x":10,"y":5,"width":30,"height":30}]}])",
     {{"a", {30, 25, 30, 30}}, {"b", {20, 20, 50, 50}}, {"c", {310, 5, 30, 30}}}},
    {"MalformedMembersReadAsZero",
     R"([{"id":"r","type":"rectangle","x":"5","y":null,"width":10,"height":[3]},
         {"id":"f","type":"frame","x":0,"y":100,"gap":"10","padding":{"top":4},"children":[
          {"id":"a","type":"rectangle","width":10,"height":10},
          7,
          {"id":"b","type":"rectangle","width":10,"height":10}]}])",
     {{"r", {0, 0, 10, 0}},
      {"f", {0, 100, 20, 10}},
      {"a", {0, 100, 10, 10}},
      {"b", {10, 100, 10, 10}}}},
    {"LaterNodeWithSameIDWins",
     R"([{"id":"r","type":"rectangle","x":0,"width":10,"height":10},
         {"id":"r","type":"rectangle","x":50,"width":10,"height":10}])",
     {{"r", {50, 0, 10, 10}}}},
    {"HiddenAndDisabledNodesHaveNoBoxAndTakeNoRoom",
     R"([{"id":"top","type":"rectangle","visible":false,"width":10,"height":10},
         {"id":"f","type":"frame","children":[
          {"id":"a","type":"frame","visible":false,"width":10,"height":10,"children":[
            {"id":"a1","type":"rectangle","width":5,"height":5}]},
          {"id":"b","type":"rectangle","enabled":false,"width":10,"height":10},
          {"id":"c","type":"rectangle","enabled":"no","visible":true,"width":10,"height":10},
          {"id":"d","type":"rectangle","width":20,"height":5}]}])",
     {{"f", {0, 0, 30, 10}}, {"c", {0, 0, 10, 10}}, {"d", {10, 0, 20, 5}}},
     {"top", "a", "a1", "b"}},
};
// The first argument is the prefix of the test names, as in
// Positioning/LayoutCases.Boxes/LaterNodeWithSameIDWins, and can be used to filter for one table.
// Prefixes must differ between the tables of the suite.
INSTANTIATE_TEST_SUITE_P(Positioning, LayoutCases, ::testing::ValuesIn(kPositioning), CaseName);

// How widths and heights come about. A hugging column is 16 + 100 + 16 wide and 8 + 20 + 4 + 30 +
// 8 = 70 high. Two fillers in a row of 310 with gap 10 get (310 - 10) / 2 = 150 each. The 26
// letters are 156 wide on one line; a width of 100 holds 16 letters, giving two lines and height
// 24, and a width of 60 holds 10, giving three lines and height 36. In a row the filler's share
// must be known before its height: 100 - 40 leaves 60, so the text is 36 high and the frame hugs
// that.
const std::vector<Case> kSizing = {
    {"OwnSizesByType",
     R"([{"id":"icon","type":"icon"},
         {"id":"icon32","type":"icon","size":32},
         {"id":"browser","type":"browser"},
         {"id":"browserWide","type":"browser","width":1024},
         {"id":"padded","type":"frame","padding":10},
         {"id":"empty","type":"frame"},
         {"id":"hugRect","type":"rectangle","width":"hug","height":5},
         {"id":"negative","type":"rectangle","width":-10,"height":5},
         {"id":"note","type":"note","width":120,"height":"fit_content"}])",
     {{"icon", {0, 0, 24, 24}},
      {"icon32", {0, 0, 32, 32}},
      {"browser", {0, 0, 800, 600}},
      {"browserWide", {0, 0, 1024, 600}},
      {"padded", {0, 0, 20, 20}},
      {"empty", {0, 0, 0, 0}},
      {"hugRect", {0, 0, 0, 5}},
      {"negative", {0, 0, -10, 5}},
      {"note", {0, 0, 120, 0}}}},
    {"ColumnHugsChildrenPaddingAndGaps",
     R"([{"id":"f","type":"frame","layout":"vertical","padding":[8,16],"gap":4,"children":[
          {"id":"a","type":"rectangle","width":100,"height":20},
          {"id":"b","type":"rectangle","width":50,"height":30}]}])",
     {{"f", {0, 0, 132, 70}}, {"a", {16, 8, 100, 20}}, {"b", {16, 32, 50, 30}}}},
    {"RowHugsChildrenPaddingAndGaps",
     R"([{"id":"f","type":"frame","layout":"horizontal","padding":[1,2,3],"gap":6,"children":[
          {"id":"a","type":"rectangle","width":10,"height":10},
          {"id":"b","type":"rectangle","width":20,"height":5}]}])",
     {{"f", {0, 0, 40, 14}}, {"a", {2, 1, 10, 10}}, {"b", {18, 1, 20, 5}}}},
    {"FixedWidthHugHeightAndTheReverse",
     R"([{"id":"w","type":"frame","layout":"vertical","width":300,"padding":10,"children":[
          {"id":"a","type":"rectangle","width":50,"height":40}]},
         {"id":"h","type":"frame","y":100,"height":90,"padding":10,"children":[
          {"id":"b","type":"rectangle","width":50,"height":40}]}])",
     {{"w", {0, 0, 300, 60}},
      {"a", {10, 10, 50, 40}},
      {"h", {0, 100, 70, 90}},
      {"b", {10, 110, 50, 40}}}},
    {"FillTakesTheRestOfARow",
     R"([{"id":"f","type":"frame","width":400,"height":50,"children":[
          {"id":"a","type":"rectangle","width":100,"height":50},
          {"id":"b","type":"rectangle","width":"fill","height":50}]}])",
     {{"a", {0, 0, 100, 50}}, {"b", {100, 0, 300, 50}}}},
    {"FillersShareEqually",
     R"([{"id":"f","type":"frame","width":310,"height":50,"gap":10,"children":[
          {"id":"a","type":"rectangle","width":"fill","height":50},
          {"id":"b","type":"rectangle","width":"fill_container","height":50}]}])",
     {{"a", {0, 0, 150, 50}}, {"b", {160, 0, 150, 50}}}},
    {"FillTakesTheRestOfAColumnAndItsWidth",
     R"([{"id":"f","type":"frame","layout":"vertical","width":100,"height":200,"padding":10,
          "gap":10,"children":[
          {"id":"a","type":"rectangle","width":80,"height":30},
          {"id":"b","type":"rectangle","width":"fill","height":"fill"}]}])",
     {{"a", {10, 10, 80, 30}}, {"b", {10, 50, 80, 140}}}},
    {"FillOutsideAFlexParentHugs",
     R"([{"id":"f","type":"frame","layout":"none","width":300,"height":300,"children":[
          {"id":"t","type":"text","content":"Hello","fontSize":10,"width":"fill","x":5,"y":5}]},
         {"id":"top","type":"text","content":"Hi","fontSize":10,"width":"fill","height":"fill","y":400}])",
     {{"t", {5, 5, 30, 12}}, {"top", {0, 400, 12, 12}}}},
    {"TextInAColumnWrapsOnlyWhenFillingOrFixed",
     R"([{"id":"f","type":"frame","layout":"vertical","width":100,"height":200,"children":[
          {"id":"natural","type":"text","content":"abcdefghijklmnopqrstuvwxyz","fontSize":10},
          {"id":"fill","type":"text","content":"abcdefghijklmnopqrstuvwxyz","fontSize":10,"width":"fill"},
          {"id":"fixed","type":"text","content":"abcdefghijklmnopqrstuvwxyz","fontSize":10,"width":60}]}])",
     {{"natural", {0, 0, 156, 12}}, {"fill", {0, 12, 100, 24}}, {"fixed", {0, 36, 60, 36}}}},
    {"HugColumnWrapsFillingTextAtItsInnerWidth",
     R"([{"id":"f","type":"frame","layout":"vertical","width":100,"padding":10,"children":[
          {"id":"t","type":"text","content":"abcdefghijklmnopqrstuvwxyz","fontSize":10,"width":"fill"}]}])",
     {{"f", {0, 0, 100, 44}}, {"t", {10, 10, 80, 24}}}},
    {"RowTextFillingWidthGetsHeightAtItsShare",
     R"([{"id":"f","type":"frame","width":100,"children":[
          {"id":"t","type":"text","content":"abcdefghijklmnopqrstuvwxyz","fontSize":10,"width":"fill"},
          {"id":"r","type":"rectangle","width":40,"height":10}]}])",
     {{"f", {0, 0, 100, 36}}, {"t", {0, 0, 60, 36}}, {"r", {60, 0, 40, 10}}}},
    {"HugRowIgnoresFillersOnItsMainAxis",
     R"([{"id":"f","type":"frame","children":[
          {"id":"a","type":"rectangle","width":50,"height":20},
          {"id":"b","type":"rectangle","width":"fill","height":30}]}])",
     {{"f", {0, 0, 50, 30}}, {"a", {0, 0, 50, 20}}, {"b", {50, 0, 0, 30}}}},
    {"AbsoluteChildrenAddNothingToHug",
     R"([{"id":"f","type":"frame","layout":"vertical","children":[
          {"id":"a","type":"rectangle","width":50,"height":20},
          {"id":"b","type":"rectangle","layoutPosition":"absolute","width":500,"height":500}]}])",
     {{"f", {0, 0, 50, 20}}, {"b", {0, 0, 500, 500}}}},
    {"GroupHugsTheOwnBoxesOfItsChildren",
     R"([{"id":"g","type":"group","children":[
          {"id":"c","type":"frame","x":10,"width":500,"height":500,"children":[
            {"id":"r","type":"rectangle","width":100,"height":50}]}]}])",
     {{"g", {0, 0, 510, 500}}, {"c", {10, 0, 500, 500}}, {"r", {10, 0, 100, 50}}}},
    {"GroupCountsAFixedWidthTextChildAsWrapped",
     R"([{"id":"g","type":"group","children":[
          {"id":"c","type":"frame","layout":"vertical","width":100,"children":[
            {"id":"t","type":"text","content":"abcdefghijklmnopqrstuvwxyz","fontSize":10,"width":"fill"}]}]}])",
     {{"g", {0, 0, 100, 24}}, {"c", {0, 0, 100, 24}}, {"t", {0, 0, 100, 24}}}},
    // A rectangle 200 × 150 and an empty frame 160 × 160 at (260, 40): the group takes in the
    // frame's whole box, and still does when the rectangle is hidden.
    {"GroupTakesInAnEmptyFrameChild",
     R"([{"id":"g","type":"group","children":[
          {"id":"r","type":"rectangle","width":200,"height":150},
          {"id":"f","type":"frame","x":260,"y":40,"width":160,"height":160}]},
         {"id":"h","type":"group","y":400,"children":[
          {"id":"hr","type":"rectangle","width":200,"height":150,"visible":false},
          {"id":"hf","type":"frame","width":160,"height":160}]}])",
     {{"g", {0, 0, 420, 200}}, {"f", {260, 40, 160, 160}}, {"h", {0, 400, 160, 160}}}},
    {"GroupTakesInAWideAutoLayoutFrame",
     R"([{"id":"g","type":"group","children":[
          {"id":"a","type":"frame","layout":"vertical","width":1280,"height":800,"children":[
            {"id":"t","type":"rectangle","width":100,"height":20}]},
          {"id":"b","type":"frame","x":1300,"width":100,"height":100}]}])",
     {{"g", {0, 0, 1400, 800}}, {"a", {0, 0, 1280, 800}}}},
};
INSTANTIATE_TEST_SUITE_P(Sizing, LayoutCases, ::testing::ValuesIn(kSizing), CaseName);

// Rows of 300 with children 50 wide and 20 high.
std::string Row(std::string_view members, std::string_view kids) {
  // The commas around the members are fixed, so they must hold at least one "name":value pair,
  // without braces; an empty text would give invalid JSON. The children may be empty. No "layout"
  // is set, so the cases also rest on a frame being a row by default.
  return "[{\"id\":\"f\",\"type\":\"frame\",\"width\":300,\"height\":60," + std::string(members) +
         ",\"children\":[" + std::string(kids) + "]}]";
}
// Together 150 wide, which leaves 150 free in a row of 300 without gap or padding. The
// distribution cases below divide that number, so changing a width here changes most of their
// expected positions.
constexpr std::string_view kThree =
    R"({"id":"a","type":"rectangle","width":50,"height":20},
       {"id":"b","type":"rectangle","width":50,"height":20},
       {"id":"c","type":"rectangle","width":50,"height":20})";

// What happens to the space left over. With gap 10 the run is 170 long, so "end" starts it at 130.
// Space-around gives each child 150 / 3 = 50, half on either side: 25, 125, 225; with gap 30 only
// 90 is free, so the first starts at 15 and each step is 50 + 30 + 30 = 110. A filler uses up the
// free space and leaves nothing to distribute. A run of 160 in a frame of 100 starts at -60 for
// "end" and -30 for "center". Stretch gives the frame without a height the inner 40, while the
// text keeps its measured 12.
const std::vector<Case> kDistribution = {
    {"JustifyEndWithFillerStaysAtStart",
     Row(R"("justifyContent":"end")", R"({"id":"a","type":"rectangle","width":100,"height":20},
          {"id":"b","type":"rectangle","width":"fill","height":20})"),
     {{"a", {0, 0, 100, 20}}, {"b", {100, 0, 200, 20}}}},
    {"JustifyEnd",
     Row(R"("justifyContent":"end","gap":10)", kThree),
     {{"a", {130, 0, 50, 20}}, {"b", {190, 0, 50, 20}}, {"c", {250, 0, 50, 20}}}},
    {"JustifyCenter",
     Row(R"("justifyContent":"center")", kThree),
     {{"a", {75, 0, 50, 20}}, {"b", {125, 0, 50, 20}}, {"c", {175, 0, 50, 20}}}},
    {"SpaceBetween",
     Row(R"("justifyContent":"space-between")", kThree),
     {{"a", {0, 0, 50, 20}}, {"b", {125, 0, 50, 20}}, {"c", {250, 0, 50, 20}}}},
    {"SpaceBetweenWithOneChildStartsAtInnerStart",
     Row(R"("justifyContent":"space_between","padding":10)",
         R"({"id":"a","type":"rectangle","width":50,"height":20})"),
     {{"a", {10, 10, 50, 20}}}},
    {"SpaceBetweenWithFillerHasNoEffect",
     Row(R"("justifyContent":"space-between","gap":10)",
         R"({"id":"a","type":"rectangle","width":50,"height":20},
            {"id":"b","type":"rectangle","width":"fill","height":20},
            {"id":"c","type":"rectangle","width":50,"height":20})"),
     {{"a", {0, 0, 50, 20}}, {"b", {60, 0, 180, 20}}, {"c", {250, 0, 50, 20}}}},
    {"SpaceAround",
     Row(R"("justifyContent":"space-around")", kThree),
     {{"a", {25, 0, 50, 20}}, {"b", {125, 0, 50, 20}}, {"c", {225, 0, 50, 20}}}},
    {"SpaceAroundUnderscore",
     Row(R"("justifyContent":"space_around","gap":30)", kThree),
     {{"a", {15, 0, 50, 20}}, {"b", {125, 0, 50, 20}}, {"c", {235, 0, 50, 20}}}},
    {"UnknownJustifyStartsAtStart",
     Row(R"("justifyContent":"flex-end","gap":5)", kThree),
     {{"a", {0, 0, 50, 20}}, {"b", {55, 0, 50, 20}}, {"c", {110, 0, 50, 20}}}},
    {"OverflowSticksOutAtTheStart",
     R"([{"id":"e","type":"frame","width":100,"height":20,"justifyContent":"end","children":[
          {"id":"e1","type":"rectangle","width":80,"height":20},
          {"id":"e2","type":"rectangle","width":80,"height":20}]},
         {"id":"c","type":"frame","y":50,"width":100,"height":20,"justifyContent":"center","children":[
          {"id":"c1","type":"rectangle","width":80,"height":20},
          {"id":"c2","type":"rectangle","width":80,"height":20}]}])",
     {{"e1", {-60, 0, 80, 20}},
      {"e2", {20, 0, 80, 20}},
      {"c1", {-30, 50, 80, 20}},
      {"c2", {50, 50, 80, 20}}}},
    {"AlignItemsAcrossAColumn",
     R"([{"id":"c","type":"frame","layout":"vertical","width":100,"height":100,"alignItems":"center","children":[
          {"id":"c1","type":"rectangle","width":40,"height":10}]},
         {"id":"e","type":"frame","layout":"vertical","x":200,"width":100,"height":100,"alignItems":"end","children":[
          {"id":"e1","type":"rectangle","width":40,"height":10},
          {"id":"e2","type":"rectangle","width":140,"height":10}]},
         {"id":"s","type":"frame","layout":"vertical","x":400,"width":100,"height":100,"alignItems":"start","children":[
          {"id":"s1","type":"rectangle","width":40,"height":10}]}])",
     {{"c1", {30, 0, 40, 10}},
      {"e1", {260, 0, 40, 10}},
      {"e2", {160, 10, 140, 10}},
      {"s1", {400, 0, 40, 10}}}},
    {"StretchFillsOnlyChildrenWithoutCrossSize",
     Row(R"("alignItems":"stretch","padding":10)",
         R"({"id":"e","type":"frame","width":40},
            {"id":"t","type":"text","content":"Hi","fontSize":10},
            {"id":"r","type":"rectangle","width":10,"height":5},
            {"id":"h","type":"rectangle","width":10,"height":"fill"})"),
     {{"e", {10, 10, 40, 40}},
      {"t", {50, 10, 12, 12}},
      {"r", {62, 10, 10, 5}},
      {"h", {72, 10, 10, 40}}}},
};
INSTANTIATE_TEST_SUITE_P(Distribution, LayoutCases, ::testing::ValuesIn(kDistribution), CaseName);

// A measurer that answers fixed sizes and records the widths it was asked at.
class FixedMeasurer final : public Measurer {
 public:
  // A positive width is answered as it is and any other with 77, so a box shows whether its text
  // was measured with a width limit or without. The method is const, hence the mutable records.
  Extent MeasureText(const TextStyle& style, double width) const override {
    widths.push_back(width);
    contents.push_back(style.Content);
    return {width > 0 ? width : 77, 13};
  }
  // Entry i here and entry i of the contents belong to the same call, in the order the calls were
  // made.
  mutable std::vector<double> widths;
  mutable std::vector<std::string> contents;
};

// Shows that the caller's measurer decides text sizes and what it is asked: a text without a width
// is measured at 0, one with a width of 120 at 120. The heights of 13 come from the measurer
// alone.
TEST(ComputeWith, MeasuresTextThroughTheGivenMeasurer) {
  const FixedMeasurer m;
  const Boxes boxes = ComputeWith(Doc(R"([
      {"id":"free","type":"text","content":"one"},
      {"id":"fixed","type":"text","content":"two","width":120,"y":50}])"),
                                  &m);
  EXPECT_EQ(boxes.at("free"), (Box{0, 0, 77, 13}));
  EXPECT_EQ(boxes.at("fixed"), (Box{0, 50, 120, 13}));
  // Also pins the number and order of calls: one for each text, in document order. Laying a text
  // out with a second measuring call would fail here. It is an ASSERT because the widths below
  // mean little unless the calls are the expected ones.
  ASSERT_EQ(m.contents, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(m.widths, (std::vector<double>{0, 120}));
}

TEST(ComputeWith, LaysOutEveryPageAndStrayLayers) {
  // Builds the whole root, since this case needs two pages with a loose layer between them. Each
  // rectangle has its own x, so a mixed-up box would show.
  json::Value root = fixture::JSON(R"({"children":[
      {"id":"p1","type":"page","children":[{"id":"a","type":"rectangle","x":1,"width":5,"height":5}]},
      {"id":"stray","type":"rectangle","x":2,"width":5,"height":5},
      {"id":"p2","type":"page","children":[{"id":"b","type":"rectangle","x":3,"width":5,"height":5}]}]})");
  const Boxes boxes = ComputeWith(schema::Document(root));
  // Three boxes for three rectangles: with the ids checked below, the count proves that neither
  // page has a box, though only the first is looked up by id.
  EXPECT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes.at("a"), (Box{1, 0, 5, 5}));
  EXPECT_EQ(boxes.at("stray"), (Box{2, 0, 5, 5}));
  EXPECT_EQ(boxes.at("b"), (Box{3, 0, 5, 5}));
  EXPECT_FALSE(boxes.contains("p1"));
}

// Covers both a default-made document and one whose list of layers is empty; neither may fail or
// yield a box for the root.
TEST(ComputeWith, EmptyDocumentsGiveNoBoxes) {
  EXPECT_TRUE(ComputeWith(schema::Document()).empty());
  EXPECT_TRUE(ComputeWith(Doc("[]")).empty());
}

// Pins the capital member names, which readers of the JSON depend on. The 2.5 would reveal a value
// rounded or cut to a whole number.
TEST(BoxJSON, NamesMembersByField) {
  EXPECT_EQ(BoxJSON({1, 2.5, 3, 4}), fixture::JSON(R"({"X":1,"Y":2.5,"W":3,"H":4})"));
}

}  // namespace
}  // namespace vantle::layout
