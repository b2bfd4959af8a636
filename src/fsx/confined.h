// A folder opened as a confined root: names given to it are resolved inside the folder and can
// never lead out of it. An absolute name, a ".." that climbs above the top, and a symbolic link
// that is absolute or points outside are refused; ".." and relative links that stay inside are
// followed. Used wherever a path that somebody else chose (an agent asking for a skill
// document, a skill folder laid out by hand) is read from disk.
//
// The kernel does the confinement where it can (openat2 with RESOLVE_BENEATH, one system call,
// free of races). Where openat2 is missing the name is walked one component at a time, each
// opened relative to the folder before it without following links; links are read and
// resolved by the walk itself, so the same rules hold.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fsx/file.h"

namespace vantle::fsx {

// A name that would lead outside the root.
inline const base::Error ErrEscapes{"path escapes from parent"};
// ReadFile of something that is not a regular file (a folder, a FIFO, a device) fails with
// ErrNotRegular of file.h.

struct RootOptions {
  // Refuse the folder itself when its last element is a symbolic link.
  bool no_follow = false;
  // Resolve by the component walk even where openat2 exists (so tests cover both ways).
  bool walk = false;
};

class Root {
 public:
  // Opens the folder dir. Error: "open <dir>: <cause>" ("not a directory" for a file, and for
  // a symbolic link with no_follow).
  static base::Result<Root> Open(std::string_view dir, RootOptions opts = {});

  Root(Root&& other) noexcept;
  Root& operator=(Root&& other) noexcept;
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;
  ~Root();

  // The folder as it was opened.
  const std::string& Path() const { return path_; }

  // Opens name (relative to the root) with flags (O_CLOEXEC always added) and mode. Errors:
  // "open <name>: path escapes from parent" (Is ErrEscapes), else "open <name>: <cause>"
  // carrying the system's error number. The file's Path() is the root's path joined with name.
  base::Result<File> OpenFile(std::string_view name, int flags = O_RDONLY, mode_t mode = 0) const;

  // The contents of the regular file name, at most max bytes of it. It is opened without
  // blocking, so a FIFO or device fails at once with "read <name>: not a regular file"
  // (Is ErrNotRegular) instead of hanging; open errors as OpenFile.
  base::Result<std::string> ReadFile(std::string_view name,
                                     size_t max = std::numeric_limits<size_t>::max()) const;

 private:
  Root(int fd, std::string path, bool walk) : fd_(fd), path_(std::move(path)), walk_(walk) {}
  int fd_ = -1;
  std::string path_;
  bool walk_ = false;
};

}  // namespace vantle::fsx
