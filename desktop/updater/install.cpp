#include "desktop/updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "platform/zip/archive.h"

namespace vantle::desktop::updater {
namespace {

std::string SysText(int err) { return std::strerror(err); }

// The contents of the entry called name at the archive's top: exactly that name, a file.
base::Result<std::string> ReadEntry(const zip::Archive& zip, std::string_view name, size_t max) {
  for (size_t i = 0; i < zip.Size(); ++i) {
    auto info = zip.Entry(i);
    if (!info) return base::Fail(base::Wrap("update archive", info.error()));
    if (info->name != name) continue;
    if (info->kind != zip::Kind::kFile) {
      return base::Fail(base::Errorf("update archive: {} is not a file", base::Quote(name)));
    }
    // One byte more than allowed tells a too large entry from one that just fits.
    auto data = zip.Read(i, max + 1);
    if (!data) {
      return base::Fail(
          base::Wrap(fmt::format("update archive: read {}", base::Quote(name)), data.error()));
    }
    if (data->size() > max) {
      return base::Fail(base::Errorf("update archive: {} is larger than {} bytes",
                                     base::Quote(name), max));
    }
    return std::move(*data);
  }
  return base::Fail(base::Errorf("update archive has no {}", base::Quote(name)));
}

// Removes the files it holds when it goes, unless released.
struct Leftovers {
  std::vector<std::string> paths;
  ~Leftovers() {
    for (const auto& p : paths) unlink(p.c_str());
  }
  void Forget(const std::string& p) { std::erase(paths, p); }
};

// Writes data into a new temporary file in dir, mode 0755, flushed. The path is added to
// leftovers as soon as the file exists.
base::Result<std::string> WriteTemporary(const std::string& dir, std::string_view label,
                                         std::string_view data, const FileOps& ops,
                                         Leftovers& leftovers) {
  std::string path = dir + "/.vantle-update-XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    return base::Fail(base::Errorf("write {}: create a temporary file in {}: {}",
                                   base::Quote(label), dir, SysText(errno)));
  }
  leftovers.paths.push_back(path);
  auto fail = [&](int err) {
    close(fd);
    return base::Fail(base::Errorf("write {}: {}", base::Quote(label), SysText(err)));
  };
  if (fchmod(fd, 0755) != 0) return fail(errno);
  for (size_t off = 0; off < data.size();) {
    ssize_t n = ops.write(fd, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    off += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    return base::Fail(base::Errorf("write {}: {}", base::Quote(label), SysText(errno)));
  }
  return path;
}

// A hard link to the current daemon under a free name, so it can be put back. Nothing when
// there is no daemon yet.
base::Result<std::optional<std::string>> KeepOld(const std::string& dir,
                                                 const std::string& daemon) {
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string path = fmt::format("{}/.vantle-daemon-old-{:08x}", dir, rd());
    if (link(daemon.c_str(), path.c_str()) == 0) return std::optional<std::string>(path);
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno != EEXIST) {
      return base::Fail(base::Errorf("keep the old daemon: {}", SysText(errno)));
    }
  }
  return base::Fail("keep the old daemon: no free name");
}

void SyncFolder(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

FileOps FileOps::System() {
  return FileOps{
      .write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
      .rename = [](const char* from, const char* to) { return ::rename(from, to); },
  };
}

base::Status InstallArchive(std::string_view archive, const InstallOptions& opts) {
  if (opts.exe.empty()) return base::Fail("the program's own path is unknown");
  auto zip = zip::Archive::Open(archive);
  if (!zip) return base::Fail(base::Wrap("update archive", zip.error()));
  auto program = ReadEntry(*zip, kProgramEntry, opts.max_entry);
  if (!program) return base::Fail(program.error());
  auto daemon = ReadEntry(*zip, kDaemonEntry, opts.max_entry);
  if (!daemon) return base::Fail(daemon.error());

  const std::string dir = std::filesystem::path(opts.exe).parent_path().string();
  const std::string daemon_path = dir + "/" + std::string(kDaemonFile);
  Leftovers leftovers;
  auto daemon_tmp = WriteTemporary(dir, kDaemonEntry, *daemon, opts.ops, leftovers);
  if (!daemon_tmp) return base::Fail(daemon_tmp.error());
  auto program_tmp = WriteTemporary(dir, kProgramEntry, *program, opts.ops, leftovers);
  if (!program_tmp) return base::Fail(program_tmp.error());

  auto old = KeepOld(dir, daemon_path);
  if (!old) return base::Fail(old.error());
  if (*old) leftovers.paths.push_back(**old);

  if (opts.ops.rename(daemon_tmp->c_str(), daemon_path.c_str()) != 0) {
    return base::Fail(base::Errorf("replace {}: {}", daemon_path, SysText(errno)));
  }
  leftovers.Forget(*daemon_tmp);
  if (opts.ops.rename(program_tmp->c_str(), opts.exe.c_str()) != 0) {
    const int err = errno;
    // Put the old daemon back, so the old program keeps the daemon it was built with.
    std::string kept;
    if (*old) {
      leftovers.Forget(**old);
      if (::rename((*old)->c_str(), daemon_path.c_str()) != 0) {
        // Never delete the only copy of the old daemon.
        kept = fmt::format(" (the old daemon could not be put back: {}; it is kept as {})",
                           SysText(errno), **old);
      }
    } else {
      unlink(daemon_path.c_str());
    }
    SyncFolder(dir);
    return base::Fail(base::Errorf("replace {}: {}{}", opts.exe, SysText(err), kept));
  }
  // leftovers now holds only the link to the old daemon, which goes.
  leftovers.paths.clear();
  if (*old) unlink((*old)->c_str());
  SyncFolder(dir);
  return {};
}

}  // namespace vantle::desktop::updater
