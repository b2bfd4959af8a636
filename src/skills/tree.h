// Folder walks and removals that never follow a symbolic link: every step opens relative to the
// folder before it with O_NOFOLLOW, so a link swapped in mid-walk is seen as a link, never
// entered. Skill sources and the user skills folder are walked and cleaned with these.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::skills {

// One entry met by walkTree.
struct TreeEntry {
  std::string rel;   // path below the walked folder, "/"-separated
  int dirfd = -1;    // the open folder holding it (valid during the visit only)
  std::string name;  // its name in that folder
  struct stat st{};  // lstat of the entry
};

struct TreeWalk {
  // Whether to enter the folder at rel (not asked for the top). Null: every folder.
  std::function<bool(const std::string& rel)> enter;
  // Called for every entry that is not a folder, in lexical order, depth first. An error stops
  // the walk and is returned.
  std::function<base::Status(const TreeEntry&)> visit;
  // Pass over folders that cannot be opened or listed instead of failing.
  bool skipUnreadable = false;
};

// Walks the folder root (itself opened even through a link). Errors: "open <path>: <cause>",
// "read <path>: <cause>", or the visitor's.
base::Status walkTree(std::string_view root, const TreeWalk& walk);

// The contents of the regular file e, at most max bytes; something else (a FIFO, a device, a
// link swapped in) fails with "read <path>: not a regular file" without blocking.
base::Result<std::string> readTreeFile(const TreeEntry& e, std::string_view path, size_t max);

}  // namespace vantle::skills
