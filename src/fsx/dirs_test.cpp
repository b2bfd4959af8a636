/*
 * Checks MkdirAll and ReadDirNames against real temporary folders. Where a failure or a race is
 * needed, only the mkdir entry of a copied Ops is replaced, so the lookups around it still see the
 * real disk.
 */
#include "fsx/dirs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/testdir.h"

namespace vantle::fsx {
namespace {

bool IsDir(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(MkdirAll, MakesMissingParentsAndAcceptsExistingFolders) {
  TestDir dir;
  // A mask of 022 takes nothing from 0755, so the exact modes expected below don't depend on the
  // mask the test run started with.
  const mode_t old = ::umask(022);
  ASSERT_TRUE(MkdirAll(dir / "a/b/c/", 0755).has_value());
  ::umask(old);
  EXPECT_TRUE(IsDir(dir / "a/b/c"));
  EXPECT_EQ(TestDir::Mode(dir / "a"), 0755);
  EXPECT_EQ(TestDir::Mode(dir / "a/b/c"), 0755);
  EXPECT_TRUE(MkdirAll(dir / "a/b", 0700).has_value());
  EXPECT_EQ(TestDir::Mode(dir / "a/b"), 0755);  // an existing folder is left as it is
}

TEST(MkdirAll, Failures) {
  TestDir dir;
  TestDir::Write(dir / "file", "x");
  const auto onFile = MkdirAll(dir / "file", 0755);
  ASSERT_FALSE(onFile.has_value());
  EXPECT_EQ(onFile.error().Text(), "mkdir " + (dir / "file") + ": not a directory");
  // The recursion climbs from "deeper" to "sub" to "file", where stat first succeeds and finds no
  // folder; that innermost error comes back unchanged and so names "file".
  const auto below = MkdirAll(dir / "file/sub/deeper", 0755);
  ASSERT_FALSE(below.has_value());
  EXPECT_EQ(below.error().Text(), "mkdir " + (dir / "file") + ": not a directory");

  // The folder that could not be made is the one named.
  Ops ops = SystemOps();
  ops.mkdir = [](const char*, mode_t) {
    errno = EACCES;
    return -1;
  };
  // Both x and y are missing, but the parent is tried first, so the error names x and y is never
  // attempted.
  const auto refused = MkdirAll(dir / "x/y", 0755, ops);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Text(), "mkdir " + (dir / "x") + ": permission denied");
  EXPECT_FALSE(IsDir(dir / "x"));

  // Losing a race to another creator is success.
  ops.mkdir = [](const char* path, mode_t mode) {
    ::mkdir(path, mode);
    // The folder exists by now although the call reports failure, so success depends on the lstat
    // check after mkdir. This happens for "raced" and again for "raced/one".
    errno = EEXIST;
    return -1;
  };
  EXPECT_TRUE(MkdirAll(dir / "raced/one", 0755, ops).has_value());
  EXPECT_TRUE(IsDir(dir / "raced/one"));
}

}  // namespace
}  // namespace vantle::fsx

namespace vantle::fsx {
namespace {

TEST(ReadDirNames, SortedWithoutDotsAndMissingFolderFails) {
  TestDir dir;
  for (const char* name : {"b", "A", ".hidden", "a"}) {
    ASSERT_TRUE(Open(Join({dir.Path(), name}), O_CREAT | O_WRONLY, 0644).has_value());
  }
  auto names = ReadDirNames(dir.Path());
  ASSERT_TRUE(names.has_value());
  // Byte order puts "." (0x2E) before "A" (0x41) and capitals before "a" (0x61).
  EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "A", "a", "b"}));
  auto missing = ReadDirNames(Join({dir.Path(), "nope"}));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(IsNotExist(missing.error()));
  EXPECT_EQ(missing.error().Text(), "open " + Join({dir.Path(), "nope"}) + ": no such file or directory");
}

}  // namespace
}  // namespace vantle::fsx
