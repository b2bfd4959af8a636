/*
 * Pins the wording of error numbers and checks that the number, the paths and the cause can still
 * be found after wrapping. The texts are those of the GNU C library, so its wording is part of
 * what is tested.
 */
#include "fsx/oserror.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace vantle::fsx {
namespace {

TEST(ErrnoText, LowerCasesTheLibraryTextButNotAcronyms) {
  struct Case {
    int code;
    const char* text;
  };
  // The last two rows take the fallback: 9999 has no description, and 0 is not looked up at all.
  const Case cases[] = {
      {ENOENT, "no such file or directory"},
      {EACCES, "permission denied"},
      {EEXIST, "file exists"},
      {EISDIR, "is a directory"},
      {ENOTDIR, "not a directory"},
      {EXDEV, "invalid cross-device link"},
      {ENOSPC, "no space left on device"},
      {EIO, "input/output error"},
      {9999, "errno 9999"},
      {0, "errno 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrnoText(c.code), c.text) << c.code;
  // An acronym at the start keeps its capitals.
  EXPECT_EQ(ErrnoText(EDOTDOT), "RFS specific error");
}

TEST(OsError, TextsAndErrnoThroughWraps) {
  const base::Error open = PathError("open", "/x/y", EACCES);
  EXPECT_EQ(open.Text(), "open /x/y: permission denied");
  const base::Error rename = LinkError("rename", "a", "b", ENOENT);
  EXPECT_EQ(rename.Text(), "rename a b: no such file or directory");

  // Two wraps, so a lookup that went only one level down would miss the number.
  const base::Error wrapped = base::Wrap("replace config.json", base::Wrap("step", rename));
  EXPECT_EQ(Errno(wrapped), ENOENT);
  EXPECT_TRUE(IsNotExist(wrapped));
  EXPECT_FALSE(IsNotExist(open));
  // ENOTDIR means that part of the path is no folder, which does not count as a missing file.
  EXPECT_FALSE(IsNotExist(PathError("mkdir", "/f", ENOTDIR)));
  EXPECT_EQ(Errno(base::Error("plain")), 0);

  const SysError* d = base::As<SysError>(wrapped);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->op, "rename");
  EXPECT_EQ(d->path, "a");
  EXPECT_EQ(d->path2, "b");

  // Built from a cause and not from a number, so identity must survive through the wrapped error.
  const base::Error closed = PathError("write", "/t", ErrClosed);
  EXPECT_EQ(closed.Text(), "write /t: file already closed");
  EXPECT_TRUE(base::Is(closed, ErrClosed));
}

}  // namespace
}  // namespace vantle::fsx
