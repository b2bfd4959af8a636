// Installing and removing user skills: every form ends in InstallFiles, which stages the files
// outside the lock and holds the lock only around the publishing rename.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/gofmt.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/remove_tree.h"
#include "fsx/rename.h"
#include "platform/zip/archive.h"
#include "skills/file_set.h"
#include "skills/frontmatter.h"
#include "skills/install_lock.h"
#include "skills/manager.h"
#include "skills/names.h"
#include "skills/tree.h"

namespace vantle::skills {
namespace {

// Removes the staging folder on every way out; after a successful publish it is gone already.
struct StagingGuard {
  // The folder the guard owns. A failed removal is ignored, as a destructor has no way to report
  // it.
  std::string path;
  ~StagingGuard() { (void)fsx::RemoveTree(path); }
};

// The name a skill installs under, before the name rule: the frontmatter's, else its root
// folder's (the fallback for a skill at the top) without extension; "SKILL" and "." are none.
std::string chooseName(const Frontmatter& fm, const std::string& root, std::string_view fallback) {
  std::string name = fm.name;
  if (name.empty()) {
    name = fsx::Base(root == "." ? fallback : std::string_view(root));
    // Cuts at the last dot, for folder and file names alike: "deck.zip" gives "deck". A
    // frontmatter name does not come through here, so "v1.2" keeps its dot.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    // Has to follow the cut: a lone "SKILL.md" is "SKILL" by now and ends with no name, so
    // InstallFiles asks for one.
    if (base::EqualFold(name, "SKILL") || name == ".") name.clear();
  }
  // Trimming still matters for a quoted name: parseFrontmatter leaves the spaces inside " Deck ",
  // which becomes "deck" here.
  return base::ToLower(base::TrimSpace(name));
}

// Writes one file below staging. rel is simply appended, so it must already be a cleaned relative
// path; after a failure the half-written folder is left to StagingGuard.
base::Status writeStaged(const std::string& staging, const std::string& rel, std::string_view data) {
  if (const size_t slash = rel.rfind('/'); slash != std::string::npos) {
    const std::string dir = rel.substr(0, slash);
    if (auto st = fsx::MkdirAll(staging + "/" + dir, 0755); !st) {
      return base::Fail(base::Wrapf(st.error(), "create {}", dir));
    }
  }
  // O_EXCL makes a path that already exists an error instead of overwriting it, for instance when
  // the file system treats two names as one.
  auto f = fsx::Open(staging + "/" + rel, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (!f) return base::Fail(base::Wrapf(f.error(), "write {}", rel));
  if (auto st = f->Write(data); !st) return base::Fail(base::Wrapf(st.error(), "write {}", rel));
  // Close is checked because some file systems report a failed write only then, and a cut file
  // would otherwise be published.
  if (auto st = f->Close(); !st) return base::Fail(base::Wrapf(st.error(), "write {}", rel));
  return base::Ok();
}

// The absolute form of path with links resolved. Error: "lstat <path>: <cause>".
base::Result<std::string> resolve(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which is freed once it is copied.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return base::Fail(fsx::PathError("lstat", path, errno));
  std::string out(real);
  ::free(real);
  return out;
}

// Leaves links unresolved, so the last part remains the name the caller gave. If the working
// folder cannot be told, the path stays relative.
std::string absolute(std::string_view path) {
  if (path.starts_with('/')) return fsx::Clean(path);
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return fsx::Clean(path);
  return fsx::Join({buf, path});
}

// Adds without wrapping round: the sizes are claims from outside, and a wrapped sum would look
// small and pass the limit. UINT64_MAX - 1 plus 5 gives UINT64_MAX.
uint64_t addSat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The regular file at path (already resolved), at most max bytes; opened without following a
// link and without blocking, so nothing but a regular file is ever read.
base::Result<std::string> readRegular(const std::string& path, size_t max) {
  auto f = fsx::Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!f) return base::Fail(f.error());
  struct stat st{};
  if (::fstat(f->Fd(), &st) != 0) return base::Fail(fsx::PathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return base::Fail(fsx::PathError("read", path, base::Error("not a regular file")));
  std::string out;
  // The reported size is a hint for the buffer, capped so that a huge file does not reserve more
  // than max.
  out.reserve(std::min<size_t>(static_cast<size_t>(st.st_size), max));
  char buf[65536];
  // Reaching max is no error. A caller that must notice a longer file passes its limit plus one
  // and checks the size, as InstallPath does.
  while (out.size() < max) {
    const ssize_t n = ::read(f->Fd(), buf, std::min(sizeof buf, max - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(fsx::PathError("read", path, errno));
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

base::Clock& Manager::clock() const {
  return install_.clock ? *install_.clock : base::RealClock();
}

// Checks the set, finds the skill's folder and name, writes its files to a staging folder and lets
// publishSkill move that into place. InstallZip, InstallDir and InstallPath all come through here,
// so these checks hold for every source, even where the callers have already run addFile
// themselves.
base::Result<Entry> Manager::InstallFiles(const Files& files, std::string_view fallback,
                                          bool replace) const {
  const CheckedFiles set = TRY(checkFiles(files));
  const std::string root = TRY(skillRoot(set));
  // The key must exist, since skillRoot derived root from it. text refers to the caller's bytes,
  // not to a copy.
  const std::string& text = *set.at(root == "." ? "SKILL.md" : root + "/SKILL.md");
  if (text.size() > MaxSkillFileBytes) {
    return base::Fail(invalid(fmt::format("SKILL.md is over {} KB", MaxSkillFileBytes / 1024)));
  }
  // NUL is valid UTF-8 and needs its own test.
  if (!base::utf8::Valid(text) || text.find('\0') != std::string::npos) {
    return base::Fail(invalid("SKILL.md must be a text (Markdown) file"));
  }
  const Frontmatter fm = parseFrontmatter(text);
  const std::string name = chooseName(fm, root, fallback);
  if (name.empty()) {
    return base::Fail(invalid("give the skill a name in its SKILL.md frontmatter (name: my-skill)"));
  }
  if (!canonicalSkillName(name)) {
    return base::Fail(invalid(fmt::format(
        "name {} needs a portable lowercase name without trailing dots or reserved device names",
        base::Quote(name))));
  }
  if (reserved(name)) {
    return base::Fail(invalid(fmt::format("{} is Vantle's own skill; pick another name", base::Quote(name))));
  }

  // The refusals above come before anything is written, so a rejected skill leaves no trace on
  // disk.
  if (auto st = fsx::MkdirAll(userDir_, 0755); !st) {
    return base::Fail(base::Wrap("create skills folder", st.error()));
  }
  // Staging lies inside the skills folder so that publishing is a rename within one file system;
  // rename cannot move a folder across two. mkdtemp fills in the X's in place, so tmpl then holds
  // the real path.
  std::string tmpl = fsx::Join({userDir_, ".install-XXXXXX"});
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return base::Fail(base::Wrap("create install folder", fsx::PathError("mkdir", tmpl, errno)));
  }
  // Made before the chmod, so that a failure there also removes the folder.
  StagingGuard staging{tmpl};
  // mkdtemp creates the folder with mode 0700, and the rename would carry that over to the
  // installed skill.
  if (::chmod(tmpl.c_str(), 0755) != 0) {
    return base::Fail(base::Wrap("create install folder", fsx::PathError("chmod", tmpl, errno)));
  }
  // The slash keeps a sibling out: with root "deck", "deck/a.md" is written as "a.md", while
  // "deck2/a.md" and "README.md" are left behind.
  const std::string prefix = root == "." ? "" : root + "/";
  for (const auto& [path, data] : set) {
    if (!path.starts_with(prefix)) continue;
    TRY(writeStaged(staging.path, path.substr(prefix.size()), *data));
  }

  const std::string final = fsx::Join({userDir_, name});
  {
    // The lock is released at the end of this block. Checking for an existing skill and renaming
    // must happen under the same lock, or two installs of one name could both find the place free.
    const InstallLock lock = TRY(lockInstalls(userDir_, installLockWait, clock()));
    TRY(publishSkill(staging.path, final, name, replace));
  }
  Entry e;
  e.id = "vantle:" + name;
  e.name = name;
  e.description = fm.description;
  e.source = "vantle";
  e.dir = final;
  return e;
}

// Moves the staged folder to final; the caller must hold the install lock. An existing skill is
// first set aside as a backup, then deleted once the new one stands, or moved back if the move
// fails.
base::Status Manager::publishSkill(const std::string& staging, const std::string& final,
                                   const std::string& name, bool replace) const {
  // install_ may supply its own rename; all the moves below go through it.
  const RenameFunc rename = install_.rename
                                ? install_.rename
                                : [](std::string_view from, std::string_view to) { return fsx::Rename(from, to); };
  struct stat st{};
  bool exists = true;
  // lstat also counts a dangling link as existing. Any error but ENOENT stops the install, as it
  // leaves open whether something is there.
  if (::lstat(final.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      return base::Fail(base::Wrap("check installed skill", fsx::PathError("lstat", final, errno)));
    }
    exists = false;
  }
  if (exists && !replace) return base::Fail(base::Errorw(ErrSkillExists, "{}: {}", ErrSkillExists, name));
  // Built from the unique staging name, next to final, so that moving there and back stays within
  // one file system.
  const std::string backup = staging + ".old";
  if (exists) {
    // The old folder must move away first, since rename does not replace a folder that has
    // content.
    if (auto r = rename(final, backup); !r) return base::Fail(base::Wrapf(r.error(), "replace {}", name));
  }
  auto moved = rename(staging, final);
  if (moved) {
    // The new skill is in place by now, so a backup that cannot be deleted does not fail the
    // install.
    if (exists) (void)fsx::RemoveTree(backup);
    return base::Ok();
  }
  const base::Error failed = base::Wrapf(moved.error(), "install {}", name);
  if (exists) {
    // If moving back fails too, both errors are reported with the backup's path. The backup is not
    // deleted, as StagingGuard removes just the staging folder.
    if (auto back = rename(backup, final); !back) {
      return base::Fail(base::Join(
          {failed, base::Wrapf(back.error(), "restore failed; previous skill preserved at {}", backup)}));
    }
  }
  return base::Fail(failed);
}

// Unpacks the archive into memory and passes the set to InstallFiles. Two sums are kept, because
// an entry's stated size can differ from what it holds: declared turns an archive down before the
// entry is unpacked, read checks the bytes that came out.
base::Result<Entry> Manager::InstallZip(std::string_view bytes, std::string_view fallback,
                                        bool replace) const {
  auto archive = zip::Archive::Open(bytes);
  if (!archive) return base::Fail(invalid("not a zip archive: " + archive.error().Text()));
  Files set;
  uint64_t declared = 0;  // what the entries claim, checked by addFile
  uint64_t read = 0;      // what they really hold
  for (size_t i = 0; i < archive->Size(); ++i) {
    auto info = archive->Entry(i);
    if (!info) return base::Fail(base::Wrapf(info.error(), "read entry {}", i));
    // Entries of another kind are passed over; writeStaged makes the folders that the files need.
    if (info->kind != zip::Kind::kFile) continue;
    declared = addSat(declared, info->size);
    auto path = addFile(set, info->name, declared);
    if (!path) {
      if (base::Is(path.error(), errSkip)) continue;
      return base::Fail(path.error());
    }
    // Never more than what is left of the limit, plus the one byte that proves it is over.
    auto data = archive->Read(i, static_cast<size_t>(MaxSkillBytes - read + 1));
    if (!data) return base::Fail(base::Wrapf(data.error(), "read {}", info->name));
    read += data->size();
    // Keeps read within the limit after each entry, so the subtraction above cannot wrap. With 19
    // of 20 MiB read, the next entry may give 1 MiB and one byte.
    if (read > MaxSkillBytes) return base::Fail(overLimit());
    set.emplace(std::move(*path), std::move(*data));
  }
  return InstallFiles(set, fallback, replace);
}

// Reads the folder into memory under the same two sums as InstallZip, then hands the set to
// InstallFiles.
base::Result<Entry> Manager::InstallDir(std::string_view folder, bool replace) const {
  const std::string top(folder);
  Files set;
  uint64_t total = 0;
  uint64_t read = 0;
  TreeWalk walk;
  // Turning down a skipped folder here keeps the walk out of it; addFile repeats the test for
  // single files such as ".DS_Store".
  walk.enter = [](const std::string& rel) { return !skipped(rel); };
  walk.visit = [&](const TreeEntry& e) -> base::Status {
    // Links, FIFOs and devices are left out silently instead of failing the install.
    if (!S_ISREG(e.st.st_mode)) return base::Ok();
    total = addSat(total, static_cast<uint64_t>(e.st.st_size));
    auto path = addFile(set, e.rel, total);
    if (!path) return base::Is(path.error(), errSkip) ? base::Ok() : base::Status(base::Fail(path.error()));
    // The size seen may change before the read: the read is bounded by the limit all the same.
    auto data = readTreeFile(e, top + "/" + e.rel, static_cast<size_t>(MaxSkillBytes - read + 1));
    if (!data) return base::Fail(data.error());
    read += data->size();
    if (read > MaxSkillBytes) return base::Fail(overLimit());
    set.emplace(std::move(*path), std::move(*data));
    return base::Ok();
  };
  if (auto st = walkTree(top, walk); !st) return base::Fail(base::Wrapf(st.error(), "read {}", top));
  // The path is made absolute because a source of "." has no usable name of its own to fall back
  // on.
  return InstallFiles(set, fsx::Base(absolute(top)), replace);
}

// Lists the folders under folder that hold a SKILL.md, relative to it and sorted, within a limit
// on depth and on entries looked at.
base::Result<std::vector<std::string>> SkillFolders(std::string_view folder) {
  static const base::Error tooMany = base::Errorf(
      "the source is too large to search for skills (more than {} files and folders); pick the "
      "skill's folder (--path on the command line)",
      maxSkillSearchEntries);
  std::vector<std::string> out;
  size_t seen = 0;
  bool over = false;
  const auto count = [&] {
    // Once over is set it stays set and seen stops growing, so every later call answers false.
    over = over || ++seen > maxSkillSearchEntries;
    return !over;
  };
  TreeWalk walk;
  walk.enter = [&](const std::string& rel) {
    // "a" has depth 1 and "a/b" depth 2. count() stands first so that folders refused for depth or
    // name still use up the allowance.
    const auto depth = std::count(rel.begin(), rel.end(), '/') + 1;
    return count() && depth <= maxSkillSearchDepth && !skipped(rel);
  };
  walk.visit = [&](const TreeEntry& e) -> base::Status {
    if (!count()) return base::Fail(tooMany);
    if (e.name == "SKILL.md") out.push_back(fsx::Dir(e.rel));
    return base::Ok();
  };
  walk.skipUnreadable = true;
  (void)walkTree(folder, walk);
  // enter can only refuse a folder, not report an error, and the walk's status is dropped, so over
  // alone tells that the search was cut short.
  if (over) return base::Fail(tooMany);
  std::sort(out.begin(), out.end());
  return out;
}

// Sorts the source by what it is: a folder goes to InstallDir, a .zip to InstallZip, a Markdown
// file to InstallFiles as a set of one. sub picks a folder within a source folder and is an error
// for a single file.
base::Result<Entry> Manager::InstallPath(std::string_view source, std::string_view sub,
                                         bool replace) const {
  const std::string src(source);
  struct stat st{};
  // stat follows links, so a link to a folder or file is treated as its target.
  if (::stat(src.c_str(), &st) != 0) return base::Fail(fsx::PathError("stat", src, errno));
  if (S_ISDIR(st.st_mode)) {
    std::string folder = src;
    if (!sub.empty()) {
      const std::string clean = fsx::Clean(sub);
      const auto leaves = [&] { return base::Failf("--path {} leaves the source", base::Quote(sub)); };
      // Looks at the text alone and catches "../x" before the disk is asked; a link that leads out
      // passes here and is caught by the resolved comparison below.
      if (clean.starts_with('/') || clean == ".." || clean.starts_with("../")) return leaves();
      const std::string base = TRY(resolve(src));
      auto target = resolve(fsx::Join({src, clean}));
      if (!target) return base::Fail(base::Wrapf(target.error(), "--path {}", base::Quote(sub)));
      // The added slash keeps "/work/settings" from counting as inside "/work/set". The root needs
      // its own case, as "/" plus a slash would match nothing.
      const bool inside = *target == base || base == "/" || target->starts_with(base + "/");
      if (!inside) return leaves();
      folder = *target;
    }
    struct stat own{};
    // A SKILL.md right here settles the choice without a search, even if deeper folders hold more.
    // Otherwise the search has to find exactly one.
    if (::lstat((folder + "/SKILL.md").c_str(), &own) != 0) {
      const std::vector<std::string> found = TRY(SkillFolders(folder));
      if (found.empty()) {
        return base::Failf("no SKILL.md in {}", sub.empty() ? std::string_view("the source") : sub);
      }
      if (found.size() > 1) {
        std::string list;
        for (const std::string& f : found) list += (list.empty() ? "" : "\n  ") + f;
        return base::Failf(
            "the source holds {} skills; pick one of these folders (--path on the command line):\n  {}",
            found.size(), list);
      }
      folder = fsx::Join({folder, found.front()});
    }
    return InstallDir(folder, replace);
  }

  const std::string name = fsx::Base(src);
  const auto notSkill = [&] { return base::Fail(invalid(name + " is not a SKILL.md, a .zip or a folder")); };
  // A device, FIFO or socket is never opened: reading one could block or never end.
  if (!S_ISREG(st.st_mode)) return notSkill();
  if (!sub.empty()) return base::Failf("--path needs a folder, not {}", name);
  // Turns down a large file before reading it; the size is checked again after the read because
  // the file may have grown.
  if (static_cast<uint64_t>(st.st_size) > MaxSkillBytes) return base::Fail(overLimit());
  const size_t dot = name.rfind('.');
  // Taken from the name as given, not from a link's target, and lowered so that "deck.ZIP" counts
  // as a zip.
  const std::string ext = dot == std::string::npos ? "" : base::AsciiToLower(name.substr(dot));
  if (ext != ".zip" && ext != ".md" && ext != ".markdown") return notSkill();
  // readRegular refuses a link as the last part of the path, so links are resolved beforehand.
  const std::string real = TRY(resolve(src));
  std::string bytes = TRY(readRegular(real, static_cast<size_t>(MaxSkillBytes + 1)));
  if (bytes.size() > MaxSkillBytes) return base::Fail(overLimit());
  if (ext == ".zip") return InstallZip(bytes, name, replace);
  // Whatever the file is called, it is installed as SKILL.md. Its own name serves as the fallback:
  // "brand.md" without a frontmatter name installs as "brand".
  return InstallFiles(Files{{"SKILL.md", std::move(bytes)}}, name, replace);
}

// Deletes an installed skill. The name is used as given, without the trimming and lowering that
// chooseName does.
base::Status Manager::Remove(std::string_view name) const {
  const std::string n(name);
  const auto notFound = [&] { return base::Fail(base::Errorw(ErrSkillNotFound, "{}: {}", ErrSkillNotFound, n)); };
  // InstallFiles refuses these names as well, so they are answered as not found before the lock is
  // taken or a path is built.
  if (!canonicalSkillName(n) || reserved(n)) return notFound();
  // Held until the return, so that an install cannot swap the folder between the check and the
  // removal.
  const InstallLock lock = TRY(lockInstalls(userDir_, installLockWait, clock()));
  const std::string dir = fsx::Join({userDir_, n});
  struct stat st{};
  // lstat does not follow a link, so a link in place of the folder is not found and stays. The
  // type must be tested before the second lstat overwrites st. A folder without SKILL.md does not
  // count as a skill.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      ::lstat((dir + "/SKILL.md").c_str(), &st) != 0) {
    return notFound();
  }
  if (auto r = fsx::RemoveTree(dir); !r) return base::Fail(base::Wrapf(r.error(), "remove {}", n));
  return base::Ok();
}

}  // namespace vantle::skills
