#include "trace/fills.h"

#include <gtest/gtest.h>

#include "trace/test_images.h"

namespace vantle::trace {
namespace {

using testing::Filled;
using testing::Rect;

TEST(ParseHexTest, SixDigitsOnly) {
  struct Case {
    std::string in;
    std::optional<RGB> want;
  };
  const Case cases[] = {
      {"#a0B1c2", RGB{0xa0, 0xb1, 0xc2}},
      {"  #000000\n", RGB{0, 0, 0}},
      {"ffffff", RGB{255, 255, 255}},
      {"#fff", std::nullopt},
      {"##ffffff", std::nullopt},
      {"#fffffff", std::nullopt},
      {"#gg0000", std::nullopt},
      {"none", std::nullopt},
      {"", std::nullopt},
      {"rgb(1,2,3)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseHex(c.in), c.want) << c.in;
}

TEST(BorderColorTest, SupportCountAndTransparency) {
  {
    // Border of 4x3 = 10 pixels: near-white (distance 27 from white) seen first, 3 of them;
    // white 4; black 3. Near-white and white have the same support (7): white wins on its own
    // count.
    Image img = Filled(4, 3, {255, 255, 255});
    Rect(img, 0, 0, 1, 3, {252, 252, 252});
    Rect(img, 2, 2, 2, 1, {0, 0, 0});
    Rect(img, 3, 1, 1, 1, {0, 0, 0});
    EXPECT_EQ(borderColor(img), (RGB{255, 255, 255}));
  }
  {
    // Border of 7x3 = 16 pixels: red 4 and red2 4 (support 8 each, red seen first), grey 5
    // (the most of its own, support 5), blue 3.
    Image img = Filled(7, 3, {128, 128, 128});
    Rect(img, 0, 0, 4, 1, {200, 0, 0});
    Rect(img, 4, 0, 3, 1, {205, 0, 0});
    Rect(img, 0, 1, 1, 1, {205, 0, 0});
    Rect(img, 6, 1, 1, 1, {0, 0, 200});
    Rect(img, 5, 2, 2, 1, {0, 0, 200});
    EXPECT_EQ(borderColor(img), (RGB{200, 0, 0}));
  }
  {
    Image img = Filled(4, 4, {255, 255, 255});
    Rect(img, 3, 2, 1, 1, {255, 255, 255, 127});
    EXPECT_EQ(borderColor(img), std::nullopt);
    Rect(img, 3, 2, 1, 1, {255, 255, 255, 128});
    EXPECT_EQ(borderColor(img), (RGB{255, 255, 255}));
  }
}

TEST(JoinFillsTest, NearFillsJoinUnderTheLargerOnesColour) {
  // Transparent frame, so no background: two regions 10 apart per channel (distance 900) join,
  // 12 apart (distance 1296) stay apart.
  struct Case {
    int apart;
    std::vector<std::string> wantFills;
    std::vector<std::string> wantIDs;
  };
  const Case cases[] = {
      {10, {"#646464", "#646464", "#646464"}, {"Color 1", "Color 1", "Color 1"}},
      {12, {"#707070", "#646464", "#646464"}, {"Color 2", "Color 1", "Color 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    Image work = Filled(40, 20, {0, 0, 0, 0});
    Rect(work, 1, 1, 25, 18, {100, 100, 100});
    const uint8_t v = uint8_t(100 + c.apart);
    Rect(work, 26, 1, 13, 18, {v, v, v});
    // vtracer's fills are near, not equal, to the real colours: each takes the most frequent
    // real colour near it.
    const std::vector<RGB> fills = {{uint8_t(v + 1), v, v}, {101, 100, 100}, {101, 100, 100}};
    const auto got = joinFills(work, fills);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Fill, c.wantFills[i]) << i;
      EXPECT_EQ(got[i].ID, c.wantIDs[i]) << i;
    }
  }
}

TEST(JoinFillsTest, BackgroundGroupFromAWhiteBorder) {
  Image work = Filled(60, 40, {255, 255, 255});
  Rect(work, 5, 5, 30, 30, {0, 0, 200});
  Rect(work, 40, 5, 10, 10, {200, 0, 0});
  // Paths: blue, white, red, white again, and near-white.
  const std::vector<RGB> fills = {{0, 0, 201}, {255, 255, 255}, {200, 0, 0}, {255, 255, 255}, {250, 250, 250}};
  const auto got = joinFills(work, fills);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"#0000c8", "Color 1"},
      {"#ffffff", "Background"},
      {"#c80000", "Color 2"},
      {"#ffffff", "Background color"},
      {"#ffffff", "Background color"},
  };
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].Fill, want[i].first) << i;
    EXPECT_EQ(got[i].ID, want[i].second) << i;
  }

  // The same picture inside a transparent frame has no background group; the largest area
  // (white) is "Color 1".
  Image framed = Filled(62, 42, {0, 0, 0, 0});
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) std::copy_n(work.At(x, y), 4, framed.At(x + 1, y + 1));
  }
  const auto noBackground = joinFills(framed, fills);
  EXPECT_EQ(noBackground[1].ID, "Color 1");
  EXPECT_EQ(noBackground[0].ID, "Color 2");
  EXPECT_EQ(noBackground[2].ID, "Color 3");
  EXPECT_EQ(noBackground[4].ID, "Color 1");
}

TEST(JoinFillsTest, FillsWithoutPixelsKeepTheirOwnColour) {
  const Image work = Filled(4, 4, {0, 0, 0, 0});
  const auto got = joinFills(work, std::vector<RGB>{{1, 2, 3}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Fill, "#010203");
  EXPECT_EQ(got[0].ID, "Color 1");
  EXPECT_TRUE(joinFills(work, {}).empty());
}

TEST(WrapSizeTest, ScalesTheWorkGridToTheSource) {
  EXPECT_EQ(wrapSize(2000, 500, 4000, 1000, "<path/>\n"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4000 1000\"><g transform=\"scale(2,2)\">\n"
            "<path/>\n</g></svg>");
  EXPECT_EQ(wrapSize(600, 120, 100, 20, ""),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 20\"><g transform=\"scale(0.16666666666666666,"
            "0.16666666666666666)\">\n</g></svg>");
}

}  // namespace
}  // namespace vantle::trace
