/*
 * Checks the id table, the naming of trashed items, and the manager's Trash and Forget, using
 * files in a temporary folder. The manager tests share the Projects fixture, whose fake clock
 * keeps the trash stamp the same from one removal to the next, so name clashes can be provoked at
 * will. Expected ids come from IDForPath rather than fixed text.
 */
#include "doc/identity.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "doc/doc_testing.h"
#include "doc/locks.h"
#include "doc/manager.h"
#include "doc/names.h"
#include "fsx/dirs.h"
#include "fsx/testdir.h"

namespace vantle::doc {
namespace {

using fsx::TestDir;
using testing::Exists;
using testing::Home;

TEST(IDTable, PathIDsUnlessClaimedThenNumberedAndRecorded) {
  TestDir dir;
  IDTable ids(dir / "ids.json");
  // An unclaimed path id is the id, and nothing is written.
  EXPECT_EQ(ids.IDFor("/d/Shop.vnt"), IDForPath("/d/Shop.vnt"));
  EXPECT_FALSE(Exists(dir / "ids.json"));

  // A renamed document keeps its id under its new path and claims it.
  ids.Repoint("/d/Shop.vnt", "/d/Store.vnt", IDForPath("/d/Shop.vnt"));
  EXPECT_EQ(ids.IDFor("/d/Store.vnt"), IDForPath("/d/Shop.vnt"));
  // Store now holds Shop's path id, so Shop gets the next one. This call also records it, which
  // the following Repoint relies on.
  EXPECT_EQ(ids.IDFor("/d/Shop.vnt"), IDForPath("/d/Shop.vnt#2"));
  // "#2" is now claimed as well.
  ids.Repoint("/d/Shop.vnt", "/d/Elsewhere.vnt", IDForPath("/d/Shop.vnt#2"));
  // The Repoint erased Shop's own entry and gave "#2" to Elsewhere. Both the plain id and "#2" are
  // therefore taken, and the search ends at "#3".
  EXPECT_EQ(ids.IDFor("/d/Shop.vnt"), IDForPath("/d/Shop.vnt#3"));
  // Compared as exact text, which also fixes the order of the members: sorted by path.
  EXPECT_EQ(TestDir::Read(dir / "ids.json"),
            fmt::format(R"({{"/d/Elsewhere.vnt":"{}","/d/Shop.vnt":"{}","/d/Store.vnt":"{}"}})",
                        IDForPath("/d/Shop.vnt#2"), IDForPath("/d/Shop.vnt#3"),
                        IDForPath("/d/Shop.vnt")));

  ids.Forget("/d/Shop.vnt");
  EXPECT_EQ(ids.Entries().count("/d/Shop.vnt"), 0u);
  EXPECT_EQ(ids.Entries().size(), 2u);

  // A broken file reads as empty.
  TestDir::Write(dir / "ids.json", "{broken");
  // Before the damage this path had Shop's id; with the table lost it falls back to its own.
  EXPECT_EQ(ids.IDFor("/d/Store.vnt"), IDForPath("/d/Store.vnt"));
}

TEST(Trash, NeverReplacesWhatIsAlreadyThere) {
  TestDir dir;
  ASSERT_TRUE(fsx::MkdirAll(dir / "trash", 0700));
  // The three rounds walk through the three forms of name: plain, stamped, and stamped with " 2".
  for (int i = 1; i <= 3; ++i) {
    TestDir::Write(dir / "Shop.vnt", fmt::format("copy {}", i));
    auto moved = moveWithoutReplacing(dir / "Shop.vnt", dir / "trash", "2025-03-14 09.05.07");
    ASSERT_TRUE(moved) << moved.error().Text();
  }
  // A folder "Shop" does not clash with the file "Shop.vnt", so it keeps its plain name.
  ASSERT_TRUE(fsx::MkdirAll(dir / "Shop", 0755));
  ASSERT_TRUE(moveWithoutReplacing(dir / "Shop", dir / "trash", "2025-03-14 09.05.07"));
  EXPECT_EQ(dir.Names("trash"),
            (std::vector<std::string>{"Shop", "Shop 2025-03-14 09.05.07 2.vnt",
                                      "Shop 2025-03-14 09.05.07.vnt", "Shop.vnt"}));
  EXPECT_EQ(TestDir::Read(dir / "trash/Shop.vnt"), "copy 1");
  EXPECT_EQ(TestDir::Read(dir / "trash/Shop 2025-03-14 09.05.07.vnt"), "copy 2");
  EXPECT_EQ(TestDir::Read(dir / "trash/Shop 2025-03-14 09.05.07 2.vnt"), "copy 3");
}

TEST(Trash, Stamp) {
  // 2025-03-14 09:05:07 local time.
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 mean March 2025. With tm_isdst at -1,
  // mktime works out daylight saving itself, and the test holds in any time zone.
  local.tm_year = 125, local.tm_mon = 2, local.tm_mday = 14;
  local.tm_hour = 9, local.tm_min = 5, local.tm_sec = 7, local.tm_isdst = -1;
  const auto t = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(trashStamp(t), "2025-03-14 09.05.07");
}

// A manager over a temporary home with the real id and lock tables and recents in memory.
struct Projects {
  Home home;
  base::FakeClock clock;
  // Borrowed: the manager owns the object, so this is valid only as long as m.
  MemoryRecents* recents = nullptr;
  // Declared last so that it is destroyed first, while the clock it points to still exists.
  std::unique_ptr<Manager> m;
  Projects() {
    auto r = std::make_unique<MemoryRecents>();
    // The pointer must be taken before r is moved into the manager's options.
    recents = r.get();
    m = NewManager(home.cfg, {.recents = std::move(r), .clock = &clock});
  }
  std::string Trash() const { return home.dir / "trash"; }
};

TEST(Trash, MovesASoleProjectWholeAndAFlatDocumentItemByItem) {
  Projects p;
  auto shop = p.m->Create("Shop");
  ASSERT_TRUE(shop);
  const std::string path = (*shop)->Path();
  const std::string id = (*shop)->ID();
  TestDir::Write(p.home.Docs() + "/Shop/Shop.vnt.comments.json", "[]");
  ASSERT_TRUE(fsx::MkdirAll(p.home.Backup(), 0755));
  TestDir::Write(p.m->backupPathFor(id), "{}");
  p.m->Forget(id);
  ASSERT_TRUE(p.m->Trash(path));
  // One entry only: the comments file does not count as a document, so Shop.vnt is the sole one
  // and its folder moves whole.
  EXPECT_EQ(p.home.dir.Names("trash"), std::vector<std::string>{"Shop"});
  EXPECT_TRUE(Exists(p.Trash() + "/Shop/Shop.vnt.comments.json"));
  EXPECT_EQ(TestDir::Mode(p.Trash()), 0700);
  EXPECT_FALSE(Exists(p.m->backupPathFor(id)));

  // A second Shop in the same second, and a flat document with a name already in the trash.
  auto again = p.m->Create("Shop");
  ASSERT_TRUE(again);
  p.m->Forget((*again)->ID());
  ASSERT_TRUE(p.m->Trash((*again)->Path()));
  const std::string flat = p.home.Docs() + "/Shop.vnt";
  TestDir::Write(flat, "{}");
  ASSERT_TRUE(fsx::MkdirAll(p.home.Docs() + "/Shop-assets", 0755));
  TestDir::Write(p.home.Docs() + "/Shop-assets/a.png", "png");
  TestDir::Write(flat + ".comments.json", "[]");
  ASSERT_TRUE(p.m->Trash(flat));
  const std::string stamp = trashStamp(p.clock.Now());
  // The second project folder clashes with the first and is stamped. The flat document's three
  // items have names still free in the trash, so they keep them.
  EXPECT_EQ(p.home.dir.Names("trash"),
            (std::vector<std::string>{"Shop", "Shop " + stamp, "Shop-assets", "Shop.vnt",
                                      "Shop.vnt.comments.json"}));
  EXPECT_TRUE(Exists(p.Trash() + "/Shop-assets/a.png"));

  // Once more: the stamped names are taken too, and still nothing is replaced.
  TestDir::Write(flat, "{}");
  // The assets folder is not made again, so this round also covers a missing item being skipped.
  TestDir::Write(flat + ".comments.json", "[]");
  ASSERT_TRUE(p.m->Trash(flat));
  EXPECT_TRUE(Exists(p.Trash() + "/Shop " + stamp + ".vnt"));
  // The stamp goes before the last extension only, so it lands between ".comments" and ".json".
  EXPECT_TRUE(Exists(p.Trash() + "/Shop.vnt.comments " + stamp + ".json"));
  EXPECT_TRUE(p.home.dir.Names("documents").empty());
}

TEST(Trash, RefusesDocumentsOutsideTheDocumentsFolder) {
  Projects p;
  const std::string outside = p.home.dir / "elsewhere.vnt";
  // Two folders below the documents folder, one level deeper than a project may lie.
  const std::string deep = p.home.Docs() + "/a/b/deep.vnt";
  ASSERT_TRUE(fsx::MkdirAll(p.home.Docs() + "/a/b", 0755));
  TestDir::Write(outside, "{}");
  TestDir::Write(deep, "{}");
  for (const std::string& path : {outside, deep}) {
    auto st = p.m->Trash(path);
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), ErrNotManaged));
    EXPECT_TRUE(Exists(path));
  }
  // The refusal comes before the trash folder is created, so not even an empty one is left behind.
  EXPECT_FALSE(Exists(p.Trash()));
  // These answers depend on the path's text alone; neither flat.vnt nor P exists on disk.
  EXPECT_TRUE(p.m->Managed(p.home.Docs() + "/flat.vnt"));
  EXPECT_EQ(p.m->ProjectDir(p.home.Docs() + "/P/P.vnt"), p.home.Docs() + "/P");
  EXPECT_EQ(p.m->ProjectDir(p.home.Docs() + "/flat.vnt"), "");
}

