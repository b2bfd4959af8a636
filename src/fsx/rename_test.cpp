#include "fsx/rename.h"

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "fsx/oserror.h"
#include "fsx/testdir.h"

namespace vantle::fsx {
namespace {

TEST(Rename, ReplacesTheTargetWholly) {
  TestDir dir;
  TestDir::Write(dir / "new", "new contents");
  TestDir::Write(dir / "target", "old contents that were longer");
  ::chmod((dir / "new").c_str(), 0600);
  ASSERT_TRUE(Rename(dir / "new", dir / "target").has_value());
  EXPECT_EQ(TestDir::Read(dir / "target"), "new contents");
  EXPECT_EQ(TestDir::Mode(dir / "target"), 0600);  // the moved file's mode, not the old one's
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"target"});

  // Folders move too.
  ASSERT_EQ(::mkdir((dir / "d1").c_str(), 0755), 0);
  ASSERT_TRUE(Rename(dir / "d1", dir / "d2").has_value());
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"d2", "target"}));
}

TEST(Rename, Failures) {
  TestDir dir;
  const auto missing = Rename(dir / "a", dir / "b");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(),
            "rename " + (dir / "a") + " " + (dir / "b") + ": no such file or directory");
  EXPECT_TRUE(IsNotExist(missing.error()));

  // An existing folder is never replaced, even an empty one by another folder.
  ASSERT_EQ(::mkdir((dir / "src").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "dst").c_str(), 0755), 0);
  TestDir::Write(dir / "file", "x");
  for (const char* from : {"src", "file"}) {
    const auto r = Rename(dir / from, dir / "dst");
    ASSERT_FALSE(r.has_value()) << from;
    EXPECT_EQ(r.error().Text(), "rename " + (dir / from) + " " + (dir / "dst") + ": file exists");
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"dst", "file", "src"}));
  // A missing source is reported before the folder in the way.
  EXPECT_TRUE(IsNotExist(Rename(dir / "gone", dir / "dst").error()));

  // The system's own error comes back unchanged.
  Ops ops = SystemOps();
  ops.rename = [](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  const auto cross = Rename(dir / "file", dir / "elsewhere", ops);
  ASSERT_FALSE(cross.has_value());
  EXPECT_EQ(cross.error().Text(),
            "rename " + (dir / "file") + " " + (dir / "elsewhere") + ": invalid cross-device link");
  EXPECT_EQ(Errno(cross.error()), EXDEV);
}

}  // namespace
}  // namespace vantle::fsx
