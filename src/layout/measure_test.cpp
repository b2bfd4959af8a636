/*
 * Table-driven checks of the numbers that the Estimator, TextStyleOf and PaddingSides give. Each
 * table row becomes a test of its own: INSTANTIATE_TEST_SUITE_P feeds the rows to the TEST_P body
 * above it, which computes one result and compares it with the row's expected value. A row's name
 * serves as the test's name suffix, so within a table it must be unique and hold only letters,
 * digits and underscores. Style and padding inputs are JSON texts, and one that does not parse
 * fails its own row.
 */
#include "layout/measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/layout.h"
#include "layout/layout_testing.h"

namespace vantle::layout {
namespace {

using fixture::JSON;

// Rows fill this by position, so reordering the fields silently changes what the table means.
struct EstimateCase {
  std::string name;
  TextStyle style;
  // 0 asks for the unwrapped size; above 0 the text wraps there and the expected W is this same
  // width.
  double width;
  Extent want;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type.
void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

// A lineHeight left at 0 makes the estimate fall back to 1.2 × size.
TextStyle Sized(std::string content, double size, double lineHeight = 0) {
  TextStyle s;
  s.Content = std::move(content);
  s.Size = size;
  s.LineHeight = lineHeight;
  return s;
}

class EstimatorCases : public ::testing::TestWithParam<EstimateCase> {};

// Compares within a few units in the last place, since products such as 0.6 × 16 are not exact in
// binary.
TEST_P(EstimatorCases, Measures) {
  const EstimateCase& c = GetParam();
  const Extent got = Estimator().MeasureText(c.style, c.width);
  EXPECT_DOUBLE_EQ(got.W, c.want.W);
  EXPECT_DOUBLE_EQ(got.H, c.want.H);
}

// Wrapping counts characters and ignores words: at size 16 a character is 9.6 wide, so 50 holds 5
// and the 11 of "Hello world" take 3 lines. At size 10 and width 30 the paragraphs of 11, 0 and 2
// characters take 3 + 1 + 1 lines of 12. A final line feed opens one more empty paragraph, hence
// 36 for "ab\ncdef\n". Width 2 is less than one character of 6, and the floor of one per line
// gives 3 lines.
INSTANTIATE_TEST_SUITE_P(
    Estimates, EstimatorCases,
    ::testing::ValuesIn(std::vector<EstimateCase>{
        {"EmptyIsOneWideOneLine", Sized("", 16), 0, {1, 1.2 * 16}},
        {"HelloIsFortyEightWide", Sized("Hello", 16), 0, {48, 1.2 * 16}},
        {"HelloWorldInFiftyTakesThreeLines", Sized("Hello world", 16), 50, {50, 3 * 1.2 * 16}},
        {"LongestParagraphGivesTheWidth", Sized("ab\ncdef\n", 10), 0, {24, 36}},
        {"EveryParagraphTakesALine", Sized("abcdefghijk\n\nab", 10), 30, {30, 5 * 12}},
        {"CarriageReturnIsACharacter", Sized("ab\r\ncd", 10), 0, {18, 24}},
        {"CharactersAreCodePoints", Sized("今日のおすすめ", 10), 0, {42, 12}},
        {"InvalidBytesCountOneEach", Sized("a\xff\xfe", 10), 0, {18, 12}},
        {"NarrowWidthKeepsOneCharacterALine", Sized("abc", 10), 2, {2, 36}},
        {"OwnLineHeight", Sized("a\nb", 10, 30), 0, {6, 60}},
        {"WrappedOwnLineHeight", Sized("abcdef", 10, 30), 18, {18, 60}},
    }),
    [](const auto& info) { return info.param.name; });

// Checked unwrapped and wrapped, as the two take different returns. Exact equality is fine here:
// both sides run the same arithmetic.
TEST(Estimator, IgnoresFamilyWeightStyleAndSpacing) {
  TextStyle plain = Sized("Hello", 12);
  TextStyle fancy = plain;
  fancy.Family = "Playfair Display";
  fancy.Weight = "900";
  fancy.Style = "italic";
  fancy.LetterSpacing = 3;
  EXPECT_EQ(Estimator().MeasureText(fancy, 0), Estimator().MeasureText(plain, 0));
  EXPECT_EQ(Estimator().MeasureText(fancy, 20), Estimator().MeasureText(plain, 20));
}

// The expected style is listed in TextStyle's field order, where Weight comes before Style.
struct StyleCase {
  std::string name;
  std::string node;
  TextStyle want;
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

class TextStyleOfCases : public ::testing::TestWithParam<StyleCase> {};

// Compared member by member, so that a failure names the one that differs and the doubles get
// their tolerance.
TEST_P(TextStyleOfCases, Reads) {
  const StyleCase& c = GetParam();
  const TextStyle got = TextStyleOf(JSON(c.node));
  EXPECT_EQ(got.Content, c.want.Content);
  EXPECT_EQ(got.Family, c.want.Family);
  EXPECT_EQ(got.Weight, c.want.Weight);
  EXPECT_EQ(got.Style, c.want.Style);
  EXPECT_DOUBLE_EQ(got.Size, c.want.Size);
  EXPECT_DOUBLE_EQ(got.LineHeight, c.want.LineHeight);
  EXPECT_DOUBLE_EQ(got.LetterSpacing, c.want.LetterSpacing);
}

// The line height rows pin the switch at 4: 3.5 at size 10 is a ratio and gives 35, while 4 at
// size 20 stays 4 pixels. A ratio without a font size multiplies the default, 2 × 16 = 32.
INSTANTIATE_TEST_SUITE_P(
    Styles, TextStyleOfCases,
    ::testing::ValuesIn(std::vector<StyleCase>{
        {"Defaults", R"({"type":"text"})", {"", "Inter", "", "", 16, 0, 0}},
        {"AllMembers",
         R"({"content":"Hi","fontFamily":"Roboto","fontWeight":"bold","fontStyle":"italic",
             "fontSize":20,"lineHeight":28,"letterSpacing":-0.32})",
         {"Hi", "Roboto", "bold", "italic", 20, 28, -0.32}},
        {"WrongKindsReadAsMissing",
         R"({"content":5,"fontFamily":"","fontWeight":true,"fontStyle":1,"fontSize":"20",
             "lineHeight":"1.5","letterSpacing":"2px"})",
         {"", "Inter", "", "", 16, 0, 0}},
        {"SizeZeroOrBelowIsSixteen", R"({"fontSize":-3})", {"", "Inter", "", "", 16, 0, 0}},
        {"WholeWeightNumber", R"({"fontWeight":700})", {"", "Inter", "700", "", 16, 0, 0}},
        {"FractionalWeightNumber", R"({"fontWeight":450.5})", {"", "Inter", "450.5", "", 16, 0, 0}},
        {"LargeWeightHasNoExponent",
         R"({"fontWeight":1e21})",
         {"", "Inter", "1000000000000000000000", "", 16, 0, 0}},
        {"LineHeightRatio",
         R"({"fontSize":20,"lineHeight":1.5})",
         {"", "Inter", "", "", 20, 30, 0}},
        {"LineHeightRatioOfDefaultSize", R"({"lineHeight":2})", {"", "Inter", "", "", 16, 32, 0}},
        {"LineHeightPixels",
         R"({"fontSize":20,"lineHeight":24})",
         {"", "Inter", "", "", 20, 24, 0}},
        {"LineHeightFourIsPixels",
         R"({"fontSize":20,"lineHeight":4})",
         {"", "Inter", "", "", 20, 4, 0}},
        {"LineHeightJustBelowFourIsRatio",
         R"({"fontSize":10,"lineHeight":3.5})",
         {"", "Inter", "", "", 10, 35, 0}},
        {"LineHeightZeroOrBelowIsUnset",
         R"({"fontSize":20,"lineHeight":-1})",
         {"", "Inter", "", "", 20, 0, 0}},
    }),
    [](const auto& info) { return info.param.name; });

