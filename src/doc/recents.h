// The recently opened documents and the project listing of the home screen. The recent files
// live in "recents.json" in the home folder: a compact JSON list of absolute paths, the most
// recent first, without duplicates, at most 20. It is small and rewritten whole in place; a
// broken file reads as empty and the next open replaces it; a failed write is not reported.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "doc/seams.h"
#include "fsx/ops.h"
#include "json/value.h"

namespace vantle::doc {

// One entry of the project listing.
struct RecentFile {
  std::string ID;
  std::string Path;
  std::string Name;  // the file name without folder and document extension
  base::SysTime ModifiedAt;
  bool Open = false;     // open in this daemon
  bool Managed = false;  // in the documents folder or in a project folder directly inside it

  // {"id", "path", "name", "modifiedAt", "open", "managed"}; the time in UTC.
  json::Value ToJSON() const;
};

// The recent files kept in a file.
class RecentsFile final : public RecentList {
 public:
  static constexpr size_t maxRecents = 20;

  // file is the list's path ("recents.json" in the home folder). ops must outlive the list.
  explicit RecentsFile(std::string file, const fsx::Ops& ops = fsx::SystemOps());

  // Puts path first, drops its older entry and keeps the first maxRecents.
  void Record(std::string_view absPath) override;
  // The list in the file; empty when the file is missing or is not a JSON list of texts.
  std::vector<std::string> Paths() const override;
  // Writes paths as the whole list.
  void Rewrite(std::vector<std::string> paths) override;

 private:
  const std::string file_;
  const fsx::Ops& ops_;
};

}  // namespace vantle::doc
