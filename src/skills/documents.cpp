// Reading one document of a skill, and listing a skill's documents.
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "base/gofmt.h"
#include "base/strings.h"
#include "fsx/confined.h"
#include "fsx/dirs.h"
#include "fsx/path.h"
#include "skills/embedded.h"
#include "skills/manager.h"
#include "skills/names.h"

namespace vantle::skills {
namespace {

std::string joinComma(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

// Collects the Markdown files below dir (rel is dir's path relative to the skill's folder),
// without following links; unreadable folders are passed over.
void walkDocs(const std::string& dir, const std::string& rel, std::vector<std::string>& out) {
  auto names = fsx::ReadDirNames(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    const std::string path = dir + "/" + name;
    const std::string relPath = rel.empty() ? name : rel + "/" + name;
    // With lstat a link to a folder is not entered. Whatever is not a folder is listed by its name
    // alone, so links and pipes ending in ".md" appear, while a folder "x.md" is only walked.
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      walkDocs(path, relPath, out);
    } else if (name.ends_with(".md")) {
      out.push_back(relPath);
    }
  }
}

}  // namespace

// Splits the name at its first inner slash into skill and document, then reads the document from
// the compiled-in tree or the user's folder. "/vantle/guide\slides" becomes the skill "vantle" and
// the document "guide/slides.md".
base::Result<std::string> Manager::Get(std::string_view name) const {
  std::string_view trimmed = name;
  while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  const auto [skillName, rest, hasDoc] = base::Cut(trimmed, "/");
  std::string document = hasDoc ? std::string(rest) : "SKILL.md";
  if (!document.ends_with(".md")) document += ".md";
  document = base::ReplaceAll(document, "\\", "/");
  // Runs after the backslashes are replaced, so "..\x" is refused like "../x", and before the
  // lookup, so a bad document is reported even for an unknown skill.
  if (cleanPath(document) != document || document.empty()) {
    return base::Failf("invalid skill document {}", base::Quote(name));
  }

  const std::optional<Skill> skill = find(skillName);
  if (!skill) {
    std::vector<std::string> names;
    for (const Skill& s : List()) names.push_back(s.name);
    return base::Failf("skill {} not found; available: {}", base::Quote(skillName),
                       joinComma(names));
  }

  std::optional<std::string> text;
  // A bundled skill's path is its folder, while a user skill's path is its SKILL.md; hence
  // fsx::Dir for the latter.
  if (skill->source == "bundled") {
    if (auto data = embeddedFiles().Read(skill->path + "/" + document)) text = std::string(*data);
  } else if (auto root = fsx::Root::Open(fsx::Dir(skill->path), {.no_follow = true})) {
    // Confined to the skill's folder: neither ".." nor a link can reach another file.
    if (auto data = root->ReadFile(document)) text = std::move(*data);
  }
  // A failed read for whatever cause ends here as "not found". The list comes from Docs, which
  // does not open the files, so it can include the very name refused.
  if (!text) {
    return base::Failf("skill document {} not found; available: {}", base::Quote(name),
                       joinComma(Docs(skill->name)));
  }
  return std::move(*text);
}

std::vector<std::string> Manager::Docs(std::string_view skillName) const {
  std::vector<std::string> out;
  const std::optional<Skill> skill = find(skillName);
  // An unknown skill gives an empty list, not an error.
  if (!skill) return out;
  if (skill->source == "bundled") {
    const std::string prefix = skill->path + "/";
    for (const std::string& path : embeddedFiles().List(skill->path)) {
      if (path.ends_with(".md")) out.push_back(path.substr(prefix.size()));
    }
  } else {
    walkDocs(fsx::Dir(skill->path), "", out);
  }
  // Byte order puts "SKILL.md" before names in small letters.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vantle::skills
