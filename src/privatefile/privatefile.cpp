#include "privatefile/privatefile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include <fmt/format.h>

#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/rename.h"

namespace vantle::privatefile {
namespace {

// The random part of a temporary name. Exclusive creation, not the randomness, is what keeps
// two writers apart, so a fast per-thread generator is enough.
uint32_t NextRandom() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return static_cast<uint32_t>(gen());
}

std::string TempRoot() {
  const char* env = std::getenv("TMPDIR");
  return env != nullptr && *env != '\0' ? env : "/tmp";
}

}  // namespace

base::Result<fsx::File> CreateTemp(std::string_view dir, std::string_view pattern,
                                   const fsx::Ops& ops) {
  if (pattern.find('/') != std::string_view::npos) {
    return base::Fail(fsx::PathError("createtemp", pattern,
                                     base::Error("pattern contains path separator")));
  }
  std::string_view prefix = pattern;
  std::string_view suffix;
  if (const size_t star = pattern.rfind('*'); star != std::string_view::npos) {
    prefix = pattern.substr(0, star);
    suffix = pattern.substr(star + 1);
  }
  std::string folder = dir.empty() ? TempRoot() : std::string(dir);
  if (folder.back() != '/') folder.push_back('/');

  // Another file may hold a name by chance; a fresh number is tried then, a bounded number of
  // times so that a folder that always answers "exists" cannot hang the caller.
  for (int attempt = 0;; ++attempt) {
    const std::string path = fmt::format("{}{}{}{}", folder, prefix, NextRandom(), suffix);
    auto opened = fsx::Open(path, O_RDWR | O_CREAT | O_EXCL, 0600, ops);
    if (!opened) {
      if (fsx::Errno(opened.error()) == EEXIST && attempt < 10000) continue;
      return base::Fail(opened.error());
    }
    fsx::File f = std::move(*opened);
    // The creation mode passes through the file-creation mask; set it exactly.
    if (ops.fchmod(f.Fd(), 0600) != 0) {
      base::Error err = fsx::PathError("chmod", path, errno);
      (void)f.Close();
      ops.unlink(path.c_str());
      return base::Fail(err);
    }
    return f;
  }
}

base::Status WriteFile(std::string_view path, std::string_view data, const fsx::Ops& ops) {
  fsx::File f = TRY(CreateTemp(fsx::Dir(path), "." + fsx::Base(path) + "-*", ops));
  fsx::TempFileGuard guard(f, ops);

  TRY(f.Write(data));
  TRY(f.Sync());
  TRY(f.Close());
  TRY(fsx::Rename(f.Path(), path, ops));
  guard.Keep();
  return base::Ok();
}

}  // namespace vantle::privatefile
