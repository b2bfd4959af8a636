#include "trace/work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "trace/test_images.h"

namespace vantle::trace {
namespace {

using testing::Filled;
using testing::Rect;

TEST(WorkImageTest, SizeAndMedianFilter) {
  // A white picture with a 2x2 black speck: one work pixel after any shrinking, which the
  // median filter removes and an unfiltered work image keeps.
  struct Case {
    int w, h;
    int wantW, wantH;
    bool filtered;
  };
  const Case cases[] = {
      {4000, 1000, 2000, 500, true},  // step 2
      {1000, 400, 1000, 400, true},
      {300, 300, 300, 300, false},
      {511, 100, 511, 100, false},
      {512, 100, 512, 100, true},
      {4097, 10, 1366, 4, true},  // step 3, the last block cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Image src = Filled(c.w, c.h, {255, 255, 255});
    Rect(src, 100, 2, 2, 2, {0, 0, 0});
    const Image work = prepare(src);
    EXPECT_EQ(work.W, c.wantW);
    EXPECT_EQ(work.H, c.wantH);
    const int step = (std::max(c.w, c.h) + traceSide - 1) / traceSide;
    const uint8_t* speck = work.At(100 / step, 2 / step);
    EXPECT_EQ(speck[0], c.filtered ? 255 : 0);
    EXPECT_EQ(speck[3], 255);
  }
}

TEST(WorkImageTest, ShrinkAveragesBlocksByAlpha) {
  // 5x2 with step 3 (side 2): blocks x 0..2 and x 3..4 (cut short), y 0..1.
  Image src(5, 2);
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = src.At(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  };
  // First block: red at full alpha, blue at a third, the rest transparent white.
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) put(x, y, 255, 255, 255, 0);
  }
  put(0, 0, 255, 0, 0, 255);
  put(1, 0, 0, 0, 255, 85);
  // Second block: fully transparent colours.
  for (int y = 0; y < 2; ++y) {
    for (int x = 3; x < 5; ++x) put(x, y, 90, 80, 70, 0);
  }
  const Image work = shrink(src, 2);
  ASSERT_EQ(work.W, 2);
  ASSERT_EQ(work.H, 1);
  const uint8_t* first = work.At(0, 0);
  // Colour: (255·255, 0, 255·85) / 340, truncated; alpha: 340 / 6, truncated.
  EXPECT_EQ(first[0], 191);
  EXPECT_EQ(first[1], 0);
  EXPECT_EQ(first[2], 63);
  EXPECT_EQ(first[3], 56);
  const uint8_t* second = work.At(1, 0);
  EXPECT_EQ((std::vector<int>{second[0], second[1], second[2], second[3]}), (std::vector<int>{0, 0, 0, 0}));
}

TEST(WorkImageTest, MedianMatchesSortingNineClampedSamples) {
  std::mt19937 rng(3);
  for (auto [w, h] : {std::pair{1, 1}, {1, 7}, {6, 1}, {2, 2}, {13, 9}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Image img(w, h);
    for (auto& v : img.Pix) v = uint8_t(rng() % 8 * 32);  // few values, many ties
    const Image got = median3(img);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          std::vector<uint8_t> nine;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              nine.push_back(img.At(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1))[ch]);
            }
          }
          std::sort(nine.begin(), nine.end());
          ASSERT_EQ(got.At(x, y)[ch], nine[4]) << x << "," << y << " channel " << ch;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vantle::trace
