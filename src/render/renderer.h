// The headless-browser renderer: the one browser of the daemon, found at start or resolved
// lazily (a cached or downloaded headless shell, else a browser on the search path), started on
// first use and kept running. It captures pages as PNG, JPEG, WebP or PDF, each capture in a
// tab of its own (a few tabs are kept and reset between captures, since opening one costs the
// browser a page process), and measures text in one persistent tab of the same browser.
//
//   auto r = render::New("/usr/bin/chromium", log);
//   auto png = r->Capture(ctx, {.HTML = html, .Width = 300, .Height = 200}, "png", 2);
//   layout::Extent e = r->MeasureText(style, 0);
//   r->Close();
//
// Any thread may call any operation. A browser that exits is started again on the next use;
// only a missing browser program and a failed launch are for good.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "layout/measure.h"
#include "render/capturer.h"

namespace vantle::cdp {
class Browser;
}

namespace vantle::render {

class Renderer;
namespace detail {
std::shared_ptr<cdp::Browser> runningBrowser(const Renderer& r);
}

// Finds the browser program; "" when there is none. Runs on a context that Close cancels.
using Resolver = std::function<std::string(const base::Context& ctx)>;

class Renderer final : public Capturer {
 public:
  Renderer(std::string path, Resolver resolver, base::Logger log);
  // Close.
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Runs the resolver once (later and concurrent calls wait for that one and then return); an
  // empty path makes the renderer unavailable. Does nothing for a renderer made with a path.
  void Prepare();
  // True while no failure is recorded (no path, or a failed launch). Waits for a launch in
  // progress.
  bool Available() const override;
  // The recorded failure; ok while none. Waits for a launch in progress.
  base::Status Err() const override;

  // The page's element "vantle-root" drawn as "png", "jpeg", "webp" or "pdf" (any other format
  // gives PNG) at scale (0 or less: 2; "pdf" always 1), in a tab of the shared browser that no
  // other capture uses meanwhile (a kept one, its last page reset, or a new one). The
  // browser is started first when none runs; waiting for it, or for a lazy resolution still
  // running, lasts only while ctx does. The capture itself is limited to 45 seconds and ends
  // as soon as ctx does. Failures: the recorded failure (wrapping ErrUnavailable) or ctx's
  // error while waiting for the browser; "render page: ...", "wait for fonts: ...",
  // "locate vantle-root: ...", "render page: node has no size", ErrTooLarge wrapped as
  // "capture too large: it would be W × H px at Sx, over the N-pixel limit", "capture <format>:
  // ...". The temporary page and the tab are released on every path.
  base::Result<std::string> Capture(const base::Context& ctx, const Page& page,
                                    std::string_view format, double scale) override;
  // Starts opening a capture tab in the background (the browser first, when none runs) unless
  // one is kept or already on its way; the next capture takes it. A page with text opens the
  // measuring tab during its layout and only then its capture tab, and each costs the browser
  // a new page process, which it can make at the same time.
  void PrepareCapture() override;

  // Text measured in the browser with the text CSS the HTML writer gives it, after loading its
  // web font (while web fonts are on and the family is not a system family). Results are
  // cached. Never fails: while a lazy resolution is still unfinished, and whenever the browser
  // cannot measure, the layout estimator answers (uncached); the first such failure is logged.
  layout::Extent MeasureText(const layout::TextStyle& style, double width) const override;

  // Stops a running resolution, the measuring tab and the browser (also one still starting).
  // The recorded failure stays; a later capture or measurement starts a new browser.
  void Close();

  // When off, text is measured without web fonts.
  void SetWebFonts(bool on);
  bool WebFonts() const;

  // The browser program; "" until resolved, or when none was found.
  std::string Path() const;

  struct State;

 private:
  friend std::shared_ptr<cdp::Browser> detail::runningBrowser(const Renderer& r);
  std::unique_ptr<State> s_;
};

// The error of a renderer without a browser: "renderer unavailable: no Chrome/Chromium found
// (set chrome_path or VANTLE_CHROME)".
base::Error noBrowserError();

// A renderer over the browser at path; without a path it is unavailable (noBrowserError).
std::shared_ptr<Renderer> New(std::string path, base::Logger log);
// A renderer whose browser the resolver finds on the first Prepare. Until that fails it counts
// as available.
std::shared_ptr<Renderer> NewLazy(Resolver resolver, base::Logger log);

// The first browser program on the search path: "google-chrome", "google-chrome-stable",
// "chromium", "chromium-browser", "chrome", "headless-shell", "microsoft-edge", "msedge"; ""
// when none.
std::string FindChrome();

}  // namespace vantle::render
