#include "render/renderer.h"

#include <sys/stat.h>
#include <unistd.h>

#include "fsx/dirs.h"
#include "fsx/path.h"
#include "proc/lookpath.h"

namespace vantle::render {

base::Error noBrowserError() {
  return base::Errorw(ErrUnavailable,
                      "{}: no Chrome/Chromium found (set chrome_path or VANTLE_CHROME)",
                      ErrUnavailable);
}

Renderer::Renderer(std::string path, Resolver resolver, base::Logger log)
    : log_(std::move(log)), resolver_(std::move(resolver)), path_(std::move(path)) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  resolveCtx_ = ctx;
  cancelResolve_ = cancel;
  if (!resolver_) {
    resolved_ = true;
    if (path_.empty()) err_ = noBrowserError();
  }
}

Renderer::~Renderer() { Close(); }

void Renderer::Prepare() {
  std::lock_guard prepare(prepareMu_);
  {
    std::lock_guard lock(mu_);
    if (resolved_) return;
  }
  // The resolver may take minutes (a download); only prepareMu_ is held meanwhile, so state
  // readers never wait for it.
  std::string path = resolver_(resolveCtx_);
  std::lock_guard lock(mu_);
  resolved_ = true;
  path_ = std::move(path);
  if (path_.empty()) err_ = noBrowserError();
}

bool Renderer::Available() const {
  std::lock_guard lock(mu_);
  return !err_.has_value();
}

base::Status Renderer::Err() const {
  std::lock_guard lock(mu_);
  if (err_) return std::unexpected(*err_);
  return {};
}

void Renderer::Close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
  }
  cancelResolve_();
}

std::string Renderer::Path() const {
  std::lock_guard lock(mu_);
  return path_;
}

layout::Extent Renderer::MeasureText(const layout::TextStyle& style, double width) const {
  return estimator_.MeasureText(style, width);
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

namespace {

constexpr std::string_view kShellName = "chrome-headless-shell";

bool isProgram(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

base::Result<std::string> HeadlessShell(const base::Context& ctx, const std::string& cacheDir,
                                        const netguard::Client&) {
  TRY(ctx.Err());
  const std::string direct = fsx::Join({cacheDir, kShellName});
  if (isProgram(direct)) return direct;
  if (auto names = fsx::ReadDirNames(cacheDir)) {
    for (const std::string& name : *names) {
      const std::string inside = fsx::Join({cacheDir, name, kShellName});
      if (isProgram(inside)) return inside;
    }
  }
  return base::Failf("no {} in {}, and downloading one is not available in this build",
                     kShellName, cacheDir);
}

}  // namespace vantle::render
