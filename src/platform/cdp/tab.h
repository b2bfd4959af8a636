// One tab of a browser (see browser.h), driven over its own flattened session.
//
// Every call is bounded by the caller's context: it returns that context's error
// (base::ErrCanceled, base::ErrDeadlineExceeded) as soon as the context ends. A tab that was
// closed or detached fails its calls with ErrTabGone, a browser that went away with
// ErrBrowserGone; neither waits for a timeout. A tab may be used from several threads at once.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "json/value.h"

namespace vantle::cdp {

namespace detail {
class Conn;
}

// Emulation.setDeviceMetricsOverride: the viewport in CSS pixels and its pixel density.
struct DeviceMetrics {
  int width = 0;
  int height = 0;
  double deviceScaleFactor = 1;
  bool mobile = false;
};

// A colour with channels 0..255 and alpha 0..1.
struct RGBA {
  int r = 0;
  int g = 0;
  int b = 0;
  double a = 1;
};

// The page area a screenshot takes, in CSS pixels.
struct Clip {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 1;
};

// Page.captureScreenshot.
struct ScreenshotOptions {
  std::string format = "png";  // "png", "jpeg" or "webp"
  std::optional<int> quality;  // 0..100, jpeg and webp only
  std::optional<Clip> clip;
  bool fromSurface = true;
  bool captureBeyondViewport = false;
};

// Page.printToPDF; sizes in inches. What is left unset is the browser's default.
struct PDFOptions {
  bool printBackground = false;
  std::optional<double> paperWidth;
  std::optional<double> paperHeight;
  std::optional<double> marginTop;
  std::optional<double> marginBottom;
  std::optional<double> marginLeft;
  std::optional<double> marginRight;
  std::string pageRanges;  // e.g. "1"; empty: every page
};

class Tab {
 public:
  // Made by Browser::NewTab.
  Tab(std::shared_ptr<detail::Conn> conn, std::string target, std::string session);
  // A tab that was not closed is closed here without waiting for the browser's answer.
  ~Tab();
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  const std::string& TargetID() const { return target_; }
  const std::string& SessionID() const { return session_; }

  // False once the tab was closed or detached, or its browser has gone.
  bool Alive() const;
  // Ok while alive, else why not.
  base::Status Err() const;

  // Loads url and waits for the page's load event. A navigation the browser refuses fails
  // with "navigation failed: <browser's error text>", e.g. net::ERR_FILE_NOT_FOUND.
  base::Status Navigate(const base::Context& ctx, std::string_view url);

  // Evaluates a script expression in the page, awaits the promise it returns, if any, and
  // gives its value as JSON (null for undefined). A thrown error or a rejected promise fails
  // with ErrScript: "page script failed: <the exception's text>".
  base::Result<json::Value> Evaluate(const base::Context& ctx, std::string_view expression);

  base::Status SetDeviceMetrics(const base::Context& ctx, const DeviceMetrics& m);
  // Emulation.setDefaultBackgroundColorOverride: the colour of a page without a background.
  base::Status SetDefaultBackgroundColor(const base::Context& ctx, const RGBA& color);

  // The encoded image (PNG, JPEG or WebP bytes).
  base::Result<std::string> CaptureScreenshot(const base::Context& ctx,
                                              const ScreenshotOptions& opts);
  // The PDF document's bytes.
  base::Result<std::string> PrintToPDF(const base::Context& ctx, const PDFOptions& opts);

  // From now on every request the tab's pages make (the navigation of the page itself
  // included) is asked of allow, with the request's URL, before it goes out: what allow
  // refuses fails as blocked by the client (Fetch.enable for every URL at the request stage,
  // then Fetch.failRequest or Fetch.continueRequest for each paused request). allow runs on
  // the connection's reader thread, once per request; it must not call into this tab.
  base::Status GuardRequests(const base::Context& ctx,
                             std::function<bool(std::string_view url)> allow);

  // Any other command on this tab's session: its "result".
  base::Result<json::Value> Call(const base::Context& ctx, std::string_view method,
                                 json::Value params = {});

  // Closes the tab: calls still waiting on it, and later ones, fail with ErrTabGone at once;
  // then the browser is asked to close it and its answer awaited. The browser tears the page
  // down after answering, so the tab may still be listed for some milliseconds. Closing a tab
  // twice, or one whose browser has gone, does nothing. When ctx ends first, the request is
  // still sent and ctx's error returned.
  base::Status Close(const base::Context& ctx);

 private:
  std::shared_ptr<detail::Conn> conn_;
  std::string target_;
  std::string session_;
  std::atomic<bool> closed_{false};
};

}  // namespace vantle::cdp
