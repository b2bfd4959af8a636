#include "doc/assets.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <memory>

#include "base/gofmt.h"
#include "doc/document.h"
#include "doc/names.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"

namespace vantle::doc {

namespace {

constexpr size_t maxExtLength = 10;

bool below(std::string_view path, std::string_view dir) {
  return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// path with every symbolic link resolved. Elements that do not exist yet are kept as they are
// spelled below the deepest one that does, so a file about to be made can be checked too.
base::Result<std::string> resolve(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (real) return std::string(real.get());
  const int code = errno;
  if (code != ENOENT || path == "/" || path == ".") return base::Fail(fsx::PathError("realpath", path, code));
  const std::string parent = TRY(resolve(fsx::Dir(path)));
  return fsx::Join({parent, fsx::Base(path)});
}

// The asset folder as it must be once links are followed: a folder of that name in the real
// document folder. A folder that is itself a link elsewhere does not qualify.
base::Result<std::string> realAssetDir(std::string_view docPath) {
  const std::string dir = assetDir(docPath);
  const std::string docDir = TRY(resolve(fsx::Dir(dir)));
  return fsx::Join({docDir, fsx::Base(dir)});
}

}  // namespace

std::string assetDir(std::string_view docPath) {
  return fsx::Join({fsx::Dir(docPath), TrimExt(fsx::Base(docPath)) + "-assets"});
}

std::string assetURL(std::string_view docPath, std::string_view name) {
  return "./" + fsx::Base(assetDir(docPath)) + "/" + std::string(name);
}

bool validAssetName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return name.find("..") == std::string_view::npos;
}

bool validAssetExt(std::string_view ext) {
  if (ext.empty() || ext.size() > maxExtLength) return false;
  for (char c : ext) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

base::Result<Asset> writeAsset(std::string_view docPath, std::string_view name,
                               std::string_view data, const fsx::Ops& ops) {
  if (!validAssetName(name)) return base::Failf("invalid asset name {}", base::Quote(name));
  const std::string dir = assetDir(docPath);
  if (auto st = fsx::MkdirAll(dir, 0755, ops); !st) {
    return base::Fail(base::Wrap("create asset dir", st.error()));
  }
  // A folder of that name that is a link to somewhere else would carry the file out of the
  // project.
  auto real = resolve(dir);
  auto want = realAssetDir(docPath);
  if (!real || !want || *real != *want) {
    return base::Fail(base::Wrap(
        "create asset dir", base::Errorf("{} leads outside the document's folder", base::Quote(dir))));
  }
  const std::string path = fsx::Join({dir, name});
  // Exclusive creation: an existing asset (or a link planted in its place) is never written
  // through.
  auto f = fsx::Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644, ops);
  if (!f) return base::Fail(base::Wrapf(f.error(), "write asset {}", name));
  // The document that will point at the asset is saved durably; the asset must be on disk
  // before it, or a crash can leave the document pointing at an empty file.
  base::Status written = f->Write(data);
  if (written) written = f->Sync();
  auto closed = f->Close();
  if (!written || !closed) {
    (void)ops.unlink(path.c_str());
    return base::Fail(base::Wrapf(!written ? written.error() : closed.error(), "write asset {}", name));
  }
  if (auto folder = fsx::Open(dir, O_RDONLY | O_DIRECTORY, 0, ops)) (void)folder->Sync();
  return Asset{.URL = assetURL(docPath, name), .Path = path};
}

base::Result<std::string> assetPath(std::string_view docPath, std::string_view url) {
  std::string_view rest = url;
  if (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest.find("..") != std::string_view::npos || rest.find('\0') != std::string_view::npos) {
    return base::Failf("invalid asset path {}", base::Quote(url));
  }
  const std::string dir = assetDir(docPath);
  const std::string path = fsx::Join({fsx::Dir(docPath), rest});
  auto outside = [&] { return base::Failf("asset path {} is not inside the asset folder", base::Quote(url)); };
  if (!below(path, dir)) return outside();
  // The spelling is inside; what it leads to must be too.
  auto real = resolve(path);
  auto want = realAssetDir(docPath);
  if (!real || !want || !below(*real, *want)) return outside();
  return path;
}

base::Result<Asset> Document::WriteAsset(std::string_view name, std::string_view data) const {
  return writeAsset(Path(), name, data, ops_);
}

base::Result<std::string> Document::AssetPath(std::string_view url) const {
  return assetPath(Path(), url);
}

}  // namespace vantle::doc
