// Keeping the version of a document file that another program wrote behind the manager's back,
// before the manager's own save replaces it.
#include <fcntl.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "doc/document.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"

namespace vantle::doc {

namespace {

// The local time as 20260314-090507.
std::string Stamp(base::SysTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  const size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return std::string(buf, n);
}

// Writes data to a new file at path; fails with EEXIST when the name is taken. A file that
// could not be written whole is removed.
base::Status WriteNew(const std::string& path, std::string_view data, const fsx::Ops& ops) {
  fsx::File f = TRY(fsx::Open(path, O_WRONLY | O_CREAT | O_EXCL, 0644, ops));
  base::Status st = f.Write(data);
  if (st) st = f.Sync();
  if (st) st = f.Close();
  if (!st) {
    (void)f.Close();
    (void)ops.unlink(path.c_str());
  }
  return st;
}

}  // namespace

base::Status Document::keepExternalLocked() {
  auto data = ReadDocumentFile(path_, ops_);
  if (!data) {
    // A file that vanished holds nothing to keep.
    if (fsx::IsNotExist(data.error())) return base::Ok();
    return base::Fail(base::Wrap("keep external copy", data.error()));
  }
  if (auto st = fsx::MkdirAll(backupDir_, 0755, ops_); !st) {
    return base::Fail(base::Wrap("keep external copy", st.error()));
  }
  // Never replace an earlier copy, even one made in the same second: each is a version the
  // user may want back.
  const std::string stem =
      fsx::Join({backupDir_, fsx::Base(path_) + ".external-" + Stamp(clock_.Now())});
  std::string copy;
  for (int n = 1;; ++n) {
    copy = n == 1 ? stem : stem + "-" + std::to_string(n);
    auto st = WriteNew(copy, *data, ops_);
    if (st) break;
    if (fsx::Errno(st.error()) != EEXIST) {
      return base::Fail(base::Wrap("keep external copy", st.error()));
    }
  }
  Notify(Event{"external", json::Value::Object({{"path", path_}, {"copy", copy}})});
  return base::Ok();
}

}  // namespace vantle::doc
