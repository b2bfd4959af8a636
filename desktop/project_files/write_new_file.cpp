#include "desktop/project_files/write_new_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "proc/errors.h"

namespace vantle::desktop::project_files {

namespace {

std::string Join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

base::Error SaveError(std::string_view name, int err) {
  return base::Error(fmt::format("Could not save {}: {}", name, proc::ErrnoText(err)));
}

// A short random suffix for the temporary file's name.
std::string RandomSuffix() {
  unsigned char raw[8] = {};
  ssize_t n;
  do {
    n = ::getrandom(raw, sizeof raw, GRND_NONBLOCK);
  } while (n < 0 && errno == EINTR);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// Creates a new hidden file in folder; gives its descriptor and path, or an error number.
struct TempFile {
  int fd = -1;
  std::string path;
  int err = 0;
};

TempFile CreateTemp(std::string_view folder) {
  TempFile t;
  for (int attempt = 0; attempt < 100; ++attempt) {
    t.path = Join(folder, ".vantle-save-" + RandomSuffix() + ".tmp");
    t.fd = ::open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (t.fd >= 0) return t;
    if (errno != EEXIST) break;
  }
  t.err = errno;
  return t;
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

enum class Placed { kDone, kTaken, kFailed };

// Gives the temporary file the name target unless an entry of that name exists. Where the file
// system cannot rename without replacing, a hard link does the same check.
Placed PlaceNoReplace(const std::string& temp, const std::string& target, int& err) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return Placed::kDone;
  }
  err = errno;
  if (err == EEXIST) return Placed::kTaken;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return Placed::kFailed;
  if (::link(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    return err == EEXIST ? Placed::kTaken : Placed::kFailed;
  }
  ::unlink(temp.c_str());
  return Placed::kDone;
}

}  // namespace

std::string NameCandidate(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return fmt::format("{} {}", name, n);
  return fmt::format("{} {}.{}", name.substr(0, dot), n, name.substr(dot + 1));
}

base::Result<std::string> write_new_file(std::string_view folder, std::string_view name,
                                         std::string_view bytes) {
  TempFile temp = CreateTemp(folder);
  if (temp.fd < 0) return base::Fail(SaveError(name, temp.err));
  int err = WriteAll(temp.fd, bytes);
  if (::close(temp.fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) {
    ::unlink(temp.path.c_str());
    return base::Fail(SaveError(name, err));
  }
  for (int n = 1; n <= kMaxNameCandidates; ++n) {
    std::string candidate = NameCandidate(name, n);
    switch (PlaceNoReplace(temp.path, Join(folder, candidate), err)) {
      case Placed::kDone:
        return candidate;
      case Placed::kTaken:
        continue;
      case Placed::kFailed:
        ::unlink(temp.path.c_str());
        return base::Fail(SaveError(candidate, err));
    }
  }
  ::unlink(temp.path.c_str());
  return base::Fail(base::Error(fmt::format("Could not find a free name for {}.", name)));
}

}  // namespace vantle::desktop::project_files
