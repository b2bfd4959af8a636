// The skills manager: the guides agents read before they work and the skills a person invokes
// from the prompt composer. A skill is a folder of Markdown headed by a SKILL.md.
//
// Two trees are compiled into the program (the built-in composer skills and the guide skill
// "vantle"); user skills live in the user skills folder, one folder each. Nothing is read at
// construction and nothing is kept: every call reads the folder again, so skills installed or
// removed by another process (the `skills` command) show at once. Readers take no lock; the
// installer publishes a skill with one rename, so a reader sees it whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"
#include "skills/catalog.h"
#include "skills/install.h"

namespace vantle::skills {

// One skill an agent can read document by document.
struct Skill {
  std::string name;    // the folder name
  std::string source;  // "bundled" (the guide skill) or "user"
  std::string path;    // "bundled/<name>" inside the compiled-in tree, or the user's SKILL.md

  // {"name", "source", "path"}.
  json::Value ToJSON() const;
};

class Manager {
 public:
  // userDir: the user skills folder, <home>/skills.
  explicit Manager(std::string userDir, InstallOptions install = {})
      : userDir_(std::move(userDir)), install_(std::move(install)) {}

  const std::string& UserDir() const { return userDir_; }

  // The composer catalog: installed skills and built-ins, sorted by name (an installed skill
  // comes first when it shares its name with a built-in). Never fails.
  std::vector<Entry> Catalog() const;

  // The skills agents read, sorted by name: the guide skill and every user folder whose name
  // passes the name rule and that holds a SKILL.md regular file; a user skill replaces a
  // compiled-in one of the same name. Symbolic links are never followed. Never fails.
  std::vector<Skill> List() const;

  // One document of one skill: "<skill>" (its SKILL.md) or "<skill>/<document>", ".md" added
  // when missing. A user skill's document is read inside its folder opened as a confined root.
  // Errors: "invalid skill document %q", "skill %q not found; available: %s", "skill document %q
  // not found; available: %s".
  base::Result<std::string> Get(std::string_view name) const;

  // The Markdown documents of the skill of that name, relative to its folder with "/"
  // separators, sorted; empty for an unknown skill. Unreadable parts are passed over.
  std::vector<std::string> Docs(std::string_view skill) const;

  // Installing and removing user skills (install.cpp). Each returns the installed skill's
  // catalog entry {id "vantle:<name>", name, description, source "vantle", dir}. replace lets
  // an install overwrite an installed skill of the same name; fallback names a skill whose
  // frontmatter names nothing.

  // A folder, a ".zip" or a ".md"/".markdown" file on disk. sub (may be empty) picks a folder
  // inside a source folder and may not leave it, links included. A source folder without a
  // SKILL.md of its own installs the one skill folder inside it.
  base::Result<Entry> InstallPath(std::string_view source, std::string_view sub, bool replace) const;
  // An archive held in memory; only regular file entries are taken.
  base::Result<Entry> InstallZip(std::string_view bytes, std::string_view fallback, bool replace) const;
  // The regular files below folder (links and special files passed over, skipped folders not
  // entered), named after the folder when the frontmatter names nothing.
  base::Result<Entry> InstallDir(std::string_view folder, bool replace) const;
  // The core every form ends in: check, name, stage, lock, publish.
  base::Result<Entry> InstallFiles(const Files& files, std::string_view fallback, bool replace) const;
  // Deletes an installed user skill under the install lock. Errors: ErrSkillNotFound + ": " +
  // name (bad or reserved name, no SKILL.md), "remove <name>: <cause>", the lock's.
  base::Status Remove(std::string_view name) const;

 private:
  base::Status publishSkill(const std::string& staging, const std::string& final,
                            const std::string& name, bool replace) const;
  base::Clock& clock() const;
  // The installed user skills as catalog entries, sorted by name.
  std::vector<Entry> installed() const;
  // The skill that List would give under exactly this name, looked up without listing.
  std::optional<Skill> find(std::string_view name) const;

  std::string userDir_;
  InstallOptions install_;
};

inline Manager NewManager(std::string userDir) { return Manager(std::move(userDir)); }

}  // namespace vantle::skills
