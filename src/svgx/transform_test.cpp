/*
 * Checks transform list parsing, the matrix predicates and the decimal reader beneath them. Most
 * tests run a table of inputs through the public functions and print the input when a row fails.
 * Matrices that involve trigonometry are compared within a tolerance, while error texts are
 * compared in full. The decimal reader is also run against std::from_chars on generated numbers,
 * where the results must be identical down to the sign of zero.
 */
#include "svgx/transform.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "svgx/geometry.h"

namespace vantle::svgx {
namespace {

// The tolerance is needed because sines, cosines and tangents of converted degrees are rounded;
// the tangent for 45 degrees need not be exactly 1. The field index in the message follows the
// order A to F.
void expectMatrix(const Matrix& got, const Matrix& want, const std::string& what) {
  const double g[] = {got.A, got.B, got.C, got.D, got.E, got.F};
  const double w[] = {want.A, want.B, want.C, want.D, want.E, want.F};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], w[i], 1e-12) << what << " field " << i;
}

// The rows cover defaults for left-out arguments, surplus arguments, and separators that are
// doubled, leading or trailing. "translate(1 2 3)" drops the 3, and "rotate(30, 10)" takes 0 for
// the missing second centre coordinate.
TEST(ParseTransform, ReadsLists) {
  struct Case {
    std::string list;
    Matrix want;
  } cases[] = {
      {"", identity},
      {" \t\n ", identity},
      {"scale(2)", {2, 0, 0, 2, 0, 0}},
      {"scale(2 3)", {2, 0, 0, 3, 0, 0}},
      {"translate(10)", {1, 0, 0, 1, 10, 0}},
      {"translate(10,,20)", {1, 0, 0, 1, 10, 20}},
      {"translate(1 2 3)", {1, 0, 0, 1, 1, 2}},
      {"matrix(1,2,3,4,5,6)", {1, 2, 3, 4, 5, 6}},
      {"translate(+5, -1.5e1)", {1, 0, 0, 1, 5, -15}},
      {"skewX(45)", {1, 0, 1, 1, 0, 0}},
      {"skewY(45)", {1, 1, 0, 1, 0, 0}},
      // Functions act on points right to left: scale first, then translate.
      {"translate(10,20) scale(2)", {2, 0, 0, 2, 10, 20}},
      {" ,translate(10,20),\n scale(2) ,", {2, 0, 0, 2, 10, 20}},
      // Unicode white space between the functions and around the list.
      {"\u00a0translate(10,20)\u3000,\u2003scale(2)\u00a0", {2, 0, 0, 2, 10, 20}},
      {"rotate(30, 10)", Matrix{1, 0, 0, 1, 10, 0}
                             .mul(Matrix{std::cos(M_PI / 6), std::sin(M_PI / 6), -std::sin(M_PI / 6),
                                         std::cos(M_PI / 6), 0, 0})
                             .mul(Matrix{1, 0, 0, 1, -10, 0})},
  };
  for (const Case& c : cases) {
    auto m = ParseTransform(c.list);
    // This has to be an ASSERT, since the next line dereferences the result. The streamed error is
    // evaluated only on failure, so asking a good result for its error never happens.
    ASSERT_TRUE(m.has_value()) << c.list << ": " << m.error().Text();
    expectMatrix(*m, c.want, c.list);
  }
  auto both = ParseTransform("translate(10,20) scale(2)");
  ASSERT_TRUE(both.has_value());
  // Exact equality holds because small whole numbers are computed without rounding: 2·1 + 10 = 12
  // and 2·1 + 20 = 22.
  EXPECT_EQ(both->apply(1, 1), (std::pair<double, double>{12, 22}));
}

