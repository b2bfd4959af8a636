// Checking a skill's file set: safe, distinct paths within the count and size limits, and the
// folder that holds the skill.
#include "skills/file_set.h"

#include <algorithm>

#include "base/gofmt.h"
#include "base/strings.h"
#include "skills/install.h"
#include "skills/names.h"

namespace vantle::skills {

// Compares whole path parts at every depth, case and all: "docs/.git/config" is skipped,
// "docs/.gitignore" is not.
bool skipped(std::string_view path) {
  for (std::string_view part : base::Split(path, "/")) {
    if (part == ".git" || part == "__MACOSX" || part == ".DS_Store" || part == "node_modules") {
      return true;
    }
  }
  return false;
}

base::Error invalid(std::string_view what) {
  return base::Errorw(ErrSkillInvalid, "{}: {}", ErrSkillInvalid, what);
}

// The shift turns bytes into whole MiB: 20971520 >> 20 prints as 20.
base::Error overLimit() { return invalid(fmt::format("over {} MB", MaxSkillBytes >> 20)); }

// The result points into files, so files must outlive it and stay unchanged.
base::Result<CheckedFiles> checkFiles(const Files& files) {
  CheckedFiles out;
  uint64_t total = 0;
  for (const auto& [path, data] : files) {
    total += data.size();
    auto clean = addFile(out, path, total);
    if (!clean) {
      if (base::Is(clean.error(), errSkip)) continue;
      return base::Fail(clean.error());
    }
    out.emplace(std::move(*clean), &data);
  }
  return out;
}

// Copies the bytes that checkFiles only points at, so the result stands apart from files.
base::Result<Files> CheckFiles(const Files& files) {
  const CheckedFiles checked = TRY(checkFiles(files));
  Files out;
  for (const auto& [path, data] : checked) out.emplace(path, *data);
  return out;
}
base::Result<std::string> skillRoot(const CheckedFiles& set) {
  std::vector<std::string> roots;
  size_t best = SIZE_MAX;
  for (const auto& [path, data] : set) {
    if (path != "SKILL.md" && !path.ends_with("/SKILL.md")) continue;
    const size_t depth = static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
    // Deeper files are passed over, a shallower one restarts the list, an equal one joins it:
    // "a/SKILL.md" with "b/SKILL.md" gives two roots, "SKILL.md" with "a/SKILL.md" just ".".
    if (depth > best) continue;
    if (depth < best) {
      best = depth;
      roots.clear();
    }
    roots.push_back(depth == 0 ? "." : path.substr(0, path.size() - std::string_view("/SKILL.md").size()));
  }
  if (roots.empty()) return base::Fail(invalid("no SKILL.md found"));
  if (roots.size() > 1) {
    // The map's order is not the order of the folders: "a-b/SKILL.md" sorts before "a/SKILL.md"
    // ('-' is below '/'), yet "a" comes before "a-b".
    std::sort(roots.begin(), roots.end());
    std::string list;
    for (const std::string& r : roots) list += (list.empty() ? "" : ", ") + r;
    return base::Fail(invalid(
        fmt::format("{} skills found ({}); install one folder at a time", roots.size(), list)));
  }
  return roots.front();
}

}  // namespace vantle::skills