TEST(Forget, ClosesUnlocksAndPrunesRecentsButKeepsFilesAndIds) {
  Projects p;
  auto shop = p.m->Create("Shop");
  auto other = p.m->Create("Other");
  ASSERT_TRUE(shop && other);
  const std::string id = (*shop)->ID();
  const std::string lockFile = p.home.dir / ("run/locks/" + id + ".lock");
  ASSERT_TRUE(Exists(lockFile));
  EXPECT_EQ(p.m->PathFor(id), (*shop)->Path());

  p.m->Forget(id);
  EXPECT_EQ(p.m->Get(id), nullptr);
  EXPECT_FALSE(Exists(lockFile));
  // Only the forgotten document's path is taken out; the other one stays in the list.
  EXPECT_EQ(p.recents->Paths(), std::vector<std::string>{(*other)->Path()});
  EXPECT_TRUE(Exists((*shop)->Path()));
  EXPECT_FALSE((*shop)->Save()) << "a forgotten document is closed";
  // Still found through the documents folder.
  EXPECT_EQ(p.m->PathFor(id), (*shop)->Path());
  // An id that matches nothing passes through all three searches and ends as the empty string.
  EXPECT_EQ(p.m->PathFor("000000000000"), "");
}

}  // namespace
}  // namespace vantle::doc