// A long list is read in one pass: 200,000 turns of one degree come back as 200,000 degrees,
// which is 200 turns and 200 more degrees.
TEST(ParseTransform, LongList) {
  std::string list;
  for (int i = 0; i < 200000; ++i) list += "rotate(1) ";
  auto m = ParseTransform(list);
  ASSERT_TRUE(m.has_value()) << m.error().Text();
  // 200,000 products each round a little.
  const double a = 200 * M_PI / 180;
  // The expected angle is the remainder after full turns: 555 turns make 199,800 degrees, which
  // leaves 200.
  EXPECT_NEAR(m->A, std::cos(a), 1e-9);
  EXPECT_NEAR(m->B, std::sin(a), 1e-9);
  EXPECT_NEAR(m->C, -std::sin(a), 1e-9);
  EXPECT_NEAR(m->D, std::cos(a), 1e-9);
  // The translation stays exactly 0 despite the rounding elsewhere: with no centre given, each
  // term that feeds it is a product with zero.
  EXPECT_EQ(m->E, 0);
  EXPECT_EQ(m->F, 0);
  // An error in a long list still names the whole list.
  auto bad = ParseTransform(list + "junk");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Text().starts_with("bad transform \"rotate(1) rotate(1) "));
}

// The point lies 10 to the right of the centre. Its offset (10,0) turns into (0,10), which lands
// on (10,20), so positive angles turn the x axis towards the y axis.
TEST(ParseTransform, RotateTurnsAboutItsCentre) {
  auto m = ParseTransform("rotate(90 10 10)");
  ASSERT_TRUE(m.has_value()) << m.error().Text();
  auto [x, y] = m->apply(20, 10);
  EXPECT_NEAR(x, 10, 1e-12);
  EXPECT_NEAR(y, 20, 1e-12);
}

// The first four rows carry no cause, because their parentheses do not pair up before any function
// can be built. The last two differ in where the range is exceeded: 1e999 already fails as a
// number, while two factors of 1e300 are each readable and only their product overflows a double.
TEST(ParseTransform, Errors) {
  struct Case {
    std::string list, error;
  } cases[] = {
      {"rotate(45", R"~(bad transform "rotate(45")~"},
      {"scale 2", R"~(bad transform "scale 2")~"},
      {")scale(2)", R"~(bad transform ")scale(2)")~"},
      {"scale(2) junk", R"~(bad transform "scale(2) junk")~"},
      {"Translate(1)", R"~(bad transform "Translate(1)": unsupported Translate(1 args))~"},
      {"matrix(1 2 3 4 5)", R"~(bad transform "matrix(1 2 3 4 5)": unsupported matrix(5 args))~"},
      {"translate()", R"~(bad transform "translate()": unsupported translate(0 args))~"},
      {"skewX(1 2)", R"~(bad transform "skewX(1 2)": unsupported skewX(2 args))~"},
      {"scale(x)", R"~(bad transform "scale(x)": invalid number "x")~"},
      {"scale(inf)", R"~(bad transform "scale(inf)": invalid number "inf")~"},
      {"scale(nan)", R"~(bad transform "scale(nan)": invalid number "nan")~"},
      {"scale(infinity)", R"~(bad transform "scale(infinity)": invalid number "infinity")~"},
      {"scale(0x10)", R"~(bad transform "scale(0x10)": invalid number "0x10")~"},
      {"scale(1e)", R"~(bad transform "scale(1e)": invalid number "1e")~"},
      {"scale(1e999)", R"~(bad transform "scale(1e999)": number "1e999" out of range)~"},
      {"scale(1e300) scale(1e300)",
       R"~(bad transform "scale(1e300) scale(1e300)": matrix out of range)~"},
  };
  for (const Case& c : cases) {
    auto m = ParseTransform(c.list);
    ASSERT_FALSE(m.has_value()) << c.list;
    EXPECT_EQ(m.error().Text(), c.error);
  }
}