struct PaddingCase {
  std::string name;
  std::string value;
  Sides want;
};

void PrintTo(const PaddingCase& c, std::ostream* os) { *os << c.name; }

class PaddingCases : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(PaddingCases, Sides) {
  const PaddingCase& c = GetParam();
  EXPECT_EQ(PaddingSides(JSON(c.value)), c.want);
}

// With three entries the second also serves as the fourth side. An entry that is not a number
// counts 0 but keeps its place, whereas a list of a wrong length is dropped whole.
INSTANTIATE_TEST_SUITE_P(
    Padding, PaddingCases,
    ::testing::ValuesIn(std::vector<PaddingCase>{
        {"Number", "12", {12, 12, 12, 12}},
        {"OneEntry", "[5]", {5, 5, 5, 5}},
        {"TwoEntries", "[8,16]", {8, 16, 8, 16}},
        {"ThreeEntries", "[1,2,3]", {1, 2, 3, 2}},
        {"FourEntries", "[1,2,3,4]", {1, 2, 3, 4}},
        {"FiveEntriesIsNone", "[1,2,3,4,5]", {}},
        {"EmptyListIsNone", "[]", {}},
        {"EntriesThatAreNotNumbersCountZero", R"([1,"2",null,4])", {1, 0, 0, 4}},
        {"StringIsNone", R"("8px")", {}},
        {"ObjectIsNone", R"({"top":4})", {}},
        {"NullIsNone", "null", {}},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantle::layout
