#include "trace/quantize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "trace/test_images.h"

namespace vantle::trace {
namespace {

using testing::Filled;
using testing::Rect;

const RGB kWhite{255, 255, 255};
const RGB kBlue{0, 0, 200};
const RGB kRed{200, 0, 0};

std::vector<RGB> LayerColors(const Quantized& q) {
  std::vector<RGB> out;
  for (const Layer& l : q.Layers) out.push_back(l.Color);
  return out;
}

TEST(QuantizeTest, GridSizeAndEnlarging) {
  struct Case {
    int w, h;
    int wantW, wantH;
  };
  const Case cases[] = {
      {3000, 1500, 1000, 500},  // step 3, longest 1000: not enlarged
      {300, 200, 600, 400},     // step 1, factor 2
      {100, 20, 600, 120},      // factor 6
      {1024, 8, 1024, 8},       // exactly the largest grid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Image img = Filled(c.w, c.h, {255, 255, 255});
    Rect(img, 0, 0, c.w / 2, c.h, {0, 0, 200});
    const Quantized q = Quantize(img, 8);
    EXPECT_EQ(q.W, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(q.H, c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(q.SrcW, c.w);
    EXPECT_EQ(q.SrcH, c.h);
    EXPECT_EQ(q.Labels.size(), size_t(q.W) * q.H);
    ASSERT_EQ(q.Layers.size(), 2u);
    // The cell counts are those of the grid before enlarging.
    const int step = (std::max(c.w, c.h) + 1023) / 1024;
    EXPECT_EQ(q.Layers[0].Count + q.Layers[1].Count, int64_t((c.w + step - 1) / step) * ((c.h + step - 1) / step));
  }
}

TEST(QuantizeTest, EnlargedCellsBecomeSquaresOfTheirLabel) {
  // 100x20 enlarges by 6: the work cell at (3, 2) covers final cells (18..23, 12..17).
  Image img = Filled(100, 20, {255, 255, 255});
  Rect(img, 3, 2, 1, 1, {0, 0, 0});
  Rect(img, 50, 0, 50, 20, {0, 0, 200});
  const Quantized q = Quantize(img, 8);
  ASSERT_EQ(q.W, 600);
  // The lone black cell (exactly 0.05 %, so not too rare) is thin: its only cell is on a
  // boundary. It joins the white around it.
  for (int y = 12; y < 18; ++y) {
    for (int x = 18; x < 24; ++x) EXPECT_EQ(q.Labels[size_t(y) * q.W + x], q.Labels[0]);
  }
  EXPECT_NE(q.Labels[size_t(12) * q.W + 300], q.Labels[0]);
  EXPECT_EQ(q.Labels[size_t(12) * q.W + 299], q.Labels[0]);
}

TEST(QuantizeTest, TwoFlatColoursKeepBothWithTheBorderColourAsBackground) {
  // Blue covers more cells, but red holds more of the border.
  Image img = Filled(200, 100, {200, 0, 0});
  Rect(img, 1, 1, 198, 98, {0, 0, 200});
  const Quantized q = Quantize(img, 8);
  ASSERT_EQ(q.Layers.size(), 2u);
  EXPECT_EQ(q.Layers[0].Name, "Background");
  EXPECT_EQ(q.Layers[0].Color, kRed);
  EXPECT_EQ(q.Layers[0].Hex(), "#c80000");
  EXPECT_EQ(q.Layers[1].Name, "Color 1");
  EXPECT_EQ(q.Layers[1].Color, kBlue);
  EXPECT_EQ(q.Layers[0].Count, 200 * 100 - 198 * 98);
  EXPECT_EQ(q.Layers[1].Count, 198 * 98);
}

TEST(QuantizeTest, TransparentBorderGivesNoBackgroundAndColoursBySize) {
  Image img = Filled(300, 300, {0, 0, 0, 0});
  Rect(img, 10, 10, 200, 200, {0, 0, 200});
  Rect(img, 220, 10, 60, 200, {200, 0, 0});
  const Quantized q = Quantize(img, 8);
  ASSERT_EQ(q.Layers.size(), 2u);
  EXPECT_EQ(q.Layers[0].Name, "Color 1");
  EXPECT_EQ(q.Layers[0].Color, kBlue);
  EXPECT_EQ(q.Layers[1].Name, "Color 2");
  EXPECT_EQ(q.Layers[1].Color, kRed);
  EXPECT_EQ(q.Labels[0], -1);
}

TEST(QuantizeTest, OneCellOutlineJoinsItsNeighbours) {
  Image img = Filled(200, 200, {255, 255, 255});
  Rect(img, 69, 69, 62, 62, {0, 160, 0});  // the outline
  Rect(img, 70, 70, 60, 60, {200, 0, 0});
  const Quantized q = Quantize(img, 8);
  EXPECT_THAT(LayerColors(q), ::testing::ElementsAre(kWhite, kRed));
  // The green outline is nearer in colour to red than to white, and every one of its cells
  // touches red (the corners diagonally), so the red square takes it whole.
  EXPECT_EQ(q.Layers[0].Count, 200 * 200 - 62 * 62);
  EXPECT_EQ(q.Layers[1].Count, 62 * 62);
  const int up = q.W / 200;
  auto label = [&](int x, int y) { return q.Labels[size_t(y * up) * q.W + x * up]; };
  EXPECT_EQ(label(100, 69), 1);
  EXPECT_EQ(label(69, 69), 1);
  EXPECT_EQ(label(68, 69), 0);
}

TEST(QuantizeTest, PruningOfRareColours) {
  // 500x500 = 250,000 cells: a block of 750 cells is 0.3 %, one of 100 cells 0.04 %. Both blocks
  // are compact (most of their cells inside), so only their share decides.
  struct Case {
    std::string name;
    int bw, bh;
    testing::Paint paint;
    bool kept;
  };
  const Case cases[] = {
      {"0.3 % near the blue", 25, 30, {0, 0, 140}, false},  // distance 10,800 < 14,400
      {"0.3 % unlike any other", 25, 30, {200, 0, 0}, true},
      {"0.3 % just far enough", 25, 30, {0, 0, 130}, true},  // distance 14,700
      {"0.04 % unlike any other", 10, 10, {200, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img = Filled(500, 500, {255, 255, 255});
    Rect(img, 0, 300, 500, 200, {0, 0, 200});
    Rect(img, 100, 100, c.bw, c.bh, c.paint);
    const Quantized q = Quantize(img, 8);
    const RGB block{c.paint.r, c.paint.g, c.paint.b};
    const auto colors = LayerColors(q);
    EXPECT_EQ(std::count(colors.begin(), colors.end(), block), c.kept ? 1 : 0);
    EXPECT_EQ(q.Layers.size(), c.kept ? 3u : 2u);
    if (!c.kept) {
      // Surrounded by white, its cells became white.
      EXPECT_EQ(q.Layers[0].Color, kWhite);
      EXPECT_EQ(q.Layers[0].Count, 500 * 300);
    }
  }
}

TEST(QuantizeTest, AtMostMaxColoursLayers) {
  // 24 equal stripes of clearly different colours: the median cut keeps 16 of them, the
  // pruning the 8 that remain largest.
  Image img = Filled(480, 200, {0, 0, 0});
  std::vector<RGB> stripes;
  for (int i = 0; i < 24; ++i) {
    const testing::Paint p{uint8_t((i % 3) * 120), uint8_t((i / 3 % 4) * 80), uint8_t((i / 12) * 250)};
    stripes.push_back(RGB{p.r, p.g, p.b});
    Rect(img, i * 20, 0, 20, 200, p);
  }
  EXPECT_EQ(medianCut(stripes, 16).size(), 16u);
  const Quantized q = Quantize(img, 8);
  EXPECT_EQ(q.Layers.size(), 8u);
  int64_t total = 0;
  for (const Layer& l : q.Layers) total += l.Count;
  EXPECT_EQ(total, 480 * 200);
  for (int label : q.Labels) {
    ASSERT_GE(label, 0);
    ASSERT_LT(label, 8);
  }
}

TEST(QuantizeTest, MasksCoverTheirLayerAndLaterOnes) {
  Image img = Filled(600, 300, {255, 255, 255});
  Rect(img, 0, 200, 600, 100, {0, 0, 200});
  Rect(img, 100, 20, 100, 100, {200, 0, 0});
  const Quantized q = Quantize(img, 8);
  ASSERT_EQ(q.Layers.size(), 3u);
  const int last = static_cast<int>(q.Layers.size()) - 1;
  const std::vector<uint8_t> all = q.Mask(0), lastOnly = q.Mask(last);
  ASSERT_EQ(all.size(), q.Labels.size());
  for (size_t i = 0; i < q.Labels.size(); ++i) {
    ASSERT_EQ(all[i], q.Labels[i] >= 0 ? 1 : 0);
    ASSERT_EQ(lastOnly[i], q.Labels[i] == last ? 1 : 0);
  }
  EXPECT_EQ(std::count(lastOnly.begin(), lastOnly.end(), 1), 100 * 100);
}

TEST(QuantizeTest, NothingOpaqueGivesNoLayers) {
  struct Case {
    std::string name;
    Image img;
  };
  Case cases[] = {
      {"empty", Image()},
      {"transparent", Filled(40, 30, {255, 255, 255, 0})},
      {"mostly transparent cells", Filled(40, 30, {0, 0, 0, 127})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Quantized q = Quantize(c.img, 8);
    EXPECT_TRUE(q.Layers.empty());
    EXPECT_TRUE(q.Labels.empty());
    EXPECT_EQ(q.W, 0);
    EXPECT_EQ(q.H, 0);
    EXPECT_EQ(q.SrcW, c.img.W);
  }
}

TEST(QuantizeTest, SameImageSamePalette) {
  std::mt19937 rng(7);
  Image img(300, 300);
  for (auto& v : img.Pix) v = uint8_t(rng());
  for (size_t i = 3; i < img.Pix.size(); i += 4) img.Pix[i] = 255;
  const Quantized a = Quantize(img, 8), b = Quantize(img, 8);
  EXPECT_EQ(LayerColors(a), LayerColors(b));
  EXPECT_EQ(a.Labels, b.Labels);
  EXPECT_LE(a.Layers.size(), 8u);
}

TEST(MedianCutTest, SplitsAtTheWeightedMedianOfTheWidestChannel) {
  struct Case {
    std::string name;
    std::vector<RGB> colors;
    int k;
    std::vector<RGB> want;
  };
  const RGB black{0, 0, 0};
  const Case cases[] = {
      // Red 0 (3 times), 100, 200 (twice): the first entry already holds half the count.
      {"weighted median", {black, black, black, {100, 0, 0}, {200, 0, 0}, {200, 0, 0}}, 2,
       {black, {166, 0, 0}}},
      // Green spans 90, red 60: green is split; the lower half comes first.
      {"widest channel", {{0, 0, 0}, {60, 90, 0}, {30, 10, 0}}, 2, {{15, 5, 0}, {60, 90, 0}}},
      // Equal ranges: red is split, not green (which would give {37, 12, 0} first).
      {"tie goes to red", {{0, 50, 0}, {25, 0, 0}, {50, 25, 0}}, 2, {{12, 25, 0}, {50, 25, 0}}},
      // Never more boxes than distinct colours.
      {"few colours", {{1, 2, 3}, {1, 2, 3}, {9, 9, 9}}, 16, {{1, 2, 3}, {9, 9, 9}}},
      {"one box", {{10, 0, 0}, {20, 0, 0}}, 1, {{15, 0, 0}}},
      {"none", {}, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(medianCut(c.colors, c.k), c.want);
  }
}

TEST(MedianCutTest, TheWidestBoxIsSplitNext) {
  // Split 1 on red: {0..10} | {200, 250}. Then the upper box (red range 50) beats the lower
  // one (10), so it is split, taking its place after the lower box.
  const std::vector<RGB> colors = {{0, 0, 0}, {10, 0, 0}, {200, 0, 0}, {250, 0, 0}};
  EXPECT_EQ(medianCut(colors, 3), (std::vector<RGB>{{5, 0, 0}, {200, 0, 0}, {250, 0, 0}}));
}

TEST(MergeSpatiallyTest, CellsJoinTheNearestSettledNeighbour) {
  // One row: A P P P B with colour 1 (index 1) removed. The first pending cell settles next to
  // A and the last next to B in the first pass; the middle one only sees them in the second
  // pass, and being close to B, joins B.
  const RGB a{0, 0, 0}, b{250, 250, 250};
  std::vector<int> labels = {0, 1, 1, 1, 2};
  const std::vector<RGB> cells = {a, {10, 10, 10}, {200, 200, 200}, {240, 240, 240}, b};
  const std::vector<RGB> palette = {a, b};
  const std::vector<int64_t> counts = mergeSpatially(labels, cells, palette, 5, 1, 1);
  EXPECT_EQ(labels, (std::vector<int>{0, 0, 1, 1, 1}));
  EXPECT_EQ(counts, (std::vector<int64_t>{2, 3}));
}

TEST(MergeSpatiallyTest, IslandsAndTransparentNeighbours) {
  // A 3x3 grid: the pending centre and corner cells see only transparent and pending cells
  // except the corner at (2, 2), whose neighbour (labelled 2) lowers to 1.
  const RGB dark{0, 0, 0}, light{255, 255, 255};
  std::vector<int> labels = {
      1, -1, -1,  //
      -1, 1, -1,  //
      -1, -1, 2,  //
  };
  const std::vector<RGB> cells = {light, dark, dark, dark, {20, 20, 20}, dark, dark, dark, light};
  const std::vector<RGB> palette = {dark, light};
  const std::vector<int64_t> counts = mergeSpatially(labels, cells, palette, 3, 3, 1);
  // Pass 1: the centre sees (2, 2) and joins light; pass 2: (0, 0) sees the centre, now light.
  EXPECT_EQ(labels, (std::vector<int>{1, -1, -1, -1, 1, -1, -1, -1, 1}));
  EXPECT_EQ(counts, (std::vector<int64_t>{0, 3}));

  // With no settled cell anywhere, the pending cells take the nearest colour by colour alone.
  std::vector<int> alone = {0, -1, 0};
  const std::vector<RGB> own = {{240, 240, 240}, dark, {5, 5, 5}};
  EXPECT_EQ(mergeSpatially(alone, own, palette, 3, 1, 0), (std::vector<int64_t>{1, 1}));
  EXPECT_EQ(alone, (std::vector<int>{1, -1, 0}));
}

TEST(ColorTest, NearestAndNearestOther) {
  const std::vector<RGB> palette = {{0, 0, 0}, {10, 0, 0}, {0, 0, 0}, {255, 255, 255}};
  EXPECT_EQ(distance({0, 0, 0}, {10, 10, 10}), 900);
  EXPECT_EQ(distance({0, 0, 0}, {12, 12, 12}), 1296);
  EXPECT_EQ(nearest(palette, {1, 0, 0}), 0);  // first of two equal minima
  EXPECT_EQ(nearest(palette, {200, 200, 200}), 3);
  EXPECT_EQ(nearest({}, {1, 2, 3}), 0);
  EXPECT_EQ(nearestOther(palette, 0), 2);
  EXPECT_EQ(nearestOther(palette, 3), 1);
  EXPECT_EQ(nearestOther(std::vector<RGB>{{1, 1, 1}}, 0), -1);
}

}  // namespace
}  // namespace vantle::trace
