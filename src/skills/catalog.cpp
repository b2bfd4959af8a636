/*
 * Builds the skill catalog from two sources, the compiled-in tree and the user's skills folder,
 * and merges them into one list sorted by name. Listing reads only frontmatter into entries; the
 * full text is fetched later by Entry::Text, which goes back to the source. A non-empty builtin_
 * marks an entry as compiled in, otherwise dir says where to read.
 */
#include "skills/catalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "base/strings.h"
#include "fsx/confined.h"
#include "fsx/dirs.h"
#include "fsx/path.h"
#include "skills/embedded.h"
#include "skills/frontmatter.h"
#include "skills/manager.h"
#include "skills/names.h"

namespace vantle::skills {
namespace {

// 35 bytes long, as "…" takes three in UTF-8; it is added on top of MaxInvokedBytes, so a cut text
// has 102435 bytes.
constexpr std::string_view kCutLine = "\n[… cut: the rest is in SKILL.md]";

bool byName(const Entry& a, const Entry& b) { return a.name < b.name; }

// Uses lstat, so a link to a folder does not count as a folder.
bool isDir(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegular(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

json::Value Entry::ToJSON() const {
  json::Value v = json::Value::Record({{"id", id}, {"name", name}});
  if (!description.empty()) v.Set("description", description);
  v.Set("source", source);
  v.Set("dir", dir);
  return v;
}

base::Result<std::string> Entry::Text() const {
  std::string text;
  if (!builtin_.empty()) {
    auto data = embeddedFiles().Read(builtin_);
    if (!data) return base::Fail(base::Errorf("read skill {}: open {}: file does not exist", name, builtin_));
    // One byte beyond the limit is kept to tell a text of exactly 102400 bytes, returned whole,
    // from a longer one.
    text = std::string(data->substr(0, MaxInvokedBytes + 1));
  } else {
    auto root = fsx::Root::Open(dir, {.no_follow = true});
    if (!root) return base::Fail(base::Wrapf(root.error(), "read skill {}", name));
    auto read = root->ReadFile("SKILL.md", MaxInvokedBytes + 1);
    if (!read) return base::Fail(base::Wrapf(read.error(), "read skill {}", name));
    text = std::move(*read);
  }
  if (text.size() > MaxInvokedBytes) {
    text.resize(MaxInvokedBytes);
    text += kCutLine;
  }
  return text;
}

std::optional<Entry> Find(const std::vector<Entry>& list, std::string_view id) {
  for (const Entry& e : list) {
    if (e.id == id) return e;
  }
  return std::nullopt;
}

std::vector<Entry> builtinEntries() {
  const embed::Tree& files = embeddedFiles();
  std::vector<Entry> out;
  for (const std::string& path : files.List("builtin")) {
    // builtin/<folder>/SKILL.md, nothing deeper.
    const std::string_view rest = std::string_view(path).substr(std::string_view("builtin/").size());
    // Cut splits at the first "/", so "copy/x/SKILL.md" leaves the file part "x/SKILL.md" and is
    // skipped.
    const auto [folder, file, found] = base::Cut(rest, "/");
    if (!found || file != "SKILL.md") continue;
    auto text = files.Read(path);
    if (!text) continue;
    const Frontmatter fm = parseFrontmatter(*text);
    Entry e;
    e.id = "builtin:" + std::string(folder);
    e.name = canonicalSkillName(fm.name) ? fm.name : std::string(folder);
    e.description = fm.description;
    e.source = "builtin";
    e.builtin_ = path;
    out.push_back(std::move(e));
  }
  std::stable_sort(out.begin(), out.end(), byName);
  return out;
}

std::vector<Entry> Manager::installed() const {
  std::vector<Entry> out;
  auto names = fsx::ReadDirNames(userDir_);
  // An unreadable or absent skills folder counts as having no skills, so the catalog still shows
  // the built-ins.
  if (!names) return out;
  // Read once for the whole listing rather than once per folder.
  std::set<std::string, std::less<>> taken(std::begin(reservedNames), std::end(reservedNames));
  for (const Entry& b : builtinEntries()) taken.insert(b.name);
  for (const std::string& folder : *names) {
    // Only the folder name is held against the taken names; a skill whose frontmatter name equals
    // a built-in's stays in the list.
    if (!canonicalSkillName(folder) || taken.contains(folder)) continue;
    const std::string dir = fsx::Join({userDir_, folder});
    if (!isDir(dir)) continue;
    const std::string skillFile = dir + "/SKILL.md";
    // Checked before the frontmatter is read, because opening a named pipe could block.
    if (!isRegular(skillFile)) continue;
    const Frontmatter fm = frontmatter(skillFile);
    Entry e;
    e.id = "vantle:" + folder;
    // The rule is tested on the lower-case form but the name is kept as written, so "Deck-Tools"
    // survives.
    e.name = canonicalSkillName(base::ToLower(fm.name)) ? fm.name : folder;
    e.description = fm.description;
    e.source = "vantle";
    e.dir = dir;
    out.push_back(std::move(e));
  }
  std::stable_sort(out.begin(), out.end(), byName);
  return out;
}

std::vector<Entry> Manager::Catalog() const {
  std::vector<Entry> all = installed();
  for (Entry& b : builtinEntries()) all.push_back(std::move(b));
  // Installed entries were put in first and the sort is stable, so on equal names the installed
  // skill precedes the built-in.
  std::stable_sort(all.begin(), all.end(), byName);
  return all;
}

}  // namespace vantle::skills
