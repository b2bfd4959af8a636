#include "doc/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "json/parse.h"
#include "json/write.h"
#include "proc/alive.h"

namespace vantle::doc {

std::string BusyError::Text() const {
  return fmt::format(
      "{} is open in another Vantle process (pid {}); close it there or let that process finish",
      Path, PID);
}

base::Error BusyError::Err() const { return base::Error::WithDetail(Text(), *this); }

namespace {

// The owner record of a lock file as far as it could be read.
struct Owner {
  bool parsed = false;
  int pid = 0;
  std::string path;
  bool os = false;
};

Owner readLock(const std::string& file) {
  Owner o;
  auto bytes = fsx::ReadFile(file);
  if (!bytes) return o;
  auto v = json::Parse(*bytes);
  if (!v || !v->IsObject()) return o;
  o.parsed = true;
  o.pid = static_cast<int>(v->Get("pid").AsNumber());
  o.path = v->Get("path").IsString() ? v->Get("path").AsString() : "";
  o.os = v->Get("os").AsBool();
  return o;
}

// True when the open descriptor is still the file that name refers to.
bool sameFile(int fd, const std::string& name) {
  struct stat a{}, b{};
  if (::fstat(fd, &a) != 0 || ::stat(name.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the exclusive flock without waiting. errLocked when another open file description
// holds it.
base::Status lockFileHandle(int fd, const std::string& file) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return base::Fail(errLocked);
    return base::Fail(fsx::PathError("flock", file, errno));
  }
  return base::Ok();
}

void unlockAndClose(int fd) {
  (void)::flock(fd, LOCK_UN);
  (void)::close(fd);
}

base::Status writeOwner(int fd, const std::string& file, std::string_view bytes) {
  if (::ftruncate(fd, 0) != 0) return base::Fail(fsx::PathError("truncate", file, errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(fsx::PathError("write", file, errno));
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return base::Fail(fsx::PathError("sync", file, errno));
  return base::Ok();
}

}  // namespace

FileLocks::FileLocks(std::string dir, LockOptions options)
    : dir_(std::move(dir)),
      clock_(options.clock ? *options.clock : base::RealClock()),
      poll_(options.poll),
      alive_(options.alive ? std::move(options.alive) : [](int pid) { return proc::Alive(pid); }) {}

FileLocks::~FileLocks() { ReleaseAll(); }

std::string FileLocks::FileFor(std::string_view id) const {
  return fsx::Join({dir_, std::string(id) + ".lock"});
}

std::vector<std::string> FileLocks::Held() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> ids;
  for (const auto& [id, fd] : held_) ids.push_back(id);
  return ids;
}

base::Status FileLocks::Acquire(std::string_view id, std::string_view path,
                                std::chrono::nanoseconds wait) {
  const base::SteadyTime deadline = clock_.Steady() + wait;
  for (;;) {
    // The table's lock is not held while sleeping: other documents open meanwhile.
    auto st = Try(id, path);
    if (st || !base::As<BusyError>(st.error()) || clock_.Steady() >= deadline) return st;
    clock_.Sleep(poll_);
  }
}

base::Status FileLocks::Try(std::string_view id, std::string_view path) {
  std::lock_guard lock(mu_);
  if (held_.contains(id)) return base::Ok();
  if (auto st = fsx::MkdirAll(dir_, 0700); !st) {
    return base::Fail(base::Wrap("create lock dir", st.error()));
  }
  const std::string file = FileFor(id);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      return base::Fail(base::Wrapf(fsx::PathError("open", file, errno), "open lock {}", file));
    }
    if (auto st = lockFileHandle(fd, file); !st) {
      (void)::close(fd);
      if (base::Is(st.error(), errLocked)) {
        return base::Fail(BusyError{readLock(file).pid, std::string(path)}.Err());
      }
      return base::Fail(base::Wrapf(st.error(), "lock {}", file));
    }
    // Removed or replaced between our open and our lock: the lock guards a file without a name.
    if (!sameFile(fd, file)) {
      unlockAndClose(fd);
      continue;
    }
    // A record written by a process that did not take the flock counts while its writer lives.
    const Owner owner = readLock(file);
    if (owner.parsed && !owner.os && owner.pid > 0 && owner.pid != ::getpid() &&
        alive_(owner.pid)) {
      unlockAndClose(fd);
      return base::Fail(BusyError{owner.pid, std::string(path)}.Err());
    }
    auto record = json::Write(json::Value::Record(
        {{"pid", ::getpid()}, {"path", std::string(path)}, {"os", true}}));
    base::Status written = record ? writeOwner(fd, file, *record) : base::Fail(record.error());
    if (!written) {
      unlockAndClose(fd);
      return base::Fail(base::Wrapf(written.error(), "write lock {}", file));
    }
    held_.emplace(std::string(id), fd);
    return base::Ok();
  }
  return base::Failf("lock {}: the lock file kept being replaced", file);
}

void FileLocks::Release(std::string_view id) {
  std::lock_guard lock(mu_);
  releaseLocked(std::string(id));
}

void FileLocks::ReleaseAll() {
  std::lock_guard lock(mu_);
  // A copy of the key: releaseLocked erases the entry the key lives in before it is done with it.
  while (!held_.empty()) releaseLocked(std::string(held_.begin()->first));
}

void FileLocks::releaseLocked(const std::string& id) {
  auto it = held_.find(id);
  if (it == held_.end()) return;
  const int fd = it->second;
  held_.erase(it);
  const std::string file = FileFor(id);
  // Deleting before unlocking keeps a waiting process from locking a file about to vanish; one
  // that opened it already finds the name gone after locking and opens afresh.
  if (readLock(file).pid == ::getpid() && sameFile(fd, file)) (void)::unlink(file.c_str());
  unlockAndClose(fd);
}

}  // namespace vantle::doc
