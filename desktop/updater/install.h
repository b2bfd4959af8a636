// Installing a verified release archive over the running program and its daemon.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::desktop::updater {

// The archive's two entries, taken at its top by these exact names.
inline constexpr std::string_view kProgramEntry = "vantle";
inline constexpr std::string_view kDaemonEntry = "vantle-daemon";
// The daemon's file name beside the program.
inline constexpr std::string_view kDaemonFile = "vantle-daemon";

// The largest archive downloaded, and the largest entry unpacked from one.
inline constexpr size_t kMaxArchiveBytes = size_t{512} << 20;

// The system calls that change files; tests replace them to make one fail.
struct FileOps {
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<int(const char* from, const char* to)> rename;

  // The real calls.
  static FileOps System();
};

struct InstallOptions {
  // The program's executable as resolved at start-up; the daemon is kDaemonFile beside it.
  std::string exe;
  size_t max_entry = kMaxArchiveBytes;
  FileOps ops = FileOps::System();
};

// Installs the program and daemon of a ZIP archive (held in memory, its signature already
// checked). Both entries are required and read whatever size they declare, up to max_entry;
// other entries are ignored and no entry's name is ever used as a path. Both are written first
// as temporary files (mode 0755) in the program's folder and flushed; only then the daemon and
// then the program are renamed over the old ones, and the folder is flushed. When anything
// fails the temporaries are removed and the old pair stays in place (the old daemon is kept as a
// link until the program is in place, and put back when that rename fails); the error carries
// the system's text.
base::Status InstallArchive(std::string_view archive, const InstallOptions& opts);

}  // namespace vantle::desktop::updater
