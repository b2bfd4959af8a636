// The renderer's inner state, shared by its source files (renderer.cpp: resolution, browser and
// capture; measure.cpp: text measurement). Not for callers: its tests and benchmarks reach the
// running browser through runningBrowser.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "json/value.h"
#include "layout/measure.h"
#include "platform/cdp/browser.h"
#include "render/renderer.h"

namespace vantle::render {

// The longest a capture may take.
inline constexpr std::chrono::seconds captureTimeout{45};
// The longest a browser launch may take; one that takes longer is a failed launch.
inline constexpr std::chrono::seconds launchTimeout{30};
// The longest one measurement (its evaluate) may take; opening the measuring tab too.
inline constexpr std::chrono::seconds measureTimeout{10};
// The measurement cache is dropped whole when it holds this many entries.
inline constexpr size_t maxCacheSize = 50000;
// Capture tabs kept open between captures, at most: opening a tab costs the browser a new page
// process, about as much as the capture itself.
inline constexpr size_t keptTabs = 2;

// A one-time signal: opened once; waiters may give up when their context ends.
class Latch : public std::enable_shared_from_this<Latch> {
 public:
  void Open();
  // Waits until opened or ctx has ended; true when opened.
  bool Wait(const base::Context& ctx);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

struct Renderer::State {
  base::Logger log;
  Resolver resolve;  // empty for New
  base::Context resolveCtx;
  base::CancelFunc stopResolve;

  // Guards everything down to failed.
  mutable std::mutex mu;
  std::string execPath;
  bool resolved = false;
  std::shared_ptr<Latch> resolving;  // while a resolution runs
  std::jthread resolver;             // the resolution's thread
  std::shared_ptr<cdp::Browser> browser;
  std::shared_ptr<Latch> launching;  // while a launch runs
  std::jthread launcher;             // the thread of the latest launch
  base::CancelFunc stopLaunch;       // ends the launch in progress
  bool launchStopped = false;        // Close ended it: its failure is not recorded
  std::optional<base::Error> failed;

  // Capture tabs that finished cleanly, each with the browser it belongs to; its own lock, never
  // held while another is taken.
  struct idleTab {
    std::weak_ptr<cdp::Browser> browser;
    std::unique_ptr<cdp::Tab> tab;
  };
  std::mutex tabsMu;
  std::vector<idleTab> idleTabs;
  // A capture tab being opened ahead of its capture (spareTab); the latch opens once it is
  // kept or has failed. Under tabsMu.
  std::shared_ptr<Latch> spareOpening;
  std::jthread spareOpener;
  base::CancelFunc stopSpare;

  // Measuring, one at a time through one tab; taken before mu.
  std::mutex measureMu;
  std::unique_ptr<cdp::Tab> measureTab;
  std::mutex cacheMu;
  std::unordered_map<std::string, layout::Extent> cache;
  layout::Estimator estimate;
  std::atomic<bool> warned{false};
  std::atomic<bool> webFonts{true};

  // Starts the resolution once and waits for it while ctx lasts.
  base::Status prepare(const base::Context& ctx);
  // True while a lazy resolution has not finished.
  bool unresolved() const;
  // Waits for a launch in progress, then gives the recorded failure.
  base::Status err();
  // The running browser, launched first when there is none (or it has gone). Waits for the
  // resolution and for a launch only while ctx lasts.
  base::Result<std::shared_ptr<cdp::Browser>> browserCtx(const base::Context& ctx);
  // The launch itself, on the launcher thread.
  void launch(std::shared_ptr<Latch> done, std::shared_ptr<cdp::Browser> gone, std::string path,
              base::Context ctx);
  // The measuring tab, opened when there is none; measureMu held.
  base::Result<cdp::Tab*> tab();
  // One spec measured in the measuring tab.
  base::Result<layout::Extent> measure(const json::Value& spec);
  // Closes the measuring tab; measureMu held.
  void dropTab();
  // A capture tab of browser: a kept one that is still alive, else a new one.
  base::Result<std::unique_ptr<cdp::Tab>> captureTab(const base::Context& ctx,
                                                     const std::shared_ptr<cdp::Browser>& browser);
  // Keeps a tab whose capture finished cleanly for the next capture, once its page is reset;
  // closes it when that fails or enough are kept.
  void keepTab(const base::Context& ctx, const std::shared_ptr<cdp::Browser>& browser,
               std::unique_ptr<cdp::Tab> tab);
  // Closes every kept capture tab.
  void dropCaptureTabs();
  // PrepareCapture: starts opening a capture tab, unless one is kept or on its way.
  void spareTab();
  // Stops and waits for a spare tab's opening.
  void stopSpareTab();
};

// The flags the browser is started with (the client adds its pipe, a fresh profile folder and,
// as root, "--no-sandbox").
std::vector<std::string> launchFlags();

// The page on disk: the HTML in a new file "vantle-render-*.html" of the temporary folder,
// with a base address of baseDir (when not empty) right after the first "<head>".
base::Result<std::string> writeTemp(std::string_view html, std::string_view baseDir);
// A local path as a file address: "file://" + the path with every byte but the unreserved ones
// and "/" percent-escaped. A path starting with two slashes or backslashes names a host.
std::string fileURL(std::string_view path);
// A folder as a base address: fileURL of it without trailing separators, ending in one "/".
std::string dirURL(std::string_view dir);

// The script that writes the measuring tab's page into its blank document and sets it up
// (defines window.__pendMeasure).
std::string_view measurePageScript();
// The cache key of one measurement.
std::string measureKey(std::string_view css, double width, bool webFonts,
                       std::string_view content);

namespace detail {
// The browser the renderer started last (alive or not); null before the first launch.
std::shared_ptr<cdp::Browser> runningBrowser(const Renderer& r);
}  // namespace detail

}  // namespace vantle::render
