#include "agent/backends/cli/find_binary.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/scoped_env.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

void writeProgram(const std::string& path) {
  fsx::TestDir::Write(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

TEST(FindBinaryTest, OverridePathAndToolFolders) {
  fsx::TestDir dir;
  fsx::TestDir home;
  writeProgram(dir / "vantle-test-agent");
  std::filesystem::create_directories(home / ".bun/bin");
  writeProgram(home / ".bun/bin/vantle-bun-agent");
  std::filesystem::create_directories(home / ".cargo/bin/vantle-folder-agent");
  base::ScopedEnv path("PATH", dir.Path());
  base::ScopedEnv homeVar("HOME", home.Path());

  // An override is taken as it is when anything exists there, a folder too.
  EXPECT_EQ(FindBinary("vantle-test-agent", dir.Path()).value(), dir.Path());
  // A missing override fails even though the program is on the search path.
  auto gone = FindBinary("vantle-test-agent", dir / "gone");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Text(), "vantle-test-agent not found at " + (dir / "gone") +
                                     ": stat " + (dir / "gone") + ": no such file or directory");

  EXPECT_EQ(FindBinary("vantle-test-agent", "").value(), dir / "vantle-test-agent");
  EXPECT_EQ(FindBinary("vantle-bun-agent", "").value(), home / ".bun/bin/vantle-bun-agent");

  // A folder of that name in a tool folder is not a program.
  auto folder = FindBinary("vantle-folder-agent", "");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Text(), "vantle-folder-agent is not installed or not on PATH");

  // Without a usable home only the system folders are tried.
  base::ScopedEnv relativeHome("HOME", "relative/home");
  EXPECT_FALSE(FindBinary("vantle-bun-agent", ""));
}

}  // namespace
}  // namespace vantle::agent
