// The one-time migration of flat projects: legacy ".vantle" documents that lay directly in the
// documents folder, each with its asset folder and comments file beside it, move into a
// project folder of their own as ".vnt" documents, keeping their ids. The old files are first
// reproduced (hard-linked) in a backup folder. Manager::MigrateFlat runs it (migrate.cpp).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantle::doc {

// One migrated document.
struct Moved {
  std::string ID;    // the same before and after
  std::string From;  // the legacy file in the documents folder
  std::string To;    // the document inside its new project folder
};

// What a migration did: the documents moved, and one error joining every document's failure
// ("<entry name>: <cause>", one per line in name order), or success.
struct Migration {
  std::vector<Moved> moved;
  base::Status status;
};

// Reproduces the file or folder src at dst: folders are made (0755, with parents), regular
// files hard-linked, or copied where a link cannot be made; other entries are skipped, and a
// missing src is no error.
base::Status linkTree(const std::string& src, const std::string& dst);

// Copies the regular file src to dst (created or truncated, 0666 less the umask).
base::Status copyFile(const std::string& src, const std::string& dst);

// The name of a fresh migration backup folder: "migration-" and the local time (20250314-090507).
std::string migrationFolderName(std::chrono::system_clock::time_point t);

}  // namespace vantle::doc
