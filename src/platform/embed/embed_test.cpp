/*
 * Compares the embedded test tree with the same files on disk, then checks lookups that must fail,
 * folder handling and reads from several threads at once. The tests share the one tree that
 * Files() returns.
 */
#include "platform/embed/embed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace vantle::embed::testdata {
const Tree& Files();
}

namespace vantle::embed {
namespace {

std::string diskFile(const std::string& rel) {
  std::ifstream in(std::filesystem::path(VANTLE_TESTDATA_DIR) / "tree" / rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Embed, EveryFileReadsBackAsOnDisk) {
  const Tree& t = testdata::Files();
  std::vector<std::string> want = {"a.txt", "empty.txt", "sub/big.css", "sub/noise.bin"};
  ASSERT_EQ(t.List(), want);
  for (const auto& p : want) {
    auto got = t.Read(p);
    ASSERT_TRUE(got.has_value()) << p;
    std::string disk = diskFile(p);
    EXPECT_EQ(*got, disk) << p;
    EXPECT_EQ(t.Size(p), disk.size()) << p;
  }
  EXPECT_GT(t.Read("sub/big.css")->size(), 60000u);
}

TEST(Embed, MissingPathsFoldersAndListing) {
  const Tree& t = testdata::Files();
  EXPECT_FALSE(t.Read("nope.txt").has_value());
  // Lookups match the stored path exactly, and stored paths have no leading slash.
  EXPECT_FALSE(t.Read("/a.txt").has_value());
  EXPECT_FALSE(t.Read("sub").has_value());
  EXPECT_FALSE(t.Exists("sub"));
  EXPECT_TRUE(t.IsDir("sub"));
  EXPECT_TRUE(t.IsDir("sub/"));
  // A folder name must match up to a slash, so a mere prefix of "sub" is no folder.
  EXPECT_FALSE(t.IsDir("su"));
  EXPECT_FALSE(t.IsDir("a.txt"));
  EXPECT_EQ(t.List("sub"), (std::vector<std::string>{"sub/big.css", "sub/noise.bin"}));
  EXPECT_TRUE(t.List("su").empty());
}

TEST(Embed, ConcurrentFirstReadsOfACompressedFileAgree) {
  const Tree& t = testdata::Files();
  std::string want = diskFile("sub/big.css");
  std::vector<std::jthread> threads;
  // Sized before the threads start, so each writes its own element without a lock or a
  // reallocation.
  std::vector<const char*> seen(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto v = t.Read("sub/big.css");
      seen[i] = (v && *v == want) ? v->data() : nullptr;
    });
  }
  // Destroying a jthread joins it, so every element of seen is written before the loop below reads
  // it.
  threads.clear();
  for (const char* p : seen) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, seen[0]);  // inflated once, shared
  }
}

}  // namespace
}  // namespace vantle::embed
