// Image export through the real headless-browser renderer: every raster format comes out as
// its own file type, at the layer's size and scale, with the document's asset images and text
// drawn.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "execute/capture/export_size.h"
#include "execute/edit_testing.h"
#include "execute/engine.h"
#include "render/renderer.h"

namespace vantle::execute {
namespace {

using ::testing::StartsWith;

struct decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  std::array<int, 4> at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

decoded decode(const std::string& bytes) {
  decoded d;
  int channels = 0;
  unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &d.width, &d.height,
                                            &channels, 4);
  if (px == nullptr) return {};
  d.rgba.assign(px, px + static_cast<size_t>(d.width) * d.height * 4);
  stbi_image_free(px);
  return d;
}

// A 30 × 20 PNG of one colour.
std::string solidPNG(unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> px(30 * 20 * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
  std::string out;
  stbi_write_png_to_func(
      [](void* into, void* data, int size) {
        static_cast<std::string*>(into)->append(static_cast<const char*>(data),
                                                static_cast<size_t>(size));
      },
      &out, 30, 20, 4, px.data(), 30 * 4);
  return out;
}

struct ExportThroughBrowser : edittest::DocRun {
  ExportThroughBrowser() : DocRun({}) {}
  void SetUp() override {
    // Nothing leaves this machine: text uses the fonts it has.
    renderer = useBrowser();
    if (!renderer) GTEST_SKIP() << "no chromium on this machine";
  }
  base::Context ctx = base::Background();
  std::shared_ptr<render::Renderer> renderer;
};

TEST_F(ExportThroughBrowser, RasterFormatsAreRealFilesWithAssetsAndText) {
  auto d = open(R"([{"id": "card", "type": "frame", "layout": "none", "width": 200, "height": 100,
                     "fill": "#FF0000", "children": [
    {"id": "pic", "type": "rectangle", "x": 10, "y": 10, "width": 30, "height": 20,
     "fill": {"type": "image", "url": "./assets/pending.png"}},
    {"id": "t", "type": "text", "x": 60, "y": 10, "content": "Hello", "fontSize": 16,
     "fill": "#000000"}]}])");
  auto asset = d->WriteAsset("dot.png", solidPNG(0, 200, 0));
  ASSERT_TRUE(asset) << asset.error().Text();
  ASSERT_TRUE(d->Mutate([&](schema::Document& work) {
    work.Find("pic").node.Get("fill").Set("url", asset->URL);
    return base::Ok();
  }));

  auto png = engine.ExportImage(ctx, *d, "card", "png", 2);
  ASSERT_TRUE(png) << png.error().Text();
  EXPECT_EQ(png->contentType, "image/png");
  decoded p = decode(png->data);
  ASSERT_EQ(p.width, 400);
  ASSERT_EQ(p.height, 200);
  EXPECT_EQ(p.at(5, 5), (std::array<int, 4>{255, 0, 0, 255})) << "the frame's fill";
  EXPECT_EQ(p.at(50, 40), (std::array<int, 4>{0, 200, 0, 255})) << "the asset image";
  // Some dark pixels where the text is.
  int dark = 0;
  for (int y = 20; y < 60; ++y) {
    for (int x = 120; x < 200; ++x) dark += p.at(x, y)[0] < 100 ? 1 : 0;
  }
  EXPECT_GT(dark, 20) << "the text";

  struct row {
    std::string format, type, magic;
  };
  for (const row& c : std::vector<row>{{"jpeg", "image/jpeg", "\xFF\xD8\xFF"},
                                       {"webp", "image/webp", "RIFF"},
                                       {"pdf", "application/pdf", "%PDF-"}}) {
    auto img = engine.ExportImage(ctx, *d, "card", c.format, 1);
    ASSERT_TRUE(img) << c.format << ": " << img.error().Text();
    EXPECT_EQ(img->contentType, c.type);
    EXPECT_THAT(img->data, StartsWith(c.magic)) << c.format;
  }
}

