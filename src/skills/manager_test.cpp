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

  const auto list = Manager(dir).List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "alpha");
  EXPECT_EQ(list[0].source, "user");
  EXPECT_EQ(list[0].path, dir + "/alpha");
  EXPECT_EQ(list[1].name, "zeta");

  EXPECT_TRUE(Manager(home / "missing").List().empty());
}

}  // namespace
}  // namespace vantle::skills
