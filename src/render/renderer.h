// The headless-browser renderer: one browser per daemon, found at start or resolved lazily
// (a cached or downloaded headless shell, else a browser on the search path).
//
// Least form: the browser driver is not built yet. What exists is the renderer's lifecycle as
// its callers see it: a browser path given or resolved once, the recorded failure when there
// is none, Close cancelling a resolution in progress, the web-font switch, and text measuring,
// which falls back to the layout estimator until the browser measures for real.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "layout/measure.h"
#include "render/capturer.h"

namespace vantle::render {

// Finds the browser program; "" when there is none. Runs on a context that Close cancels.
using Resolver = std::function<std::string(const base::Context& ctx)>;

class Renderer final : public Capturer {
 public:
  Renderer(std::string path, Resolver resolver, base::Logger log);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Runs the resolver once (later and concurrent calls wait for that one and then return); an
  // empty path makes the renderer unavailable. Does nothing for a renderer made with a path.
  void Prepare();
  // True while no failure is recorded.
  bool Available() const override;
  // The recorded failure; ok while none.
  base::Status Err() const override;
  // Cancels a running resolution. Later calls do nothing.
  void Close();

  // When off, pages are captured without web fonts.
  void SetWebFonts(bool on) { webFonts_ = on; }
  bool WebFonts() const { return webFonts_; }

  // The browser program; "" until resolved, or when none was found.
  std::string Path() const;

  // Text measured by the layout estimator until the browser measures for real.
  layout::Extent MeasureText(const layout::TextStyle& style, double width) const override;

 private:
  base::Logger log_;
  Resolver resolver_;
  base::Context resolveCtx_;
  base::CancelFunc cancelResolve_;
  std::atomic<bool> webFonts_{true};
  std::mutex prepareMu_;  // held while the resolver runs
  mutable std::mutex mu_;  // path_, err_, resolved_, closed_
  std::string path_;
  std::optional<base::Error> err_;
  bool resolved_ = false;
  bool closed_ = false;
  layout::Estimator estimator_;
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
