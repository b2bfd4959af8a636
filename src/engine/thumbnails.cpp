// ProjectService::Thumbnail: project pictures for the home screen, rendered on demand and cached
// in the home folder until the document's file changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/project_service.h"
#include "engine/projects.h"
#include "execute/capture/cover.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/replace.h"
#include "render/capturer.h"

namespace vantle::engine {

namespace {

// The longest side of a home-screen thumbnail, in pixels.
constexpr double thumbnailSide = 640;

timespec toTimespec(base::SysTime t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
  const auto secs = std::chrono::floor<std::chrono::seconds>(ns);
  return timespec{.tv_sec = static_cast<time_t>(secs.count()),
                  .tv_nsec = static_cast<long>((ns - secs).count())};
}

base::SysTime modTime(const struct stat& st) {
  return base::SysTime(std::chrono::duration_cast<base::SysTime::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// The cache file's bytes when its time equals the document's; none otherwise.
std::optional<std::string> cached(const std::string& path, base::SysTime docTime) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || modTime(st) != docTime) return std::nullopt;
  auto bytes = fsx::ReadFile(path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

base::Status writeThumbnail(std::string_view path, std::string_view png, base::SysTime stamp) {
  const std::string target(path);
  if (auto ok = fsx::MkdirAll(fsx::Dir(target), 0755); !ok) {
    return base::Fail(base::Wrap("create thumbnail dir", ok.error()));
  }
  // A cache: the flushes would slow the home screen, and the most a crash can cost here is a
  // picture, not a document.
  auto file = fsx::Replacement::Begin(target, {.syncFile = false, .syncFolder = false});
  if (!file) return base::Fail(base::Wrap("write thumbnail", file.error()));
  const std::string& tmp = file->Temp().Path();
  if (auto ok = file->Temp().Write(png); !ok) {
    return base::Fail(base::Wrap("write thumbnail", ok.error()));
  }
  if (auto ok = file->Close(); !ok) return base::Fail(base::Wrap("write thumbnail", ok.error()));
  const timespec times[2] = {toTimespec(stamp), toTimespec(stamp)};
  if (::utimensat(AT_FDCWD, tmp.c_str(), times, 0) != 0) {
    return base::Fail(base::Wrap("stamp thumbnail", fsx::PathError("chtimes", tmp, errno)));
  }
  if (auto ok = file->Commit(); !ok) {
    return base::Fail(base::Wrap("replace thumbnail", ok.error()));
  }
  return base::Ok();
}

base::Result<std::string> ProjectService::Thumbnail(const base::Context& ctx, std::string_view id) {
  std::string path;
  for (const doc::RecentFile& f : eng_.Docs().RecentFiles()) {
    if (f.ID == id) {
      path = f.Path;
      break;
    }
  }
  if (path.empty()) return base::Fail(ErrNoThumbnail);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    return base::Fail(fsx::PathError("stat", path, errno));  // "stat <path>: <cause>"
  }
  const base::SysTime docTime = modTime(st);
  const std::string cache =
      fsx::Join({eng_.Cfg()->Home, "cache", "thumbnails", std::string(id) + ".png"});

  // Concurrent requests for one project wait here and then find the fresh cache file.
  std::lock_guard lock(thumbs_);
  if (auto bytes = cached(cache, docTime)) return std::move(*bytes);
  auto d = eng_.Docs().Peek(path);
  if (!d) return base::Fail(d.error());
  auto png = eng_.Exec().Thumbnail(ctx, **d, thumbnailSide);
  if (!png) {
    if (base::Is(png.error(), execute::ErrNothingToShow) ||
        base::Is(png.error(), render::ErrUnavailable)) {
      ::unlink(cache.c_str());
      return base::Fail(ErrNoThumbnail);
    }
    return base::Fail(base::Errorw(png.error(), "render thumbnail of {}: {}", id, png.error()));
  }
  if (auto ok = writeThumbnail(cache, *png, docTime); !ok) {
    eng_.log().Warn("cache thumbnail", {{"path", cache}, {"error", ok.error()}});
  }
  return std::move(*png);
}

}  // namespace vantle::engine
