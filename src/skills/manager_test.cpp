#include "skills/manager.h"

#include <gtest/gtest.h>

#include "fsx/dirs.h"
#include "fsx/testdir.h"

namespace vantle::skills {
namespace {

TEST(SkillsManagerTest, ListsUserFoldersWithASkillFile) {
  fsx::TestDir home;
  const std::string dir = home / "skills";
  for (const char* sub : {"zeta", "alpha", "no-skill-file", ".hidden"}) {
    ASSERT_TRUE(fsx::MkdirAll(dir + "/" + sub, 0755));
  }
  fsx::TestDir::Write(dir + "/zeta/SKILL.md", "# zeta");
  fsx::TestDir::Write(dir + "/alpha/SKILL.md", "# alpha");
  fsx::TestDir::Write(dir + "/.hidden/SKILL.md", "# hidden");
  fsx::TestDir::Write(dir + "/stray.md", "not a folder");

  // Beside the compiled-in guide; a user skill's path is its SKILL.md.
  const auto list = Manager(dir).List();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "alpha");
  EXPECT_EQ(list[0].source, "user");
  EXPECT_EQ(list[0].path, dir + "/alpha/SKILL.md");
  EXPECT_EQ(list[1].name, "vantle");
  EXPECT_EQ(list[1].source, "bundled");
  EXPECT_EQ(list[2].name, "zeta");

  const auto none = Manager(home / "missing").List();
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].name, "vantle");
}

}  // namespace
}  // namespace vantle::skills
