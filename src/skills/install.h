// Installing user skills. Every form a skill arrives in (a folder, a Markdown file, a ZIP
// archive, files sent by the web client) becomes one in-memory file set, is checked and named,
// written into a private staging folder, and published into the user skills folder by one
// rename under the install lock (install_lock.h), so a reader never meets a half-written skill.
// The operations themselves are members of Manager (manager.h); this header holds the limits,
// the errors callers test and the checks the HTTP API runs on uploaded files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace vantle::skills {

// A file set: relative "/"-separated path → the file's bytes, in ascending byte order.
using Files = std::map<std::string, std::string>;

inline constexpr size_t MaxSkillFiles = 500;
inline constexpr uint64_t MaxSkillBytes = uint64_t{20} << 20;  // all files together
inline constexpr size_t MaxSkillFileBytes = 262144;            // the skill's SKILL.md

// The name is taken and replace is off (the HTTP API answers 409).
inline const base::Error ErrSkillExists{"a skill with this name already exists"};
// Wrapped by every validation failure: "invalid skill: <what>".
inline const base::Error ErrSkillInvalid{"invalid skill"};
// Remove of a name that is no installed user skill.
inline const base::Error ErrSkillNotFound{"skill not found"};

// True when a component of path is ".git", "__MACOSX", ".DS_Store" or "node_modules" (exact
// case): such files are left out of a skill without a word.
bool skipped(std::string_view path);

// Vets a file set: paths in ascending byte order, each cleaned (cleanPath) and checked against
// the files kept so far. Skipped paths are left out but their sizes still count. Errors (all
// wrapping ErrSkillInvalid): "unsafe path %q", "duplicate path %q" (equal ignoring letter case),
// "more than 500 files", "over 20 MB".
base::Result<Files> CheckFiles(const Files& files);

// How far SkillFolders looks for the skills of a source folder (a cloned repository, a folder
// of skills): skills sit a few folders down (skills/brand, plugins/p/skills/brand), so six
// levels below the source reach every layout in use, and 50,000 files and folders are a
// hundred times a large collection of skills. The bounds keep a source such as "/" from
// walking the whole disk.
inline constexpr int maxSkillSearchDepth = 6;
inline constexpr size_t maxSkillSearchEntries = 50000;

// The folders below folder, relative ("." for the top), that hold a file named exactly
// "SKILL.md", sorted. Skipped folders are not entered, unreadable parts passed over, links
// never followed; folders more than maxSkillSearchDepth levels below folder are not entered.
// Error: "the source is too large to search for skills (more than 50000 files and folders);
// pick the skill's folder (--path on the command line)" when the search meets more entries
// than maxSkillSearchEntries.
base::Result<std::vector<std::string>> SkillFolders(std::string_view folder);

// The rename that publishes a skill; tests replace it to reach the failures of a replacement.
using RenameFunc = std::function<base::Status(std::string_view from, std::string_view to)>;

struct InstallOptions {
  base::Clock* clock = nullptr;  // waits for the install lock; the real clock when null
  RenameFunc rename = nullptr;   // fsx::Rename when null
};

}  // namespace vantle::skills
