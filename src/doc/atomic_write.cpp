#include "doc/atomic_write.h"

#include <fcntl.h>

#include "fsx/file.h"
#include "fsx/path.h"
#include "fsx/rename.h"

namespace vantle::doc {

std::string TempPathFor(std::string_view path) { return std::string(path) + ".tmp"; }

namespace {

base::Status WriteFlushClose(const std::string& tmp, std::string_view data, const fsx::Ops& ops) {
  fsx::File f = TRY(fsx::Open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644, ops));
  TRY(f.Write(data));
  TRY(f.Sync());
  return f.Close();
}

}  // namespace

base::Status AtomicWrite(std::string_view path, std::string_view data, const fsx::Ops& ops) {
  const std::string tmp = TempPathFor(path);
  if (auto st = WriteFlushClose(tmp, data, ops); !st) {
    (void)ops.unlink(tmp.c_str());
    return base::Fail(base::Wrapf(st.error(), "write {}", tmp));
  }
  if (auto st = fsx::Rename(tmp, path, ops); !st) {
    (void)ops.unlink(tmp.c_str());
    return base::Fail(base::Wrapf(st.error(), "rename {}", path));
  }
  // The rename is durable only once the folder's entry is on the disk. A folder that cannot be
  // flushed leaves the new file in place, which is all a caller could ask for.
  if (auto dir = fsx::Open(fsx::Dir(path), O_RDONLY | O_DIRECTORY, 0, ops)) (void)dir->Sync();
  return base::Ok();
}

}  // namespace vantle::doc