TEST_F(ExportThroughBrowser, AGroupHoldsTheWholeFrameInIt) {
  auto d = open(R"([{"id": "g", "type": "group", "children": [
    {"id": "r", "type": "rectangle", "width": 200, "height": 150, "fill": "#0000FF"},
    {"id": "f", "type": "frame", "x": 260, "y": 40, "width": 160, "height": 160,
     "fill": "#FF0000"}]}])");
  auto png = engine.ExportImage(ctx, *d, "g", "png", 0.5);
  ASSERT_TRUE(png) << png.error().Text();
  decoded p = decode(png->data);
  ASSERT_EQ(p.width, 210);
  ASSERT_EQ(p.height, 100);
  EXPECT_EQ(p.at(50, 37), (std::array<int, 4>{0, 0, 255, 255})) << "the rectangle";
  EXPECT_EQ(p.at(205, 95), (std::array<int, 4>{255, 0, 0, 255})) << "the frame's far corner";
  EXPECT_EQ(p.at(150, 10)[3], 0) << "nothing above the frame";
}

TEST_F(ExportThroughBrowser, ATurnedFrameIsCapturedWhole) {
  // Turned by a right angle, the 100 × 50 frame stands 50 wide and 100 high; its turned box
  // reaches 25 px above and left of where it is laid out. Every scale draws all of it.
  auto d = open(R"([{"id": "turned", "type": "frame", "layout": "none", "rotation": 90,
                     "width": 100, "height": 50, "fill": "#FF0000"}])");
  for (double scale : {1.0, 0.5, 2.0}) {
    auto png = engine.ExportImage(ctx, *d, "turned", "png", scale);
    ASSERT_TRUE(png) << png.error().Text();
    decoded p = decode(png->data);
    ASSERT_EQ(p.width, 50 * scale) << scale;
    ASSERT_EQ(p.height, 100 * scale) << scale;
    int wrong = 0;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        if (p.at(x, y) != std::array<int, 4>{255, 0, 0, 255}) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "at " << scale << "x: top left " << p.at(0, 0)[3] << ", bottom right "
                        << p.at(p.width - 1, p.height - 1)[3];
  }
}

TEST_F(ExportThroughBrowser, AFrameTurnedBy20DegreesIsCapturedWholeAtHalfSize) {
  // 800 × 500 turned by 20° stands about 923 × 744; at 0.5× the picture is half of that and
  // holds the whole frame at half size: its area, a quarter of 400000 px, and its corners.
  auto d = open(R"([{"id": "f", "type": "frame", "layout": "none", "rotation": 20,
                     "width": 800, "height": 500, "fill": "#FF0000", "children": [
    {"id": "tl", "type": "rectangle", "x": 0, "y": 0, "width": 40, "height": 40, "fill": "#0000FF"},
    {"id": "br", "type": "rectangle", "x": 760, "y": 460, "width": 40, "height": 40,
     "fill": "#00FF00"}]}])");
  auto png = engine.ExportImage(ctx, *d, "f", "png", 0.5);
  ASSERT_TRUE(png) << png.error().Text();
  decoded p = decode(png->data);
  // The browser rounds the picture's sides its own way.
  ASSERT_NEAR(p.width, 462, 1);
  ASSERT_NEAR(p.height, 372, 1);
  int opaque = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) opaque += p.at(x, y)[3] == 255 ? 1 : 0;
  }
  EXPECT_NEAR(opaque, 100000, 2000) << "the frame at half size";
  // The corner squares' centres, turned about the frame's centre and halved: the top-left one
  // at (20, 20) lands near (91, 13) of the picture, the bottom-right one near (370, 359).
  EXPECT_EQ(p.at(91, 13), (std::array<int, 4>{0, 0, 255, 255})) << "the top-left corner";
  EXPECT_EQ(p.at(370, 359), (std::array<int, 4>{0, 255, 0, 255})) << "the bottom-right corner";
}

}  // namespace
}  // namespace vantle::execute
