#include "fsx/confined.h"

#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

#include "fsx/oserror.h"

namespace vantle::fsx {
namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

// Whether openat2 answered on this system; cleared on the first ENOSYS (an old kernel, or a
// sandbox that filters the call).
std::atomic<bool> haveOpenat2{true};

// The outcome of one resolution: a descriptor, or an error number (-1 for an escape).
struct Opened {
  int fd = -1;
  int err = 0;
};
constexpr int kEscape = -1;

Opened openBeneath(int root, const std::string& name, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int tries = 0;; ++tries) {
    const long fd = ::syscall(SYS_openat2, root, name.c_str(), &how, sizeof how);
    if (fd >= 0) return {static_cast<int>(fd), 0};
    const int err = errno;
    if (err == EINTR) continue;
    // A rename elsewhere in the tree during a lookup that climbs with "..": try again.
    if (err == EAGAIN && tries < 8) continue;
    if (err == EXDEV) return {-1, kEscape};
    return {-1, err};
  }
}

int retryOpenat(int dir, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(dir, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The names of a path's components, empty ones and "." left out.
void pushComponents(std::deque<std::string>& todo, std::string_view path, bool front) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  if (front) {
    todo.insert(todo.begin(), parts.begin(), parts.end());
  } else {
    todo.insert(todo.end(), parts.begin(), parts.end());
  }
}

// The component walk: every folder is opened relative to the one before it without following
// links; a link is read and its target spliced into the names still to walk, so a link is
// followed only when it is relative and stays inside.
Opened openWalk(int root, const std::string& name, int flags, mode_t mode) {
  if (name.empty()) return {-1, ENOENT};
  if (name.front() == '/') return {-1, kEscape};
  std::deque<std::string> todo;
  pushComponents(todo, name, false);
  std::vector<int> stack;  // folders opened below the root; the last is the current one
  struct Closer {
    std::vector<int>& s;
    ~Closer() {
      for (int fd : s) ::close(fd);
    }
  } closer{stack};
  int links = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.front());
    todo.pop_front();
    const int cur = stack.empty() ? root : stack.back();
    if (part == "..") {
      if (stack.empty()) return {-1, kEscape};
      ::close(stack.back());
      stack.pop_back();
      continue;
    }
    struct stat st{};
    if (::fstatat(cur, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {-1, errno};
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return {-1, ELOOP};
      std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
      const ssize_t n = ::readlinkat(cur, part.c_str(), target.data(), target.size());
      if (n < 0) return {-1, errno};
      // A link that grew between the two calls was cut short: read it as missing.
      if (static_cast<size_t>(n) >= target.size()) return {-1, ENOENT};
      target.resize(static_cast<size_t>(n));
      if (target.empty()) return {-1, ENOENT};
      if (target.front() == '/') return {-1, kEscape};
      pushComponents(todo, target, true);
      continue;
    }
    if (!todo.empty()) {
      // O_NOFOLLOW: a folder swapped for a link since the look above is refused, not followed.
      const int fd = retryOpenat(cur, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
      if (fd < 0) return {-1, errno};
      stack.push_back(fd);
      continue;
    }
    const int fd = retryOpenat(cur, part.c_str(), flags | O_NOFOLLOW, mode);
    if (fd < 0) return {-1, errno};
    return {fd, 0};
  }
  // The name came back to a folder ("a/..", or a link to a folder): open that folder itself.
  const int cur = stack.empty() ? root : stack.back();
  const int fd = retryOpenat(cur, ".", flags, mode);
  if (fd < 0) return {-1, errno};
  return {fd, 0};
}

}  // namespace

base::Result<Root> Root::Open(std::string_view dir, RootOptions opts) {
  std::string path(dir);
  int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  if (opts.no_follow) flags |= O_NOFOLLOW;
  const int fd = retryOpenat(AT_FDCWD, path.c_str(), flags, 0);
  if (fd < 0) return base::Fail(PathError("open", path, errno));
  return Root(fd, std::move(path), opts.walk);
}

Root::Root(Root&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), walk_(other.walk_) {}

Root& Root::operator=(Root&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    walk_ = other.walk_;
  }
  return *this;
}

Root::~Root() {
  if (fd_ >= 0) ::close(fd_);
}

base::Result<File> Root::OpenFile(std::string_view name, int flags, mode_t mode) const {
  const std::string n(name);
  if (fd_ < 0) return base::Fail(PathError("open", n, ErrClosed));
  flags |= O_CLOEXEC;
  Opened o;
  if (!walk_ && haveOpenat2.load(std::memory_order_relaxed)) {
    o = openBeneath(fd_, n, flags, mode);
    if (o.err == ENOSYS) haveOpenat2.store(false, std::memory_order_relaxed);
  }
  if (walk_ || !haveOpenat2.load(std::memory_order_relaxed)) o = openWalk(fd_, n, flags, mode);
  if (o.err == kEscape) return base::Fail(PathError("open", n, ErrEscapes));
  if (o.fd < 0) return base::Fail(PathError("open", n, o.err));
  return File(o.fd, path_ + "/" + n);
}

base::Result<std::string> Root::ReadFile(std::string_view name, size_t max) const {
  File f = TRY(OpenFile(name, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  struct stat st{};
  if (::fstat(f.Fd(), &st) != 0) return base::Fail(PathError("read", name, errno));
  if (!S_ISREG(st.st_mode)) return base::Fail(PathError("read", name, ErrNotRegular));
  std::string out;
  if (st.st_size > 0) out.reserve(std::min(max, static_cast<size_t>(st.st_size)));
  char buf[16384];
  while (out.size() < max) {
    const size_t want = std::min(sizeof buf, max - out.size());
    const ssize_t n = ::read(f.Fd(), buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(PathError("read", name, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace vantle::fsx
