/*
 * Runs MigrateFlat against real files in a temporary home and checks both the folder layout and
 * what the manager reports afterwards. Flat lays out a legacy project, with or without its asset
 * folder and comments file, and each test then looks at the moved list, the names left on disk and
 * the ids. A rename that fails on purpose exercises the rollback. The last test covers the backup
 * folder's name alone.
 */
#include "doc/migrate.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "doc/names.h"
#include "fsx/dirs.h"
#include "fsx/testdir.h"

namespace vantle::doc {
namespace {

using fsx::TestDir;
using testing::Exists;
using testing::Home;

// Two paths with the same inode number are names of one file, which tells a hard link from a copy
// with equal bytes. A failed stat is recorded as a test failure and yields 0.
ino_t Inode(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// A flat legacy project named name in the documents folder.
void Flat(const Home& home, const std::string& name, bool extras = true) {
  ASSERT_TRUE(fsx::MkdirAll(home.Docs(), 0755));
  TestDir::Write(home.Docs() + "/" + name + ".vantle", R"({"format":"vantle","children":[]})");
  if (!extras) return;
  const std::string base = home.Docs() + "/" + TrimExt(name);
  ASSERT_TRUE(fsx::MkdirAll(base + "-assets/icons", 0755));
  TestDir::Write(base + "-assets/icons/a.png", "png");
  TestDir::Write(home.Docs() + "/" + name + ".vantle.comments.json", "[]");
}

TEST(MigrateFlat, MovesEachLegacyDocumentIntoItsOwnProjectOnce) {
  Home home;
  auto m = NewManager(home.cfg);
  Flat(home, "Shop");
  // Has neither assets nor comments, so it shows that missing companions do not fail a migration.
  Flat(home, "SHOP2", false);
  TestDir::Write(home.Docs() + "/Keep.vnt", "{}");  // current layout already
  const std::string from = home.Docs() + "/Shop.vantle";
  const std::string id = IDForPath(from);
  ASSERT_TRUE(fsx::MkdirAll(home.Backup(), 0755));
  // The crash backup is named by the document's id, not by its file name, and still has the legacy
  // extension here.
  TestDir::Write(home.Backup() + "/" + id + ".vantle", "crash copy");
  const std::string backup = home.Backup() + "/migration-x/documents";

  Migration first = m->MigrateFlat(backup);
  ASSERT_TRUE(first.status) << first.status.error().Text();
  ASSERT_EQ(first.moved.size(), 2u);
  // Entries are handled in name order, and "SHOP2" sorts before "Shop" because upper-case letters
  // come first in byte order.
  EXPECT_EQ(first.moved[0].From, home.Docs() + "/SHOP2.vantle");
  EXPECT_EQ(first.moved[0].To, home.Docs() + "/SHOP2/SHOP2.vnt");
  EXPECT_EQ(first.moved[1].ID, id);
  EXPECT_EQ(first.moved[1].From, from);
  const std::string to = home.Docs() + "/Shop/Shop.vnt";
  EXPECT_EQ(first.moved[1].To, to);

  // Keep.vnt stays where it was, since its extension is not the legacy one.
  EXPECT_EQ(home.dir.Names("documents"), (std::vector<std::string>{"Keep.vnt", "SHOP2", "Shop"}));
  EXPECT_EQ(home.dir.Names("documents/Shop"),
            (std::vector<std::string>{"Shop-assets", "Shop.vnt", "Shop.vnt.comments.json"}));
  EXPECT_EQ(TestDir::Read(home.Docs() + "/Shop/Shop-assets/icons/a.png"), "png");
  // The id follows the document; so does its crash backup.
  EXPECT_EQ(m->IDFor(to), id);
  EXPECT_EQ(TestDir::Read(m->backupPathFor(id)), "crash copy");
  EXPECT_FALSE(Exists(home.Backup() + "/" + id + ".vantle"));
  // The backup holds the old layout, its files as hard links of the moved ones.
  EXPECT_EQ(home.dir.Names("backup/migration-x/documents"),
            (std::vector<std::string>{"SHOP2.vantle", "Shop-assets", "Shop.vantle",
                                      "Shop.vantle.comments.json"}));
  // Equal inodes prove that the backup was linked, not copied, and that the move was a rename that
  // kept the file itself.
  EXPECT_EQ(Inode(backup + "/Shop.vantle"), Inode(to));
  EXPECT_EQ(Inode(backup + "/Shop-assets/icons/a.png"),
            Inode(home.Docs() + "/Shop/Shop-assets/icons/a.png"));
  EXPECT_EQ(Inode(backup + "/Shop.vantle.comments.json"), Inode(to + ".comments.json"));

  // Opened afterwards, the document still has its old id.
  auto d = m->Open(to);
  ASSERT_TRUE(d) << d.error().Text();
  EXPECT_EQ((*d)->ID(), id);

  // The first run left no legacy document at the top level, so this one moves nothing and does not
  // even create its backup folder.
  Migration second = m->MigrateFlat(home.Backup() + "/migration-y/documents");
  EXPECT_TRUE(second.status);
  EXPECT_TRUE(second.moved.empty());
  EXPECT_FALSE(Exists(home.Backup() + "/migration-y"));
}

TEST(MigrateFlat, ATakenFolderNameGetsANumber) {
  Home home;
  auto m = NewManager(home.cfg);
  Flat(home, "Shop");
  ASSERT_TRUE(fsx::MkdirAll(home.Docs() + "/Shop", 0755));
  // With the folder Shop and the file Shop-2 both in the way, mkdir reports each as existing and
  // the third try, Shop-3, succeeds. The document inside is still called Shop.vnt.
  TestDir::Write(home.Docs() + "/Shop-2", "a file counts too");
  Migration r = m->MigrateFlat(home.Backup() + "/b");
  ASSERT_TRUE(r.status);
  ASSERT_EQ(r.moved.size(), 1u);
  EXPECT_EQ(r.moved[0].To, home.Docs() + "/Shop-3/Shop.vnt");
  EXPECT_TRUE(Exists(home.Docs() + "/Shop-3/Shop-assets/icons/a.png"));
}

TEST(MigrateFlat, AFailedMoveRestoresTheFlatLayoutAndOthersGoOn) {
  Home home;
  testing::FaultyOps ops;
  fsx::Ops failing = ops.Ops();
  const fsx::Ops real = fsx::SystemOps();
  failing.rename = [real](const char* from, const char* to) {
    // The comments file is the last of the three items, so the document and the asset folder have
    // already moved when this fails and both must be brought back. The renames that do so start
    // from other paths and go through to the real call.
    if (std::string_view(from).ends_with("Bad.vantle.comments.json")) {
      // The error text is built from errno, so it has to be set for the "permission denied"
      // expected below.
      errno = EACCES;
      return -1;
    }
    return real.rename(from, to);
  };
  auto m = NewManager(home.cfg, {.ops = &failing});
  Flat(home, "Bad");
  Flat(home, "Good");
  Migration r = m->MigrateFlat(home.Backup() + "/b");
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().Text(),
            fmt::format("Bad.vantle: move into Bad: rename {0}/Bad.vantle.comments.json "
                        "{0}/Bad/Bad.vnt.comments.json: permission denied",
                        home.Docs()));
  ASSERT_EQ(r.moved.size(), 1u);
  EXPECT_EQ(r.moved[0].To, home.Docs() + "/Good/Good.vnt");
  // No "Bad" folder is listed: once the items were back, it was empty and could be removed.
  EXPECT_EQ(home.dir.Names("documents"),
            (std::vector<std::string>{"Bad-assets", "Bad.vantle", "Bad.vantle.comments.json",
                                      "Good"}));
  EXPECT_TRUE(Exists(home.Docs() + "/Bad-assets/icons/a.png"));
  // The id was never repointed, so the old path still gives the id derived from it.
  EXPECT_EQ(m->IDFor(home.Docs() + "/Bad.vantle"), IDForPath(home.Docs() + "/Bad.vantle"));
}

TEST(MigrateFlat, NothingToDo) {
  Home home;
  auto m = NewManager(home.cfg);
  // Called before the test makes a documents folder, and again below once an empty one exists;
  // neither case is an error.
  Migration none = m->MigrateFlat(home.Backup() + "/b");
  EXPECT_TRUE(none.status);
  EXPECT_TRUE(none.moved.empty());
  ASSERT_TRUE(fsx::MkdirAll(home.Docs(), 0755));
  none = m->MigrateFlat(home.Backup() + "/b");
  EXPECT_TRUE(none.status);
  EXPECT_TRUE(none.moved.empty());
}

TEST(MigrateFlat, BackupFolderName) {
  std::tm local{};
  // tm counts years from 1900 and months from 0, so 125 and 2 stand for March 2025. Both mktime
  // here and the function under test use local time, so the expected text holds in whatever time
  // zone the test runs; tm_isdst of -1 leaves daylight saving for mktime to work out.
  local.tm_year = 125, local.tm_mon = 2, local.tm_mday = 14;
  local.tm_hour = 9, local.tm_min = 5, local.tm_sec = 7, local.tm_isdst = -1;
  EXPECT_EQ(migrationFolderName(std::chrono::system_clock::from_time_t(std::mktime(&local))),
            "migration-20250314-090507");
}

}  // namespace
}  // namespace vantle::doc
