// The skills manager: the guides agents read before they work (a folder with a SKILL.md each).
//
// Least form: only the listing of installed user skills exists. The bundled skills, the
// catalog, reading and installing come with the skills subsystem.
#pragma once

#include <string>
#include <vector>

namespace vantle::skills {

struct Skill {
  std::string name;
  std::string source;  // "bundled" or "user"
  std::string path;    // the skill's folder
};

class Manager {
 public:
  // userDir: the user skills folder, <home>/skills.
  explicit Manager(std::string userDir) : userDir_(std::move(userDir)) {}

  const std::string& UserDir() const { return userDir_; }

  // The installed skills, sorted by name: every folder of the user skills folder holding a
  // SKILL.md, with source "user". No skills are bundled yet. A missing or unreadable folder
  // gives an empty list.
  std::vector<Skill> List() const;

 private:
  std::string userDir_;
};

}  // namespace vantle::skills
