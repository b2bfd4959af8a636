// Test helper: a user skills folder in a fresh temporary home.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fsx/dirs.h"
#include "fsx/testdir.h"

namespace vantle::skills::testing {

struct SkillsDir {
  fsx::TestDir home;
  std::string dir = home / "skills";

  // Writes <dir>/<rel>, making its folders.
  void write(const std::string& rel, std::string_view text) {
    const std::string path = dir + "/" + rel;
    EXPECT_TRUE(fsx::MkdirAll(path.substr(0, path.rfind('/')), 0755));
    fsx::TestDir::Write(path, text);
  }
  // A skill folder with a SKILL.md of the given frontmatter name and description.
  void skill(const std::string& folder, std::string_view name = "", std::string_view desc = "") {
    std::string text = "---\n";
    if (!name.empty()) text += "name: " + std::string(name) + "\n";
    if (!desc.empty()) text += "description: " + std::string(desc) + "\n";
    text += "---\n# " + folder + "\n";
    write(folder + "/SKILL.md", text);
  }
};

}  // namespace vantle::skills::testing
