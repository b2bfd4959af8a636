/*
 * Runs the asset helpers against real temporary folders, checking both what they return and what
 * lies on disk afterwards. Tests that need a project build their own Shop, so files and links made
 * in one do not reach another. Disk faults are simulated by replacing one call in a copy of
 * fsx::SystemOps and passing that copy to writeAsset. Many failures are compared as whole error
 * texts, so rewording an error in assets.cpp breaks tests here.
 */
#include "doc/assets.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gofmt.h"
#include "doc/doc_testing.h"
#include "fsx/oserror.h"
#include "fsx/testdir.h"

namespace vantle::doc {
namespace {

using testing::Exists;

// A project folder Shop holding Shop.vnt, in a folder of its own.
struct Shop {
  fsx::TestDir dir;
  // The members build on one another in declaration order (dir, folder, then doc and assets), so
  // reordering them would read a string before it is constructed.
  std::string folder = dir / "Shop";
  std::string doc = folder + "/Shop.vnt";
  std::string assets = folder + "/Shop-assets";
  // Only the project folder is made. The document file stays unwritten, since the helpers need
  // just its path, and the missing asset folder lets tests see whether writeAsset created it.
  Shop() { std::filesystem::create_directories(folder); }
};

TEST(Assets, FolderAndURLFollowTheDocumentName) {
  EXPECT_EQ(assetDir("/p/Shop/Shop.vnt"), "/p/Shop/Shop-assets");
  // The extension must go in upper case too, or the folder would be called Old.VANTLE-assets.
  EXPECT_EQ(assetDir("/p/Old.VANTLE"), "/p/Old-assets");
  EXPECT_EQ(assetURL("/p/Shop/Shop.vnt", "hero.png"), "./Shop-assets/hero.png");
}

TEST(Assets, AssetPathStaysInsideTheAssetFolder) {
  Shop s;
  struct Case {
    std::string url;
    std::string want;  // the path, or the error
  };
  // None of these files exist, so resolve keeps the missing tail as spelled. The length 20 (14 for
  // the folder part, then "a", NUL and ".png") keeps the NUL inside the string. "Shop-assetsX"
  // shares the prefix but fails because below wants a "/" right after it.
  const std::vector<Case> cases = {
      {"./Shop-assets/a.png", s.assets + "/a.png"},
      {"Shop-assets/a.png", s.assets + "/a.png"},
      {"/Shop-assets/a.png", s.assets + "/a.png"},  // joined below the document's folder
      {"./Shop-assets", s.assets},
      {"./Shop-assets/sub/b.png", s.assets + "/sub/b.png"},
      {"./Shop-assets/../Shop.vnt", R"(invalid asset path "./Shop-assets/../Shop.vnt")"},
      {"./Shop-assets/a..png", R"(invalid asset path "./Shop-assets/a..png")"},
      {std::string("./Shop-assets/a\0.png", 20), R"(invalid asset path "./Shop-assets/a\x00.png")"},
      {"./Shop-assetsX/a.png", R"(asset path "./Shop-assetsX/a.png" is not inside the asset folder)"},
      {"./other/a.png", R"(asset path "./other/a.png" is not inside the asset folder)"},
      {"Shop.vnt", R"(asset path "Shop.vnt" is not inside the asset folder)"},
      {"", R"(asset path "" is not inside the asset folder)"},
  };
  for (const Case& c : cases) {
    auto got = assetPath(s.doc, c.url);
    EXPECT_EQ(got ? *got : got.error().Text(), c.want) << c.url;
  }
}

TEST(Assets, WriteAssetRefusesUnsafeNames) {
  Shop s;
  const std::vector<std::string> bad = {
      "", "a/b.png", "a\\b.png", std::string("a\0b.png", 7), "..", "a..png", "../a.png", ".hidden", "./a.png", "."};
  for (const std::string& name : bad) {
    auto got = writeAsset(s.doc, name, "data");
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(got.error().Text(), "invalid asset name " + base::Quote(name));
  }
  // Nothing was made, not even the folder.
  EXPECT_FALSE(Exists(s.assets));
  // Single dots inside a name, spaces and capitals are accepted; writeAsset does not apply the
  // stricter rule of validAssetExt.
  for (const std::string name : {"hero.png", "photo 1.JPG", "a.b.c"}) {
    auto got = writeAsset(s.doc, name, "data");
    ASSERT_TRUE(got) << name << ": " << got.error().Text();
  }
}

TEST(Assets, ExtensionsFromOutsideAreShortLowerCaseWords) {
  for (std::string_view ext : {"png", "jpeg", "webp", "svg", "mp4", "a", "abcdefghij"}) EXPECT_TRUE(validAssetExt(ext)) << ext;
  // "abcdefghijk" has 11 letters, one over the limit that "abcdefghij" just meets.
  for (std::string_view ext : {"", "PNG", "Png", "p/g", "png.", "a.b", "abcdefghijk", "../x", "jp g", "é"}) {
    EXPECT_FALSE(validAssetExt(ext)) << ext;
  }
  // The explicit length 4 takes in the NUL; without it the view would be plain "jpg" and pass.
  EXPECT_FALSE(validAssetExt(std::string_view("jpg\0", 4)));
}

TEST(Assets, WriteAssetCreatesANewFileAndNeverReplacesOne) {
  Shop s;
  auto got = writeAsset(s.doc, "hero.png", "first");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->URL, "./Shop-assets/hero.png");
  EXPECT_EQ(got->Path, s.assets + "/hero.png");
  EXPECT_EQ(fsx::TestDir::Read(got->Path), "first");
  EXPECT_EQ(fsx::TestDir::Mode(got->Path), 0644);
  EXPECT_EQ(fsx::TestDir::Mode(s.assets), 0755);

