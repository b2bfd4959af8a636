/*
 * Moves each legacy document out of the documents folder into a project folder of its own.
 * MigrateFlat picks the entries by extension and hands them one at a time to migrateOne, which
 * links the old files into the backup, claims an unused folder name and renames the files into it.
 * Only after that does it repoint the document's id and rename its crash backup. Errors are
 * collected per document, so one failure does not stop the others.
 */
#include "doc/migrate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "base/strings.h"
#include "doc/assets.h"
#include "doc/manager.h"
#include "doc/names.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/rename.h"

namespace vantle::doc {

namespace {

// lstat does not follow links, so a symbolic link counts as present even when its target is gone.
bool present(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string migrationFolderName(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  ::localtime_r(&secs, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return std::string("migration-") + buf;
}

base::Status copyFile(const std::string& src, const std::string& dst) {
  const std::string data = TRY(fsx::ReadFile(src));
  fsx::File out = TRY(fsx::Open(dst, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  TRY(out.Write(data));
  return out.Close();
}

base::Status linkTree(const std::string& src, const std::string& dst) {
  struct stat st{};
  if (::lstat(src.c_str(), &st) != 0) {
    if (errno == ENOENT) return base::Ok();
    return base::Fail(fsx::PathError("lstat", src, errno));
  }
  if (S_ISDIR(st.st_mode)) {
    TRY(fsx::MkdirAll(dst, 0755));
    for (const std::string& name : TRY(fsx::ReadDirNames(src))) {
      TRY(linkTree(fsx::Join({src, name}), fsx::Join({dst, name})));
    }
    return base::Ok();
  }
  if (!S_ISREG(st.st_mode)) return base::Ok();  // links, devices and the like stay behind
  // The backup folder comes into being here or with the first folder reproduced, so a run that
  // finds no legacy document leaves no empty backup behind.
  TRY(fsx::MkdirAll(fsx::Dir(dst), 0755));
  // A hard link gives the same file a second name, so the later rename of src leaves this one in
  // place. Linking fails across file systems, for one, and then the bytes are copied.
  if (::link(src.c_str(), dst.c_str()) == 0) return base::Ok();
  return copyFile(src, dst);
}

Migration Manager::MigrateFlat(std::string_view backup) {
  Migration result;
  auto names = fsx::ReadDirNames(documentsDir_);
  if (!names) {
    // No documents folder means nothing to migrate: the result stays empty and successful.
    if (!fsx::IsNotExist(names.error())) {
      result.status = base::Fail(base::Wrap("read documents folder", names.error()));
    }
    return result;
  }
  std::vector<base::Error> errs;
  for (const std::string& name : *names) {
    const std::string path = fsx::Join({documentsDir_, name});
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    const size_t dot = name.rfind('.');
    // Only the last extension counts, case aside: "Shop.vantle" is taken, while
    // "Shop.vantle.comments.json" ends in ".json" and is left for migrateOne to move along with
    // its document.
    if (dot == std::string::npos || !base::EqualFold(name.substr(dot), LegacyDocumentExt)) continue;
    auto moved = migrateOne(documentsDir_, path, std::string(backup));
    if (moved) {
      result.moved.push_back(std::move(*moved));
    } else {
      errs.push_back(base::Wrap(name, moved.error()));
    }
  }
  if (!errs.empty()) result.status = base::Fail(base::Join(std::move(errs)));
  return result;
}

base::Result<Moved> Manager::migrateOne(const std::string& root, const std::string& from,
                                        const std::string& backup) {
  const std::string name = TrimExt(fsx::Base(from));
  const std::string items[] = {from, assetDir(from), from + ".comments.json"};

  // The old files first go where the user can find them again, before anything moves.
  for (const std::string& item : items) {
    if (auto st = linkTree(item, fsx::Join({backup, fsx::Base(item)})); !st) {
      return base::Fail(base::Wrap("back up", st.error()));
    }
  }

  std::string folder;
  // mkdir is itself the test for a free name, so no gap lies between checking and claiming. For
  // "Shop" the tries are Shop, Shop-2, Shop-3 and so on; a plain file of that name also counts as
  // taken.
  for (int i = 1;; ++i) {
    const std::string candidate =
        fsx::Join({root, i == 1 ? name : name + "-" + std::to_string(i)});
    int rc;
    do {
      rc = ops_.mkdir(candidate.c_str(), 0755);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
      folder = candidate;
      break;
    }
    // Any other error would meet the next number too, and the loop would never end.
    if (errno != EEXIST) {
      return base::Fail(
          base::Wrap("create project folder", fsx::PathError("mkdir", candidate, errno)));
    }
  }

  const std::string to = fsx::Join({folder, name + std::string(DocumentExt)});
  const std::string id = IDFor(from);
  // Paired with items by index, so both arrays must keep the same order.
  const std::string targets[] = {to, assetDir(to), to + ".comments.json"};
  std::vector<size_t> done;
  for (size_t i = 0; i < std::size(items); ++i) {
    // An item that is absent never enters done, so the rollback renames back only what was really
    // moved.
    if (!present(items[i])) continue;
    if (auto st = fsx::Rename(items[i], targets[i], ops_); !st) {
      for (auto it = done.rbegin(); it != done.rend(); ++it) {
        (void)fsx::Rename(targets[*it], items[*it], ops_);
      }
      (void)::rmdir(folder.c_str());  // only when empty, as it now should be
      return base::Fail(base::Wrapf(st.error(), "move into {}", fsx::Base(folder)));
    }
    done.push_back(i);
  }

  // Reached only when every rename has succeeded; a move that was rolled back leaves the id with
  // the old path.
  repoint(from, to, id);

  const std::string oldBackup = fsx::Join({backupDir_, id + std::string(LegacyDocumentExt)});
  // A document without a crash backup is normal, so a missing file is no failure.
  if (auto st = fsx::Rename(oldBackup, backupPathFor(id), ops_);
      !st && !fsx::IsNotExist(st.error())) {
    return base::Fail(base::Wrap("move crash backup", st.error()));
  }
  return Moved{.ID = id, .From = from, .To = to};
}

}  // namespace vantle::doc
