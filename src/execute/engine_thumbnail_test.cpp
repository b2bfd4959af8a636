// The thumbnail's capture, with a recording renderer and with the real browser.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include "doc/document.h"
#include "execute/capture/cover.h"
#include "execute/capture/fake_capturer.h"
#include "execute/edit_testing.h"
#include "execute/engine.h"
#include "fsx/path.h"
#include "render/renderer.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;

// Checks the thumbnail by what reaches the renderer and by what comes back. The fixture puts a
// recording capturer into the engine, so the tests can read the page, format and scale of a
// capture or make it fail; the last test swaps in a real browser and measures the PNG itself.
// Documents are opened from JSON lists of top-level nodes.
struct ThumbnailEngine : edittest::DocRun {
  ThumbnailEngine() : DocRun({}) {}
  void SetUp() override { engine.SetRenderer(fake); }
  std::shared_ptr<testing::FakeCapturer> fake = std::make_shared<testing::FakeCapturer>();
  base::Context ctx = base::Background();
};

// Two covers against a bound of 640. The tall frame's longer side is 3000, so its scale is
// 640/3000, about 0.213. The small frame would need 640/200 = 3.2 to fill the bound and is held at
// 1.
TEST_F(ThumbnailEngine, CapturesTheCoverScaledDownToTheLongestSide) {
  struct row {
    std::string children;
    double width, height, scale;
    std::string background;
  };
  for (const row& c : std::vector<row>{
           {R"([{"id":"tall","type":"frame","layout":"none","width":1280,"height":3000,"fill":"#FFFFFF"}])",
            1280, 3000, 640.0 / 3000, "#0A0A0C"},
           {R"([{"id":"p1","type":"page","background":"#223344","children":[
                 {"id":"t","type":"text","content":"Title","x":0,"y":0},
                 {"id":"small","type":"frame","layout":"none","y":100,"width":200,"height":100}]}])",
            200, 100, 1, "#223344"},
       }) {
    auto d = open(c.children);
    auto png = engine.Thumbnail(ctx, *d, 640);
    ASSERT_TRUE(png.has_value()) << png.error().Text();
    const auto got = fake->captures().back();
    // The fake numbers its bytes by capture, which ties the returned picture to the capture just
    // recorded.
    EXPECT_EQ(*png, fmt::format("png-bytes-{}", fake->captures().size()));
    EXPECT_EQ(got.format, "png");
    EXPECT_EQ(got.page.Width, c.width);
    EXPECT_EQ(got.page.Height, c.height);
    EXPECT_DOUBLE_EQ(got.scale, c.scale);
    EXPECT_EQ(got.page.MaxPixels, 0);
    EXPECT_EQ(got.page.BaseDir, fsx::Dir(d->Path()));
    EXPECT_THAT(got.page.HTML, HasSubstr("background:" + c.background + "}"));
  }
}

TEST_F(ThumbnailEngine, RefusalsComeBackAsTheirErrors) {
  // A note by itself gives no cover.
  auto empty = open(R"([{"id":"n","type":"note","width":40,"height":40}])");
  auto nothing = engine.Thumbnail(ctx, *empty, 640);
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(base::Is(nothing.error(), ErrNothingToShow));
  EXPECT_EQ(nothing.error().Text(), "document has nothing to show");

  auto d = open(R"([{"id":"card","type":"frame","width":40,"height":40}])");
  fake->failure = base::Error("tab crashed");
  auto failed = engine.Thumbnail(ctx, *d, 640);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "capture card: tab crashed");

  // Without a usable renderer nothing of the document is looked at.
  fake->available = false;
  // Remembered so that the end of the test can prove that none of the refused calls reached a
  // capture.
  const size_t captures = fake->captures().size();
  // The first document has no cover, yet the error is the renderer's: that check runs before the
  // cover is looked for.
  for (auto* doc : {empty.get(), d.get()}) {
    auto off = engine.Thumbnail(ctx, *doc, 640);
    ASSERT_FALSE(off);
    EXPECT_TRUE(base::Is(off.error(), render::ErrUnavailable)) << off.error().Text();
  }
  engine.SetRenderer(nullptr);
  auto none = engine.Thumbnail(ctx, *d, 640);
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), render::ErrUnavailable));
  EXPECT_EQ(fake->captures().size(), captures);
}

TEST_F(ThumbnailEngine, TheBrowserDrawsATallCoverAtTheLongestSide) {
  auto renderer = useBrowser();
  if (!renderer) GTEST_SKIP() << "no chromium on this machine";
  auto d = open(R"([{"id":"tall","type":"frame","layout":"none","width":1280,"height":3000,
                     "fill":"#3366FF"}])");
  auto png = engine.Thumbnail(ctx, *d, 640);
  ASSERT_TRUE(png.has_value()) << png.error().Text();
  int w = 0, h = 0, n = 0;
  // Reads the size from the PNG's header without decoding the pixels.
  ASSERT_NE(stbi_info_from_memory(reinterpret_cast<const unsigned char*>(png->data()),
                                  static_cast<int>(png->size()), &w, &h, &n), 0);
  // 1280 × 640/3000 is 273.07: the browser rounds the picture to whole pixels.
  EXPECT_EQ(w, 273);
  EXPECT_EQ(h, 640);
}

}  // namespace
}  // namespace vantle::execute
