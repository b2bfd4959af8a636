// TakeScreenshot through a run with the real headless browser: a tall frame comes back as the
// parts of its capture, top first, with the note that tells how it was cut.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "execute/canvas_api.h"
#include "execute/capture/png_testing.h"
#include "execute/edit_testing.h"
#include "netguard/testserver.h"
#include "render/renderer.h"

namespace vantle::execute {
namespace {

struct ScreenshotThroughBrowser : edittest::DocRun {
  ScreenshotThroughBrowser() : DocRun(canvasAPI()) {}
  void SetUp() override {
    renderer = useBrowser();
    if (!renderer) GTEST_SKIP() << "no chromium on this machine";
  }
  void TearDown() override {
    if (renderer) renderer->Close();
  }
  std::shared_ptr<render::Renderer> renderer;
};

TEST_F(ScreenshotThroughBrowser, ATallFrameArrivesInThreeParts) {
  auto d = open(R"([{"id": "long", "type": "frame", "layout": "none", "width": 800, "height": 3000,
                     "fill": "#336699"}])");
  RunResult r = run(*d, "TakeScreenshot(['long'])");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
  EXPECT_EQ(r.logs, std::vector<std::string>{
                        "TakeScreenshot long: 3 parts, top to bottom, each 1440 px of the page"});
  ASSERT_EQ(r.images.size(), 3u);
  const int heights[] = {1440, 1440, 120};
  for (size_t i = 0; i < 3; ++i) {
    auto png = base::DecodeBase64(r.images[i]);
    ASSERT_TRUE(png);
    testing::decodedRows part = testing::decodeRows(*png);
    EXPECT_EQ(part.width, 800) << i;
    EXPECT_EQ(part.height, heights[i]) << i;
  }
}

// What a document says can neither add CSS of its own nor make the browser call a service
// of this machine: the picture is drawn, and the local server hears nothing.
TEST_F(ScreenshotThroughBrowser, DocumentTextReachesNoLocalService) {
  netguard::testing::TestServer local;
  ASSERT_TRUE(local.ok());
  local.Handle("/x", {.headers = {{"Content-Type", "text/plain"}}, .body = "secret"});
  const std::string hostile = "red;background:url(" + local.Url("/x") + ")";
  auto d = open(fmt::format(R"([{{"id": "f", "type": "frame", "layout": "none", "width": 40,
      "height": 40, "fill": "{0}", "children": [
        {{"id": "pic", "type": "rectangle", "width": 20, "height": 20,
          "fill": {{"type": "image", "url": "{1}"}}}},
        {{"id": "t", "type": "text", "content": "Hi", "textAlign": "{0}"}}]}}])",
                            hostile, local.Url("/x")));
  RunResult r = run(*d, "TakeScreenshot(['f'])");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.images.size(), 1u);
  EXPECT_TRUE(local.Requests().empty()) << local.Requests().front();
}

}  // namespace
}  // namespace vantle::execute
