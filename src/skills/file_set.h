// The steps of checking a file set that the install operations share (install.h holds the
// public surface).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/gofmt.h"
#include "base/strings.h"
#include "skills/install.h"
#include "skills/names.h"

namespace vantle::skills {

// Answered by addFile for a skipped path: the caller leaves the file out silently.
inline const base::Error errSkip{"skipped file"};

// ErrSkillInvalid + ": " + what.
base::Error invalid(std::string_view what);
// "invalid skill: over 20 MB".
base::Error overLimit();

// Checks one more file for set (a map keyed by cleaned path): its cleaned path, errSkip, or an
// error wrapping ErrSkillInvalid. total already holds this file's size (skipped files count
// too).
template <class Set>
base::Result<std::string> addFile(const Set& set, std::string_view path, uint64_t total) {
  std::string clean = cleanPath(path);
  if (clean.empty()) return base::Fail(invalid("unsafe path " + base::Quote(path)));
  if (skipped(clean)) return base::Fail(errSkip);
  for (const auto& kept : set) {
    if (base::EqualFold(kept.first, clean)) {
      return base::Fail(invalid("duplicate path " + base::Quote(path)));
    }
  }
  if (set.size() >= MaxSkillFiles) {
    return base::Fail(invalid("more than " + std::to_string(MaxSkillFiles) + " files"));
  }
  if (total > MaxSkillBytes) return base::Fail(overLimit());
  return clean;
}

// The files CheckFiles keeps, under their cleaned paths, pointing at the caller's bytes (so an
// install of 20 MiB does not copy them again).
using CheckedFiles = std::map<std::string, const std::string*>;
base::Result<CheckedFiles> checkFiles(const Files& files);

// The folder of the shallowest SKILL.md ("." at the top). Errors: "no SKILL.md found",
// "%d skills found (%s); install one folder at a time".
base::Result<std::string> skillRoot(const CheckedFiles& set);

}  // namespace vantle::skills
