// A private temporary folder for targets that write files, removed with everything in it when
// the input is done. Inputs that make files run with a file size limit, so an archive that
// unpacks to a lot cannot fill the disk while it is fuzzed.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fsx/remove_tree.h"

namespace vantle::fuzz {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantle-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ~TempDir() { (void)fsx::RemoveTree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes beyond bytes fail with EFBIG instead of raising SIGXFSZ.
inline void limitFileSize(rlim_t bytes) {
  static const bool done = [bytes] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }();
  (void)done;
}

}  // namespace vantle::fuzz
