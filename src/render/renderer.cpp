#include "render/renderer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "fsx/oserror.h"
#include "platform/cdp/tab.h"
#include "proc/lookpath.h"
#include "render/renderer_state.h"
#include "render/requests.h"

namespace vantle::render {

namespace {

using namespace std::chrono_literals;

// How long closing a tab waits for the browser's answer.
constexpr auto kTabCloseWait = 5s;

constexpr std::string_view kRootID = "vantle-root";

// Run in a finished capture page before its tab is kept for the next capture.
constexpr std::string_view kResetScript =
    "(() => { try { sessionStorage.clear(); } catch (e) {} window.name = \"\"; "
    "document.open(); document.close(); return true; })()";

// Runs fn when the scope ends.
template <class F>
class atExit {
 public:
  explicit atExit(F fn) : fn_(std::move(fn)) {}
  ~atExit() { fn_(); }
  atExit(const atExit&) = delete;
  atExit& operator=(const atExit&) = delete;

 private:
  F fn_;
};

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Every byte but the unreserved ones and "/" as %XX, so that the address can stand in any
// attribute or URL position.
std::string escapePath(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (unreserved(c) || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Closes a capture's tab. A capture whose caller gave up does not wait for the browser's
// answer (the close is still sent); otherwise the answer is awaited, briefly.
void closeTab(cdp::Tab& tab, const base::Context& ctx) {
  if (ctx.Done()) {
    (void)tab.Close(ctx);
    return;
  }
  auto [wait, cancel] = base::WithTimeout(base::Background(), kTabCloseWait);
  (void)tab.Close(wait);
  cancel();
}

// The root element's box in CSS pixels, as the locate script answers it.
struct rootRect {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
};

// Finds the root element's box. A root whose box starts above or left of the page (a turned
// root reaches past its unturned place on every side) is first moved down and right by whole
// pixels until it starts inside: the browser draws what lies at negative page coordinates at
// the wrong size, or not at all, when it captures at a scale other than 1. The move is a
// transform of the page, so nothing is laid out again.
std::string locateScript() {
  return fmt::format(
      "(() => {{ const e = document.getElementById({}); let r = e.getBoundingClientRect(); "
      "if (r.x < 0 || r.y < 0) {{ const d = document.documentElement; "
      "d.style.transform = `translate(${{Math.ceil(Math.max(0, -r.x))}}px, "
      "${{Math.ceil(Math.max(0, -r.y))}}px)`; r = e.getBoundingClientRect(); }} "
      "return {{X: r.x, Y: r.y, Width: r.width, Height: r.height}}; }})()",
      base::Quote(kRootID));
}

base::Result<rootRect> readRect(const json::Value& v) {
  rootRect r;
  for (auto [key, field] : {std::pair{"X", &r.X}, std::pair{"Y", &r.Y},
                            std::pair{"Width", &r.Width}, std::pair{"Height", &r.Height}}) {
    const json::Value* n = v.IsObject() ? v.Find(key) : nullptr;
    if (n == nullptr || !n->IsNumber()) return base::Fail("the answer is not a box");
    *field = n->AsNumber();
  }
  return r;
}

// Sizes the tab, makes its page background transparent and loads the page.
base::Status loadPage(const base::Context& ctx, cdp::Tab& tab, const Page& page, double scale,
                      const std::string& url) {
  TRY(tab.SetDeviceMetrics(ctx, {.width = std::max(1, static_cast<int>(std::ceil(page.Width))),
                                 .height = std::max(1, static_cast<int>(std::ceil(page.Height))),
                                 .deviceScaleFactor = scale,
                                 .mobile = false}));
  TRY(tab.SetDefaultBackgroundColor(ctx, {.r = 0, .g = 0, .b = 0, .a = 0.001}));
  TRY(tab.Navigate(ctx, url));
  return base::Ok();
}

}  // namespace

// ---- Latch

void Latch::Open() {
  {
    std::lock_guard lock(mu_);
    open_ = true;
  }
  cv_.notify_all();
}

bool Latch::Wait(const base::Context& ctx) {
  // Registered before the lock is taken: the callback runs at once when ctx has ended.
  auto wake = base::AfterFunc(ctx, [self = shared_from_this()] {
    { std::lock_guard lock(self->mu_); }
    self->cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return open_ || ctx.Done(); });
  const bool opened = open_;
  lock.unlock();
  wake();
  return opened;
}

// ---- Lifecycle

base::Error noBrowserError() {
  return base::Errorw(ErrUnavailable,
                      "{}: no Chrome/Chromium found (set chrome_path or VANTLE_CHROME)",
                      ErrUnavailable);
}

Renderer::Renderer(std::string path, Resolver resolver, base::Logger log)
    : s_(std::make_unique<State>()) {
  s_->log = std::move(log);
  s_->resolve = std::move(resolver);
  s_->execPath = std::move(path);
  auto [ctx, cancel] = base::WithCancel(base::Background());
  s_->resolveCtx = ctx;
  s_->stopResolve = cancel;
  if (!s_->resolve) {
    s_->resolved = true;
    if (s_->execPath.empty()) s_->failed = noBrowserError();
  }
  // A program that was killed left its browser's profile folder behind; nobody else removes it.
  (void)cdp::RemoveStaleProfiles();
}

Renderer::~Renderer() { Close(); }

void Renderer::Prepare() { (void)s_->prepare(base::Background()); }

base::Status Renderer::State::prepare(const base::Context& ctx) {
  std::shared_ptr<Latch> done;
  {
    std::lock_guard lock(mu);
    if (resolved) return base::Ok();
    if (!resolving) {
      // On a thread of its own, so that every caller, the first included, waits only while
      // its context lasts. The resolver may take minutes (a download); nothing is locked.
      resolving = std::make_shared<Latch>();
      resolver = std::jthread([this, done = resolving] {
        std::string path = resolve(resolveCtx);
        {
          std::lock_guard lock(mu);
          resolved = true;
          execPath = std::move(path);
          if (execPath.empty() && !failed) failed = noBrowserError();
          resolving.reset();
        }
        done->Open();
      });
    }
    done = resolving;
  }
  if (!done->Wait(ctx)) return base::Fail(ctx.Err().error());
  return base::Ok();
}

bool Renderer::State::unresolved() const {
  std::lock_guard lock(mu);
  return !resolved;
}

base::Status Renderer::State::err() {
  std::shared_ptr<Latch> starting;
  {
    std::lock_guard lock(mu);
    starting = launching;
  }
  // A launch is bounded (launchTimeout), so this wait is too.
  if (starting) starting->Wait(base::Background());
  std::lock_guard lock(mu);
  if (failed) return base::Fail(*failed);
  return base::Ok();
}

bool Renderer::Available() const { return s_->err().has_value(); }

base::Status Renderer::Err() const { return s_->err(); }

void Renderer::SetWebFonts(bool on) { s_->webFonts = on; }

bool Renderer::WebFonts() const { return s_->webFonts; }

std::string Renderer::Path() const {
  std::lock_guard lock(s_->mu);
  return s_->execPath;
}

void Renderer::Close() {
  if (s_->stopResolve) s_->stopResolve();
  std::jthread resolver;
  {
    std::lock_guard lock(s_->mu);
    resolver = std::move(s_->resolver);
  }
  if (resolver.joinable()) resolver.join();
  {
    std::lock_guard lock(s_->measureMu);
    s_->dropTab();
  }
  s_->stopSpareTab();
  s_->dropCaptureTabs();
  std::jthread launcher;
  {
    std::lock_guard lock(s_->mu);
    if (s_->launching) {
      s_->launchStopped = true;
      if (s_->stopLaunch) s_->stopLaunch();
    }
    launcher = std::move(s_->launcher);
  }
  if (launcher.joinable()) launcher.join();
  std::shared_ptr<cdp::Browser> browser;
  {
    std::lock_guard lock(s_->mu);
    browser = std::exchange(s_->browser, nullptr);
  }
  if (browser) browser->Close();
}

std::shared_ptr<Renderer> New(std::string path, base::Logger log) {
  return std::make_shared<Renderer>(std::move(path), Resolver(), std::move(log));
}

std::shared_ptr<Renderer> NewLazy(Resolver resolver, base::Logger log) {
  return std::make_shared<Renderer>("", std::move(resolver), std::move(log));
}

std::string FindChrome() {
  for (const char* name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser",
                           "chrome", "headless-shell", "microsoft-edge", "msedge"}) {
    if (auto path = proc::LookPath(name)) return *path;
  }
  return "";
}

// ---- The browser

std::vector<std::string> launchFlags() {
  // File pages may load file images as subresources without "--allow-file-access-from-files";
  // that flag would let any script in a capture page read every file the daemon can.
  return {"--no-first-run",
          "--no-default-browser-check",
          "--headless",
          "--hide-scrollbars",
          "--mute-audio",
          "--disable-background-networking",
          "--enable-features=NetworkService,NetworkServiceInProcess",
          "--disable-background-timer-throttling",
          "--disable-backgrounding-occluded-windows",
          "--disable-breakpad",
          "--disable-client-side-phishing-detection",
          "--disable-default-apps",
          "--disable-dev-shm-usage",
          "--disable-extensions",
          "--disable-features=Translate,BlinkGenPropertyTrees",
          "--disable-hang-monitor",
          "--disable-ipc-flooding-protection",
          "--disable-popup-blocking",
          "--disable-prompt-on-repost",
          "--disable-renderer-backgrounding",
          "--disable-sync",
          "--force-color-profile=srgb",
          "--metrics-recording-only",
          "--safebrowsing-disable-auto-update",
          "--enable-automation",
          "--password-store=basic",
          "--use-mock-keychain",
          "--font-render-hinting=none"};
}

base::Result<std::shared_ptr<cdp::Browser>> Renderer::State::browserCtx(const base::Context& ctx) {
  TRY(prepare(ctx));
  for (;;) {
    std::jthread finished;  // the previous launch's thread, joined after mu is let go
    std::shared_ptr<Latch> started;
    {
      std::lock_guard lock(mu);
      if (failed) return base::Fail(*failed);
      if (browser && browser->Alive()) return browser;
      if (!launching) {
        // Not bound to any request: a caller that gives up does not end the launch.
        auto [launchCtx, cancel] = base::WithTimeout(base::Background(), launchTimeout);
        launching = std::make_shared<Latch>();
        stopLaunch = cancel;
        launchStopped = false;
        finished = std::exchange(
            launcher, std::jthread([this, done = launching, gone = std::exchange(browser, nullptr),
                                    path = execPath, launchCtx]() mutable {
              launch(std::move(done), std::move(gone), std::move(path), launchCtx);
            }));
      }
      started = launching;
    }
    if (!started->Wait(ctx)) return base::Fail(ctx.Err().error());
  }
}

void Renderer::State::launch(std::shared_ptr<Latch> done, std::shared_ptr<cdp::Browser> gone,
                             std::string path, base::Context ctx) {
  if (gone) gone->Close();  // a browser that died: its profile folder goes
  cdp::Options opts;
  opts.path = path;
  opts.flags = launchFlags();
  auto started = cdp::Browser::Launch(ctx, std::move(opts));
  {
    std::lock_guard lock(mu);
    if (started) {
      browser = *started;
    } else if (!launchStopped) {
      failed = base::Errorw(ErrUnavailable, "{}: launch {}: {}", ErrUnavailable, path,
                            started.error());
    }
    if (stopLaunch) stopLaunch();
    stopLaunch = nullptr;
    launching.reset();
  }
  done->Open();
}

namespace detail {
std::shared_ptr<cdp::Browser> runningBrowser(const Renderer& r) {
  std::lock_guard lock(r.s_->mu);
  return r.s_->browser;
}
}  // namespace detail

// ---- Capture

base::Result<std::string> Renderer::Capture(const base::Context& ctx, const Page& page,
                                            std::string_view format, double scale) {
  std::shared_ptr<cdp::Browser> browser = TRY(s_->browserCtx(ctx));
  if (!(scale > 0)) scale = 2;

  const std::string path = TRY(writeTemp(page.HTML, page.BaseDir));
  atExit removePage([&] { ::unlink(path.c_str()); });

  auto [tabCtx, cancel] = base::WithTimeout(ctx, captureTimeout);
  atExit stop([&] { cancel(); });
  auto opened = s_->captureTab(tabCtx, browser);
  if (!opened) return base::Fail(base::Wrap("render page", opened.error()));
  std::unique_ptr<cdp::Tab> tab = std::move(*opened);
  // A tab whose capture went wrong somewhere is closed; one that finished cleanly is kept.
  bool clean = false;
  atExit release([&] {
    if (clean) {
      s_->keepTab(tabCtx, browser, std::move(tab));
    } else {
      closeTab(*tab, tabCtx);
    }
  });
  // The page is document text: it may load its own file, the document's files and web fonts,
  // and nothing else. A kept tab gets the policy of each new page.
  if (auto guarded = tab->GuardRequests(
          tabCtx, [policy = RequestPolicy{.pagePath = path, .baseDir = page.BaseDir}](
                      std::string_view url) { return AllowedRequest(url, policy); });
      !guarded) {
    return base::Fail(base::Wrap("render page", guarded.error()));
  }

  if (auto loaded = loadPage(tabCtx, *tab, page, scale, fileURL(path)); !loaded) {
    return base::Fail(base::Wrap("render page", loaded.error()));
  }
  if (auto fonts = tab->Evaluate(tabCtx, "document.fonts.ready.then(() => true)"); !fonts) {
    return base::Fail(base::Wrap("wait for fonts", fonts.error()));
  }
  auto located = tab->Evaluate(tabCtx, locateScript());
  base::Result<rootRect> rect =
      located ? readRect(*located) : base::Result<rootRect>(base::Fail(located.error()));
  if (!rect) return base::Fail(base::Wrapf(rect.error(), "locate {}", kRootID));
  if (!(rect->Width > 0) || !(rect->Height > 0)) {
    return base::Fail("render page: node has no size");
  }

  if (format == "pdf") scale = 1;
  const double w = std::ceil(scale * rect->Width);
  const double h = std::ceil(scale * rect->Height);
  if (page.MaxPixels > 0 && w * h > page.MaxPixels) {
    return base::Fail(base::Errorw(ErrTooLarge,
                                   "{}: it would be {:.0f} × {:.0f} px at {}x, over the {:.0f}-pixel limit",
                                   ErrTooLarge, w, h, base::FormatFloatG(scale), page.MaxPixels));
  }

  base::Result<std::string> bytes;
  if (format == "pdf") {
    bytes = tab->PrintToPDF(tabCtx, {.printBackground = true,
                                     .paperWidth = rect->Width / 96,
                                     .paperHeight = rect->Height / 96,
                                     .marginTop = 0,
                                     .marginBottom = 0,
                                     .marginLeft = 0,
                                     .marginRight = 0,
                                     .pageRanges = "1"});
  } else {
    cdp::ScreenshotOptions o;
    o.format = format == "jpeg" ? "jpeg" : format == "webp" ? "webp" : "png";
    if (o.format != "png") o.quality = 92;
    o.clip = cdp::Clip{.x = rect->X, .y = rect->Y, .width = rect->Width, .height = rect->Height,
                       .scale = 1};
    o.fromSurface = true;
    o.captureBeyondViewport = true;
    bytes = tab->CaptureScreenshot(tabCtx, o);
  }
  if (!bytes) return base::Fail(base::Wrapf(bytes.error(), "capture {}", format));
  clean = true;
  return bytes;
}

// ---- Capture tabs

base::Result<std::unique_ptr<cdp::Tab>> Renderer::State::captureTab(
    const base::Context& ctx, const std::shared_ptr<cdp::Browser>& browser) {
  for (;;) {
    std::vector<idleTab> stale;  // closed after the lock is let go
    std::unique_ptr<cdp::Tab> kept;
    std::shared_ptr<Latch> opening;
    {
      std::lock_guard lock(tabsMu);
      while (!idleTabs.empty() && kept == nullptr) {
        idleTab t = std::move(idleTabs.back());
        idleTabs.pop_back();
        if (t.browser.lock() == browser && t.tab->Alive()) {
          kept = std::move(t.tab);
        } else {
          stale.push_back(std::move(t));
        }
      }
      if (kept == nullptr) opening = spareOpening;
    }
    for (idleTab& t : stale) (void)t.tab->Close(base::Background());
    if (kept) return kept;
    if (!opening) return browser->NewTab(ctx);
    // A tab already on its way is sooner than a new one; once it is kept (or has failed), look
    // again. Another capture may take it first.
    if (!opening->Wait(ctx)) return base::Fail(ctx.Err().error());
  }
}

void Renderer::PrepareCapture() { s_->spareTab(); }

void Renderer::State::spareTab() {
  std::jthread finished;  // the previous opener, joined after the lock is let go
  std::lock_guard lock(tabsMu);
  if (spareOpening || !idleTabs.empty()) return;
  // Bounded like a launch and the opening of a tab together, and stopped by Close.
  auto [ctx, cancel] = base::WithTimeout(base::Background(), launchTimeout + measureTimeout);
  stopSpare = cancel;
  spareOpening = std::make_shared<Latch>();
  finished = std::exchange(
      spareOpener, std::jthread([this, ctx, cancel, done = spareOpening] {
        std::shared_ptr<cdp::Browser> browser;
        base::Result<std::unique_ptr<cdp::Tab>> opened = base::Fail("no browser");
        if (auto b = browserCtx(ctx)) {
          browser = *b;
          opened = browser->NewTab(ctx);
        }
        std::unique_ptr<cdp::Tab> extra;  // closed, without waiting, when it is not kept
        {
          std::lock_guard lock(tabsMu);
          if (opened && idleTabs.size() < keptTabs) {
            idleTabs.push_back({browser, std::move(*opened)});
          } else if (opened) {
            extra = std::move(*opened);
          }
          spareOpening.reset();
        }
        cancel();
        done->Open();
      }));
}

void Renderer::State::stopSpareTab() {
  std::jthread opener;
  {
    std::lock_guard lock(tabsMu);
    if (stopSpare) stopSpare();
    opener = std::move(spareOpener);
  }
  if (opener.joinable()) opener.join();
}

void Renderer::State::keepTab(const base::Context& ctx,
                              const std::shared_ptr<cdp::Browser>& browser,
                              std::unique_ptr<cdp::Tab> tab) {
  {
    std::lock_guard lock(tabsMu);
    if (idleTabs.size() >= keptTabs) {
      tab.reset();  // closes it without waiting
      return;
    }
  }
  // What a page leaves in its tab for the next one: its window name, its session storage, its
  // event handlers (document.open erases them, and the page's content with them) and its
  // history. The next capture sets its own viewport and background before loading its page.
  bool reset =
      tab->Evaluate(ctx, kResetScript).has_value() &&
      tab->Call(ctx, "Page.resetNavigationHistory").has_value();
  if (!reset) {
    closeTab(*tab, ctx);
    return;
  }
  std::lock_guard lock(tabsMu);
  if (idleTabs.size() >= keptTabs) return;  // another capture filled the pool meanwhile
  idleTabs.push_back({browser, std::move(tab)});
}

void Renderer::State::dropCaptureTabs() {
  std::vector<idleTab> tabs;
  {
    std::lock_guard lock(tabsMu);
    tabs.swap(idleTabs);
  }
  for (idleTab& t : tabs) closeTab(*t.tab, base::Background());
}

// ---- The page on disk

base::Result<std::string> writeTemp(std::string_view html, std::string_view baseDir) {
  std::string text(html);
  if (!baseDir.empty()) {
    if (const size_t at = text.find("<head>"); at != std::string::npos) {
      text.insert(at + 6, "<base href=\"" + dirURL(baseDir) + "\">");
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string path = dir + "/vantle-render-XXXXXX.html";
  const int fd = ::mkostemps(path.data(), 5, O_CLOEXEC);
  if (fd < 0) {
    return base::Fail(base::Wrap(
        "create render page", fsx::PathError("open", dir + "/vantle-render-*.html", errno)));
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return base::Fail(base::Wrap("write render page", fsx::PathError("write", path, code)));
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(path.c_str());
    return base::Fail(base::Wrap("close render page", fsx::PathError("close", path, code)));
  }
  return path;
}

std::string fileURL(std::string_view path) {
  std::string host;
  std::string p(path);
  const bool share = p.size() >= 2 && ((p[0] == '\\' && p[1] == '\\') || (p[0] == '/' && p[1] == '/'));
  if (share) {
    p.erase(0, 2);
    std::ranges::replace(p, '\\', '/');
    const size_t slash = p.find('/');
    host = p.substr(0, slash);
    p = slash == std::string::npos ? "/" : p.substr(slash);
  } else if (p.size() >= 2 && p[1] == ':') {
    std::ranges::replace(p, '\\', '/');
    p.insert(0, "/");
  }
  return "file://" + escapePath(host) + escapePath(p);
}

std::string dirURL(std::string_view dir) {
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
  if (dir.empty()) return "file:///";
  std::string url = fileURL(dir);
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

}  // namespace vantle::render
