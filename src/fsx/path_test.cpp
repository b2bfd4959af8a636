/*
 * Runs the path helpers over tables of input and expected text, mostly edge cases: empty input,
 * the root, repeated slashes and ".." beyond the start.
 */
#include "fsx/path.h"

#include <gtest/gtest.h>

namespace vantle::fsx {
namespace {

TEST(Path, Clean) {
  // Rows such as "..a/.b" guard against taking a name that merely begins with dots for a "." or
  // ".." element.
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"/", "/"},
      {"//", "/"},
      {"a//b", "a/b"},
      {"./", "."},
      {"/./a/./b/.", "/a/b"},
      {"a/../b", "b"},
      {"a/..", "."},
      {"../a", "../a"},
      {"../../a/..", "../.."},
      {"/../a", "/a"},
      {"/a/b/../../..", "/"},
      {"a/b/../../../c", "../c"},
      {"abc/def/../../..", ".."},
      {"..a/.b", "..a/.b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

TEST(Path, JoinDirBase) {
  EXPECT_EQ(Join({"/home/u/", ".vantle"}), "/home/u/.vantle");
  EXPECT_EQ(Join({"h", "", "config.json"}), "h/config.json");
  EXPECT_EQ(Join({"/tmp/h/./", "documents"}), "/tmp/h/documents");
  EXPECT_EQ(Join({"", ""}), "");
  EXPECT_EQ(Join({"", "a"}), "a");

  // "/a/b/" gives "/a/b", because the element after the last slash is empty and is the one
  // dropped. Base below ignores that slash and answers "b".
  const std::pair<const char*, const char*> dirs[] = {
      {"/a/b", "/a"}, {"b", "."}, {"/", "/"}, {"/a/b/", "/a/b"}, {"", "."}, {"a//b", "a"},
  };
  for (const auto& [in, want] : dirs) EXPECT_EQ(Dir(in), want) << in;

  const std::pair<const char*, const char*> bases[] = {
      {"/a/b", "b"}, {"/a/b/", "b"}, {"b", "b"}, {"/", "/"}, {"", "."}, {"//", "/"},
  };
  for (const auto& [in, want] : bases) EXPECT_EQ(Base(in), want) << in;
}

}  // namespace
}  // namespace vantle::fsx
