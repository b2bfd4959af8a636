// The renderer as its users see it: one page to capture, the two errors they test for, and the
// interface that the script engine holds. The daemon's Renderer implements it; the script
// engine's tests put their own fakes in its place.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "layout/measure.h"

namespace vantle::render {

// There is no renderer, or its browser cannot be started. Wrapped by every failure that makes
// the renderer unusable.
inline const base::Error ErrUnavailable{"renderer unavailable"};
// A capture over its page's pixel limit.
inline const base::Error ErrTooLarge{"capture too large"};

// One page to capture: its HTML, the folder its relative URLs resolve against ("" for none),
// the viewport in CSS pixels and the most output pixels the capture may have (0: no limit).
struct Page {
  std::string HTML = {};
  std::string BaseDir = {};
  double Width = 0;
  double Height = 0;
  double MaxPixels = 0;
};

// The shared headless-browser renderer, measuring text as well as capturing pages.
class Capturer : public layout::Measurer {
 public:
  ~Capturer() override = default;
  // True while the browser can be used (no launch of it has failed).
  virtual bool Available() const = 0;
  // Why raster work cannot run; ok while nothing failed.
  virtual base::Status Err() const = 0;
  // Says that a capture follows soon (after the page's layout, say), so that what it needs can
  // be got ready meanwhile. Never fails; does nothing where nothing can be got ready.
  virtual void PrepareCapture() {}
  // Draws the page's element "vantle-root" as "png", "jpeg", "webp" or "pdf" at scale (0 or
  // less: 2; "pdf" always 1). A renderer that cannot capture refuses with ErrUnavailable.
  virtual base::Result<std::string> Capture(const base::Context& ctx, const Page& page,
                                            std::string_view format, double scale) {
    (void)ctx, (void)page, (void)format, (void)scale;
    return base::Fail(ErrUnavailable);
  }
};

}  // namespace vantle::render
