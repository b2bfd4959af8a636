#include "desktop/app/window.h"

#include <gtest/gtest.h>

namespace vantle::desktop::app {
namespace {

TEST(ResizeEdgeAtTest, EdgesCornersAndTheInside) {
  struct Case {
    double x, y;
    std::optional<GdkWindowEdge> want;
  };
  const int w = 1440, h = 900;
  const Case cases[] = {
      {720, 450, std::nullopt},                          // the page
      {kResizeBorder, 450, std::nullopt},                // just inside the left edge
      {0, 450, GDK_WINDOW_EDGE_WEST},
      {w - 1, 450, GDK_WINDOW_EDGE_EAST},
      {720, 0, GDK_WINDOW_EDGE_NORTH},
      {720, h - 1, GDK_WINDOW_EDGE_SOUTH},
      {0, 0, GDK_WINDOW_EDGE_NORTH_WEST},
      {w - 1, h - 1, GDK_WINDOW_EDGE_SOUTH_EAST},
      // Along an edge near a corner: that corner.
      {kResizeCorner - 1, 0, GDK_WINDOW_EDGE_NORTH_WEST},
      {w - 1, kResizeCorner - 1, GDK_WINDOW_EDGE_NORTH_EAST},
      {0, h - kResizeCorner, GDK_WINDOW_EDGE_SOUTH_WEST},
      {kResizeCorner, 0, GDK_WINDOW_EDGE_NORTH},
      // Outside the window: nothing.
      {-1, 450, std::nullopt},
      {720, h, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResizeEdgeAt(w, h, c.x, c.y), c.want) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace vantle::desktop::app
