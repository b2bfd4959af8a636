#include "render/renderer.h"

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

}  // namespace vantle::render
