// Project identity: every document is known to the rest of the system by a short id derived
// from its absolute path, and the id table "ids.json" keeps that id when the project is
// renamed or moved. The manager's operations on projects (PathFor, Managed, Forget, Trash,
// Rename) are declared in manager.h and live in identity.cpp and rename.cpp.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "doc/seams.h"
#include "fsx/ops.h"
#include "json/value.h"

namespace vantle::doc {

inline const base::Error ErrUnknownDocument{"no open or recent document with this id"};
inline const base::Error ErrNameTaken{"a project with this name already exists in its folder"};
inline const base::Error ErrNotManaged{
    "only projects in Vantle's documents folder can be deleted; remove it from recents instead"};

// The two paths of a rename.
struct Renamed {
  std::string OldPath;
  std::string NewPath;
};

// The id table of a home folder: a compact JSON object from absolute path to id, holding only
// paths whose id is not simply their path id (renamed or migrated documents, clashes). A
// missing or broken file reads as empty; a failed write is ignored.
class IDTable final : public IdentityTable {
 public:
  // file is the table's path ("ids.json" in the home folder). ops must outlive the table.
  explicit IDTable(std::string file, const fsx::Ops& ops = fsx::SystemOps());

  // The table's entry for the path; else its path id, unless another path's entry claims that
  // id: then the path id of "<path>#2", "<path>#3", ... that nobody claims, recorded.
  std::string IDFor(std::string_view absPath) override;
  void Forget(std::string_view absPath) override;
  void Repoint(std::string_view oldPath, std::string_view newPath, std::string_view id) override;

  // The table as it is on disk now.
  std::map<std::string, std::string> Entries() const;

 private:
  std::map<std::string, std::string> read() const;
  void write(const std::map<std::string, std::string>& table) const;

  const std::string file_;
  const fsx::Ops& ops_;
  std::mutex mu_;  // serialises every read-modify-write of the file
};

// Moves the file or folder at item into folder without ever replacing what is there: under
// its own name when free, else "<stem> <stamp><ext>", else (two removals of one name within a
// second) "<stem> <stamp> 2<ext>", " 3", and so on. Returns the new path. Error: the rename's.
base::Result<std::string> moveWithoutReplacing(std::string_view item, std::string_view folder,
                                               std::string_view stamp);

// The local time as "2025-03-14 09.05.07".
std::string trashStamp(std::chrono::system_clock::time_point t);

// True when every document file directly in folder is named like path's file (other files and
// folders do not count); false when the folder cannot be read.
bool soleDocument(std::string_view folder, std::string_view path);

// A copy of a JSON tree in which every text value (not member name) that starts with from
// starts with to instead.
json::Value rebaseURLs(const json::Value& v, std::string_view from, std::string_view to);

}  // namespace vantle::doc
