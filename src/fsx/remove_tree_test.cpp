/*
 * Builds real trees with links that lead out of them and checks that RemoveTree deletes the links
 * and leaves their targets alone.
 */
#include "fsx/remove_tree.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fsx/testdir.h"

namespace vantle::fsx {
namespace {

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file before put
  // returns.
  std::ofstream(path) << text;
}

TEST(RemoveTree, MissingFolderIsNoErrorAndLinksAreNotFollowed) {
  TestDir dir;
  EXPECT_TRUE(RemoveTree(dir.Path() + "/none"));
  put(dir.Path() + "/target/keep.txt", "k");
  put(dir.Path() + "/tree/sub/deep/f.txt", "f");
  fs::create_symlink(dir.Path() + "/target/keep.txt", dir.Path() + "/tree/sub/file-link");
  // Following this link would delete keep.txt, which the last check would notice.
  fs::create_directory_symlink(dir.Path() + "/target", dir.Path() + "/tree/dir-link");
  auto removed = RemoveTree(dir.Path() + "/tree");
  ASSERT_TRUE(removed) << removed.error().Text();
  EXPECT_FALSE(fs::exists(dir.Path() + "/tree"));
  EXPECT_TRUE(fs::exists(dir.Path() + "/target/keep.txt"));
}

TEST(RemoveTree, ALinkGivenAsThePathIsRemovedNotItsTarget) {
  TestDir dir;
  put(dir.Path() + "/target/keep.txt", "k");
  fs::create_directory_symlink(dir.Path() + "/target", dir.Path() + "/link");
  ASSERT_TRUE(RemoveTree(dir.Path() + "/link"));
  // Looks at the link itself, whereas exists would answer for its target.
  EXPECT_FALSE(fs::is_symlink(dir.Path() + "/link"));
  EXPECT_TRUE(fs::exists(dir.Path() + "/target/keep.txt"));
}

}  // namespace
}  // namespace vantle::fsx