  // O_EXCL makes the open fail, and writeAsset returns before its unlink step, so the first file
  // survives.
  auto again = writeAsset(s.doc, "hero.png", "second");
  ASSERT_FALSE(again);
  EXPECT_EQ(fsx::Errno(again.error()), EEXIST);
  EXPECT_EQ(again.error().Text(), "write asset hero.png: open " + got->Path + ": file exists");
  EXPECT_EQ(fsx::TestDir::Read(got->Path), "first");
}

TEST(Assets, FailedWriteLeavesNoFile) {
  Shop s;
  fsx::Ops ops = fsx::SystemOps();
  // The open is still real, so an empty file exists by the time the write fails and writeAsset has
  // to unlink it.
  ops.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  auto got = writeAsset(s.doc, "big.png", "data", ops);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "write asset big.png: write " + s.assets + "/big.png: no space left on device");
  EXPECT_FALSE(Exists(s.assets + "/big.png"));

  // A file in place of the folder.
  Shop t;
  fsx::TestDir::Write(t.assets, "");
  auto blocked = writeAsset(t.doc, "a.png", "data");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().Text().starts_with("create asset dir: ")) << blocked.error().Text();
}

// The document that points at an asset is saved durably, so the asset and its folder entry
// reach the disk first; an asset that cannot be synced is not left behind.
TEST(Assets, WriteAssetSyncsTheFileAndItsFolder) {
  Shop s;
  fsx::Ops ops = fsx::SystemOps();
  std::vector<std::string> synced;
  // Notes which path each descriptor stands for, through Linux's /proc, then does the real sync.
  ops.fsync = [&](int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    // readlink adds no terminating NUL, so the length comes from n; a failure gives an empty
    // string.
    synced.emplace_back(target, n > 0 ? static_cast<size_t>(n) : 0);
    return ::fsync(fd);
  };
  auto got = writeAsset(s.doc, "hero.png", "data", ops);
  ASSERT_TRUE(got) << got.error().Text();
  // /proc reports paths with links resolved, so the expected ones are made canonical as well.
  const std::string real = std::filesystem::canonical(s.assets).string();
  EXPECT_EQ(synced, (std::vector<std::string>{real + "/hero.png", real}));

  // The file's own sync fails first and ends the call; a failed folder sync alone would be
  // ignored.
  ops.fsync = [](int) {
    errno = EIO;
    return -1;
  };
  auto failed = writeAsset(s.doc, "lost.png", "data", ops);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "write asset lost.png: sync " + s.assets + "/lost.png: input/output error");
  EXPECT_FALSE(Exists(s.assets + "/lost.png"));
}

// Containment is judged on where a path leads, not on how it is spelled.
TEST(Assets, SymlinksOutOfTheProjectAreRefused) {
  Shop s;
  const std::string outside = s.dir / "outside";
  std::filesystem::create_directories(outside);
  fsx::TestDir::Write(outside + "/secret.txt", "secret");
  // Here the asset folder itself is the link. realAssetDir resolves only the folder above it, so
  // the wanted path stays Shop/Shop-assets while the resolved one is outside.
  ASSERT_EQ(::symlink(outside.c_str(), s.assets.c_str()), 0);

  auto read = assetPath(s.doc, "./Shop-assets/secret.txt");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().Text(), R"(asset path "./Shop-assets/secret.txt" is not inside the asset folder)");
  EXPECT_FALSE(assetPath(s.doc, "./Shop-assets"));
  auto write = writeAsset(s.doc, "planted.png", "data");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().Text(), "create asset dir: " + base::Quote(s.assets) + " leads outside the document's folder");
  EXPECT_FALSE(Exists(outside + "/planted.png"));

  // A real folder holding a link that leads out.
  Shop t;
  std::filesystem::create_directories(t.assets);
  ASSERT_EQ(::symlink((outside + "/secret.txt").c_str(), (t.assets + "/link.png").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (t.assets + "/dir").c_str()), 0);
  EXPECT_FALSE(assetPath(t.doc, "./Shop-assets/link.png"));
  EXPECT_FALSE(assetPath(t.doc, "./Shop-assets/dir/secret.txt"));
  // resolve gets ENOENT for new.png, follows dir to the outside folder and appends the name there.
  EXPECT_FALSE(assetPath(t.doc, "./Shop-assets/dir/new.png"));  // not there yet, still outside
  // Writing over the link is refused too, and does not write through it.
  EXPECT_FALSE(writeAsset(t.doc, "link.png", "data"));
  EXPECT_EQ(fsx::TestDir::Read(outside + "/secret.txt"), "secret");

  // A link that stays inside the asset folder is fine.
  fsx::TestDir::Write(t.assets + "/real.png", "x");
  // A relative target is read from the link's own folder, so this leads to real.png beside it.
  ASSERT_EQ(::symlink("real.png", (t.assets + "/alias.png").c_str()), 0);
  auto inside = assetPath(t.doc, "./Shop-assets/alias.png");
  ASSERT_TRUE(inside) << inside.error().Text();
  // The path comes back as spelled in the URL, not as the link's target.
  EXPECT_EQ(*inside, t.assets + "/alias.png");
}

TEST(Assets, DocumentUsesItsCurrentPath) {
  testing::Home home;
  Manager m(home.cfg);
  auto d = m.Create("Shop");
  ASSERT_TRUE(d);
  auto got = (*d)->WriteAsset("a.png", "x");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Path, home.Docs() + "/Shop/Shop-assets/a.png");
  // The URL a write returns must lead back to the same file, because it is what the document
  // stores.
  auto back = (*d)->AssetPath(got->URL);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, got->Path);
}

}  // namespace
}  // namespace vantle::doc
