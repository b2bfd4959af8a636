#include "fsx/temp_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include <fmt/format.h>

#include "fsx/oserror.h"

namespace vantle::fsx {
namespace {

// The random part of a temporary name. Exclusive creation, not the randomness, is what keeps
// two writers apart, so a fast per-thread generator is enough.
uint32_t nextRandom() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return static_cast<uint32_t>(gen());
}

std::string tempRoot() {
  const char* env = std::getenv("TMPDIR");
  return env != nullptr && *env != '\0' ? env : "/tmp";
}

}  // namespace

base::Result<File> CreateTemp(std::string_view dir, std::string_view pattern, FileMode mode,
                              const Ops& ops) {
  if (pattern.find('/') != std::string_view::npos) {
    return base::Fail(PathError("createtemp", pattern,
                                base::Error("pattern contains path separator")));
  }
  std::string_view prefix = pattern;
  std::string_view suffix;
  if (const size_t star = pattern.rfind('*'); star != std::string_view::npos) {
    prefix = pattern.substr(0, star);
    suffix = pattern.substr(star + 1);
  }
  std::string folder = dir.empty() ? tempRoot() : std::string(dir);
  if (folder.back() != '/') folder.push_back('/');

  // Another file may hold a name by chance; a fresh number is tried then, a bounded number of
  // times so that a folder that always answers "exists" cannot hang the caller.
  for (int attempt = 0;; ++attempt) {
    const std::string path = fmt::format("{}{}{}{}", folder, prefix, nextRandom(), suffix);
    auto opened = Open(path, O_RDWR | O_CREAT | O_EXCL, mode.bits, ops);
    if (!opened) {
      if (Errno(opened.error()) == EEXIST && attempt < 10000) continue;
      return base::Fail(opened.error());
    }
    File f = std::move(*opened);
    // The creation mode passes through the file-creation mask; set it exactly.
    if (mode.exact && ops.fchmod(f.Fd(), mode.bits) != 0) {
      base::Error err = PathError("chmod", path, errno);
      (void)f.Close();
      ops.unlink(path.c_str());
      return base::Fail(err);
    }
    return f;
  }
}

}  // namespace vantle::fsx
