#include "skills/manager.h"

#include <sys/stat.h>

#include <map>

#include "base/strings.h"
#include "fsx/dirs.h"
#include "fsx/path.h"
#include "skills/embedded.h"
#include "skills/names.h"

namespace vantle::skills {

json::Value Skill::ToJSON() const {
  return json::Value::Record({{"name", name}, {"source", source}, {"path", path}});
}

namespace {

// A user skill folder as List counts it: a real folder (not a link) with a regular SKILL.md, so
// a FIFO named SKILL.md is never opened.
bool userSkill(const std::string& dir) {
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::lstat((dir + "/SKILL.md").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<Skill> Manager::find(std::string_view name) const {
  const std::string n(name);
  if (canonicalSkillName(n)) {
    const std::string dir = fsx::Join({userDir_, n});
    if (userSkill(dir)) return Skill{n, "user", dir + "/SKILL.md"};
  }
  if (!n.empty() && n.find('/') == std::string::npos &&
      embeddedFiles().Exists("bundled/" + n + "/SKILL.md")) {
    return Skill{n, "bundled", "bundled/" + n};
  }
  return std::nullopt;
}

std::vector<Skill> Manager::List() const {
  std::map<std::string, Skill, std::less<>> byName;
  for (const std::string& path : embeddedFiles().List("bundled")) {
    const std::string_view rest = std::string_view(path).substr(std::string_view("bundled/").size());
    const auto [folder, file, found] = base::Cut(rest, "/");
    if (!found || file != "SKILL.md") continue;
    byName[std::string(folder)] =
        Skill{std::string(folder), "bundled", "bundled/" + std::string(folder)};
  }
  if (auto names = fsx::ReadDirNames(userDir_)) {
    for (const std::string& folder : *names) {
      if (!canonicalSkillName(folder)) continue;
      const std::string dir = fsx::Join({userDir_, folder});
      if (userSkill(dir)) byName[folder] = Skill{folder, "user", dir + "/SKILL.md"};
    }
  }
  std::vector<Skill> out;
  out.reserve(byName.size());
  for (auto& [name, skill] : byName) out.push_back(std::move(skill));
  return out;
}

}  // namespace vantle::skills