// The scale is checked even for rows that are not similar, where it is still the length of the x
// axis: 2 for "scale(2, 3)". "scale(0)" counts as similar, since both axes have length 0, but not
// as aligned, which needs scales above 0.
TEST(Matrix, SimilarityAndAxisAlignment) {
  struct Case {
    std::string list;
    double scale;
    bool similar, aligned;
  } cases[] = {
      {"scale(2, 3)", 2, false, true},
      {"rotate(30) scale(2)", 2, true, false},
      {"scale(-1, 1)", 1, true, false},
      {"translate(5,5) scale(0.5)", 0.5, true, true},
      {"skewX(10)", 1, false, false},
      {"scale(0)", 0, true, false},
  };
  for (const Case& c : cases) {
    auto m = ParseTransform(c.list);
    ASSERT_TRUE(m.has_value()) << c.list;
    auto [scale, similar] = m->Similarity();
    EXPECT_NEAR(scale, c.scale, 1e-12) << c.list;
    EXPECT_EQ(similar, c.similar) << c.list;
    EXPECT_EQ(m->AxisAligned(), c.aligned) << c.list;
  }
}

// In the first product (1,1) doubles to (2,2) and then moves to (12,2); in the second it moves to
// (11,1) and then doubles to (22,2). Swapping the operands inside mul would swap these results.
TEST(Matrix, MulAppliesTheArgumentFirst) {
  const Matrix move{1, 0, 0, 1, 10, 0}, twice{2, 0, 0, 2, 0, 0};
  EXPECT_EQ(move.mul(twice).apply(1, 1), (std::pair<double, double>{12, 2}));
  EXPECT_EQ(twice.mul(move).apply(1, 1), (std::pair<double, double>{22, 2}));
}

// The row " 1" pins down that the reader does no trimming; callers have to trim first, as parseNum
// does. In rows that must fail, the wanted value is a filler and is not compared.
TEST(ReadDecimal, PlainDecimalOnly) {
  struct Case {
    std::string text;
    bool ok;
    double want;
  } cases[] = {
      {"1", true, 1},     {"+1.5", true, 1.5}, {"-.5", true, -0.5}, {"5.", true, 5},
      {"1E2", true, 100}, {"1e-2", true, 0.01}, {".", false, 0},     {"", false, 0},
      {"+", false, 0},    {"1.2.3", false, 0}, {"Infinity", false, 0}, {"-inf", false, 0},
      {"1e+", false, 0},  {"++1", false, 0},   {" 1", false, 0},
  };
  for (const Case& c : cases) {
    auto v = readDecimal(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (v && c.ok) {
      EXPECT_EQ(*v, c.want) << c.text;
    }
  }
}

// Short numbers are read by scaling their digits; every number must read as from_chars reads it.
TEST(ReadDecimal, AgreesWithFromChars) {
  // The fixed seed gives the same sequence on each run, so a failing text can be reproduced.
  uint64_t seed = 99;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of a generator that wraps at a power of two repeat after short periods, so they
    // are shifted out before the remainders are taken.
    return seed >> 20;
  };
  for (int i = 0; i < 200000; ++i) {
    std::string text = next() % 2 ? "-" : "";
    const int digits = 1 + static_cast<int>(next() % 19);
    // A position of 0 or of digits writes no point at all, so the texts include whole numbers but
    // none with a leading or trailing point.
    const int point = static_cast<int>(next() % (digits + 1));
    for (int k = 0; k < digits; ++k) {
      if (k == point && k > 0) text += '.';
      text += static_cast<char>('0' + next() % 10);
    }
    // About a third of the texts get an exponent, from -30 to 29.
    if (next() % 3 == 0) text += "e" + std::to_string(static_cast<int>(next() % 60) - 30);
    double want = 0;
    std::from_chars(text.data(), text.data() + text.size(), want);
    auto got = readDecimal(text);
    ASSERT_TRUE(got.has_value()) << text;
    ASSERT_EQ(*got, want) << text;
    // -0.0 == 0.0 holds, so the comparison above would miss a lost minus sign on a text such as
    // "-0".
    ASSERT_EQ(std::signbit(*got), std::signbit(want)) << text;
  }
}

}  // namespace
}  // namespace vantle::svgx
