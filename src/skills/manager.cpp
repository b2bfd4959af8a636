#include "skills/manager.h"

#include <sys/stat.h>

#include <algorithm>

#include "fsx/dirs.h"
#include "fsx/path.h"

namespace vantle::skills {

std::vector<Skill> Manager::List() const {
  std::vector<Skill> out;
  auto names = fsx::ReadDirNames(userDir_);
  if (!names) return out;
  for (const std::string& name : *names) {
    if (name.empty() || name.front() == '.') continue;
    const std::string dir = fsx::Join({userDir_, name});
    struct stat st {};
    if (::stat(fsx::Join({dir, "SKILL.md"}).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back(Skill{name, "user", dir});
  }
  std::sort(out.begin(), out.end(), [](const Skill& a, const Skill& b) { return a.name < b.name; });
  return out;
}

}  // namespace vantle::skills
