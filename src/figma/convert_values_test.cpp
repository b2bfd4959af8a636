/*
 * Checks the helpers that turn decoded Figma values into numbers, keys, matrices, colours, font
 * styles and path text. Most tests build a Tree, view it as a Value through ValueOf and compare
 * the helper's result with a literal; the path tests encode command bytes with PathBlob instead.
 * Much of the input is damaged on purpose (absent members, wrong types, NaN, infinities, cut-off
 * bytes), because the helpers are expected to answer with a default and not fail. A Value refers
 * to the bytes of its Tree, so the Tree has to stay alive and unchanged while the Value is read.
 */
#include "figma/convert_values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "figma/figma_testing.h"

namespace vantle::figma {
namespace {

using testing::PathBlob;
using testing::Tree;
using testing::ValueOf;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The input 0.125 is an exact tie in binary, so it tells the rounding rules apart: away from zero
// gives 0.13, half-to-even would give 0.12.
TEST(ConvertValuesTest, TidyRoundsToTwoDecimalsHalvesAwayFromZero) {
  struct Case {
    double in, want;
  } cases[] = {
      {1.234, 1.23}, {1.235, 1.24}, {-1.235, -1.24}, {0.125, 0.13}, {-0.004, 0}, {2, 2},
      {kNaN, 0},      {inf, 0},      {-inf, 0},
  };
  for (const Case& c : cases) {
    double got = tidy(c.in);
    EXPECT_EQ(got, c.want) << c.in;
    // EXPECT_EQ cannot see this, since -0.0 == 0.0. The input -0.004 is the finite case that could
    // round to a negative zero.
    EXPECT_FALSE(std::signbit(got) && got == 0) << "negative zero from " << c.in;
  }
}

TEST(ConvertValuesTest, NumWritesThreeDecimalsShortestWithoutExponent) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {12.5, "12.5"},       {3, "3"},        {0.0005, "0.001"}, {-0.0005, "-0.001"}, {1.23456, "1.235"},
      {1e-7, "0"},          {-1e-7, "0"},    {1e21, "1000000000000000000000"},        {0.1, "0.1"},
      {kNaN, "0"},           {inf, "0"},      {-inf, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(num(c.in), c.want) << c.in;
}

TEST(ConvertValuesTest, NumMatchesTheShortestTextOfTheRoundedValue) {
  // The reference: round to thousandths, then the shortest fixed text of that double.
  auto reference = [](double v) {
    // Adding 0.0 turns a negative zero into a positive one, so -1e-7 gives "0" and not "-0".
    double r = std::round(v * 1000) / 1000 + 0.0;
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed);
    return std::string(buf, res.ptr);
  };
  // The constant seed repeats the same inputs on each run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> small(-2000, 2000);
  std::uniform_int_distribution<int> exponent(-8, 40);
  for (int i = 0; i < 200000; i++) {
    double v = small(rng);
    if (i % 3 == 1) v = std::round(v * 1000) / 1000;                       // exact thousandths
    if (i % 3 == 2) v = std::ldexp(small(rng), exponent(rng));             // all magnitudes
    // Runs after the other two adjustments, so i = 7 is first rounded to thousandths and then
    // narrowed to float, which usually moves it slightly off the exact thousandth.
    if (i % 7 == 0) v = static_cast<float>(v);                             // as blobs hold them
    // ASSERT stops at the first mismatch instead of reporting up to 200000 of them, and hexfloat
    // prints the exact bits of the input.
    ASSERT_EQ(num(v), reference(v)) << std::hexfloat << v;
  }
  // Values around a carry and around ties: 999999999999.9996 rounds up to 1000000000000, while
  // 999999999999.9994 keeps its digits as 999999999999.999.
  for (double v : {999999999999.9994, 999999999999.9996, 1e15 / 1000, -1e15 / 1000, 0.0005, 0.0015, 2.0005}) {
    EXPECT_EQ(num(v), reference(v)) << std::hexfloat << v;
  }
}

TEST(ConvertValuesTest, GuidKey) {
  Tree guid = Tree::Map({{"sessionID", 3}, {"localID", 1.9}});
  Tree empty = Tree::Map({});
  Tree huge = Tree::Map({{"sessionID", 1e30}, {"localID", -1e30}});
  Tree notMap = Tree("1:2");
  Tree nanTree = Tree::Map({{"localID", kNaN}});  // values view their tree: it must outlive them
  Value g = ValueOf(guid), e = ValueOf(empty), h = ValueOf(huge), n = ValueOf(notMap), nanGuid = ValueOf(nanTree);
  // The fraction is cut, not rounded: localID 1.9 becomes 1.
  EXPECT_EQ(guidKey(&g), "3:1");
  EXPECT_EQ(guidKey(&e), "0:0");
  // Out-of-range ids saturate at the int64_t limits; a plain cast of 1e30 would be undefined
  // behaviour.
  EXPECT_EQ(guidKey(&h), "9223372036854775807:-9223372036854775808");
  // Something that is not a map has no key at all, unlike the empty map above, whose absent ids
  // read as 0.
  EXPECT_EQ(guidKey(&n), "");
  EXPECT_EQ(guidKey(nullptr), "");
  EXPECT_EQ(guidKey(&nanGuid), "0:0");
}

TEST(ConvertValuesTest, GetFollowsMapsOnly) {
  Tree t = Tree::Map({{"a", Tree::Map({{"b", 5}})}, {"list", Tree::List({1})}});
  Value v = ValueOf(t);
  EXPECT_EQ(fnum(get(v, "a", "b")), 5);
  EXPECT_EQ(get(v, "a", "c"), nullptr);
  // The path meets a list where it needs a map, which counts as not found.
  EXPECT_EQ(get(v, "list", "b"), nullptr);
  EXPECT_EQ(get(v, "missing", "b"), nullptr);
  EXPECT_EQ(str(get(v, "a")), "");
}

TEST(ConvertValuesTest, SizeIsNeverNegative) {
  Tree t = Tree::Map({{"size", Tree::Map({{"x", -4}, {"y", 7.5}})}});
  // Each axis is clamped separately: x goes from -4 to 0 and y keeps 7.5.
  EXPECT_EQ(size(ValueOf(t)), (std::pair<double, double>{0, 7.5}));
  Tree bad = Tree::Map({{"size", Tree::Map({{"x", kNaN}})}});
  EXPECT_EQ(size(ValueOf(bad)), (std::pair<double, double>{0, 0}));
}

TEST(ConvertValuesTest, ReadMatrixAndInvert) {
  Value notMap = ValueOf(Tree("x"));
  Matrix id = readMatrix(&notMap);
  EXPECT_EQ(id.apply(3, 4), (std::pair<double, double>{3, 4}));

  Tree partial = Tree::Map({{"m00", 2}, {"m12", 5}});
  Value p = ValueOf(partial);
  Matrix m = readMatrix(&p);
  // x = 2·3 + 0·4 + 0 = 6 and y = 0·3 + 0·4 + 5 = 5. Only a value that is no map reads as the
  // identity.
  EXPECT_EQ(m.apply(3, 4), (std::pair<double, double>{6, 5}));  // m11 missing reads as 0
  EXPECT_FALSE(invert(m).has_value());

  Tree full = Tree::Map({{"m00", 0.5}, {"m01", -2}, {"m02", 10}, {"m10", 1}, {"m11", 3}, {"m12", -7}});
  Value f = ValueOf(full);
  Matrix t = readMatrix(&f);
  auto inv = invert(t);
  ASSERT_TRUE(inv.has_value());
  // The determinant is 0.5·3 - (-2)·1 = 3.5, so an inverse exists. The point maps to (15.75, -13),
  // and the inverse has to bring it back.
  auto [x, y] = t.apply(1.5, -2.5);
  auto [bx, by] = inv->apply(x, y);
  EXPECT_NEAR(bx, 1.5, 1e-12);
  EXPECT_NEAR(by, -2.5, 1e-12);
  EXPECT_FALSE(invert(Matrix{1e-7, 0, 0, 1e-6, 0, 0}).has_value());
}

TEST(ConvertValuesTest, ColorHex) {
  // Alpha is the colour's a (1 when absent) times the opacity, and its two digits are dropped when
  // it rounds to 255: 254.6 gives "#000000", 254 gives "#000000FE". Finite channels are clamped to
  // 0..1, so r = 2 gives FF, but an infinite one reads as 0. A value that is not a map counts as
  // black and still takes the opacity: 0.25·255 = 63.75, hence 40.
  struct Case {
    Tree color;
    double opacity;
    const char* want;
  } cases[] = {
      {Tree::Map({{"r", 1}, {"g", 0.5}, {"b", 0}}), 0.5, "#FF800080"},
      {Tree::Map({{"r", 1}, {"g", 0.5}, {"b", 0}}), 1, "#FF8000"},
      {Tree::Map({{"r", 0}, {"g", 0}, {"b", 0}, {"a", 254.0 / 255}}), 1, "#000000FE"},
      {Tree::Map({{"r", 0}, {"g", 0}, {"b", 0}, {"a", 254.6 / 255}}), 1, "#000000"},
      {Tree::Map({{"r", 2}, {"g", -1}, {"b", 0.2}, {"a", 0}}), 1, "#FF003300"},
      {Tree::Map({{"r", kNaN}, {"g", inf}, {"b", 1}}), 1, "#0000FF"},
      {Tree::Map({{"r", 1}, {"a", kNaN}}), 1, "#FF000000"},
      {Tree::Map({}), 1, "#000000"},
      {Tree("red"), 0.25, "#00000040"},
  };
  for (const Case& c : cases) {
    Value v = ValueOf(c.color);
    EXPECT_EQ(colorHex(&v, c.opacity), c.want);
  }
  EXPECT_EQ(colorHex(nullptr, 1), "#000000");
}

TEST(ConvertValuesTest, RepeatedNamesReadTheFirstMember) {
  // As Find does: maps built by hand may repeat a name, and the first one counts.
  Tree guid = Tree::Map({{"localID", 2}, {"sessionID", 7}, {"localID", 9}, {"sessionID", 8}});
  Tree box = Tree::Map({{"y", 3}, {"x", 4}, {"y", 30}, {"x", 40}});
  // If the last member won, this would be "#00FF00" instead of "#FFFFFF80".
  Tree color = Tree::Map({{"a", 0.5}, {"b", 1}, {"r", 1}, {"g", 1}, {"r", 0}, {"a", 1}, {"b", 0}});
  Tree matrix = Tree::Map({{"m12", 6}, {"m00", 1}, {"m01", 2}, {"m02", 3}, {"m10", 4}, {"m11", 5},
                           {"m00", 9}, {"m01", 9}, {"m02", 9}, {"m10", 9}, {"m11", 9}, {"m12", 9}});
  Value g = ValueOf(guid), b = ValueOf(box), c = ValueOf(color), m = ValueOf(matrix);
  EXPECT_EQ(guidKey(&g), "7:2");
  EXPECT_EQ(sizeOf(&b), (std::pair<double, double>{4, 3}));
  EXPECT_EQ(colorHex(&c, 1), "#FFFFFF80");
  Matrix t = readMatrix(&m);
  // The origin isolates the translation (m02, m12); the two unit points below then add one column
  // each.
  EXPECT_EQ(t.apply(0, 0), (std::pair<double, double>{3, 6}));
  EXPECT_EQ(t.apply(1, 0), (std::pair<double, double>{4, 10}));  // (m00 + m02, m10 + m12)
  EXPECT_EQ(t.apply(0, 1), (std::pair<double, double>{5, 11}));  // (m01 + m02, m11 + m12)
}

TEST(ConvertValuesTest, FontStyle) {
  // Longer names must win over the words inside them: "SemiBold" contains "Bold" but is 600, and
  // "Extra-Light" contains "Light" but is 200. A space, a hyphen or nothing may separate the
  // parts, and a style without a weight word is 400.
  struct Case {
    const char* style;
    int weight;
    bool italic;
  } cases[] = {
      {"Regular", 400, false},      {"Bold", 700, false},        {"SemiBold Italic", 600, true},
      {"Extra-Light", 200, false},  {"Ultra Bold", 800, false},  {"ExtraBold", 800, false},
      {"Demi Bold", 600, false},    {"Thin Oblique", 100, true}, {"Light", 300, false},
      {"Medium", 500, false},       {"Black", 900, false},       {"Heavy Italic", 900, true},
      {"", 400, false},             {"Italic", 400, true},
  };
  for (const Case& c : cases) {
    FontStyle got = fontStyle(c.style);
    EXPECT_EQ(got.weight, c.weight) << c.style;
    EXPECT_EQ(got.italic, c.italic) << c.style;
  }
}

TEST(ConvertValuesTest, PathData) {
  // The raw byte strings carry an explicit length because a zero byte would otherwise end the
  // literal early. The cut-off move has one of its two floats, and the lone byte 4 has none of its
  // six.
  struct Case {
    std::string blob;
    const char* want;
  } cases[] = {
      {PathBlob().Move(0, 0).Line(10, 0).Line(5, 8).Close().bytes(), "M0 0L10 0L5 8Z"},
      {PathBlob().Move(1.5f, 2.25f).Cubic(0.1f, 0.2f, 3, 4, -5.5f, 6).bytes(), "M1.5 2.25C0.1 0.2 3 4 -5.5 6"},
      // Command byte 3 ends decoding; what came before stays.
      {PathBlob().Move(1, 2).Op(3, {7, 7}).Line(4, 4).bytes(), "M1 2"},
      {PathBlob().Move(1, 2).Op(9, {}).bytes(), "M1 2"},
      // A truncated move at the end is dropped.
      {PathBlob().Move(1, 2).Line(3, 4).Raw(std::string("\x01\x00\x00\x80\x3f", 5)).bytes(), "M1 2L3 4"},
      {PathBlob().Move(1, 2).Raw(std::string("\x04", 1)).bytes(), "M1 2"},
      {"", ""},
      // Not-a-number and infinite points read as 0.
      {PathBlob().Move(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()).Line(1, 1).bytes(),
       "M0 0L1 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(pathData(c.blob), c.want);
}

TEST(ConvertValuesTest, PathDataStopsAtCommandBoundaryAtTheLimit) {
  PathBlob blob;
  blob.Move(100, 200);  // "M100 200" is 8 bytes
  for (int i = 0; i < 10; i++) blob.Line(10, 20);  // "L10 20" is 6 bytes each
  std::string out;
  EXPECT_FALSE(appendPathData(out, blob.bytes(), 25));
  EXPECT_EQ(out, "M100 200L10 20L10 20");  // 20 bytes: one more command would pass 25
  out.clear();
  // The limit is inclusive: 8 + 10·6 = 68 bytes fit exactly, so nothing is cut and the result is
  // true.
  EXPECT_TRUE(appendPathData(out, blob.bytes(), 68));
  EXPECT_EQ(out.size(), 68u);
}

}  // namespace
}  // namespace vantle::figma
