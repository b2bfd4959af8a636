/*
 * Checks the recents file directly through its own class and then through a manager that opens,
 * creates and closes documents. The direct test pins down order, cap and file bytes. The manager
 * tests cover recovery from unreadable content, when an open counts as recent, and how the
 * listings are ordered and filled. Each case works in its own Home folder, so no list carries
 * over.
 */
#include "doc/recents.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "doc/names.h"

namespace vantle::doc {
namespace {

using testing::Home;
using testing::Text;

// Both ends are included: from 1 to 21 gives 21 paths, one more than the cap.
std::vector<std::string> Numbered(const std::string& dir, int from, int to) {
  std::vector<std::string> paths;
  for (int i = from; i <= to; ++i) paths.push_back(dir + "/d" + std::to_string(i) + ".vnt");
  return paths;
}

TEST(Recents, CappedAtTwentyAndMovedToTheFront) {
  Home home;
  const std::string file = home.dir / "recents.json";
  RecentsFile recents(file);
  EXPECT_TRUE(recents.Paths().empty());  // no file yet
  for (const std::string& p : Numbered("/p", 1, 21)) recents.Record(p);

  // Of 21 recorded paths the oldest, d1, falls off the end. What remains is d2 to d21, reversed
  // because the newest comes first.
  std::vector<std::string> want = Numbered("/p", 2, 21);
  std::ranges::reverse(want);
  EXPECT_EQ(recents.Paths(), want);
  // Compact, in place, readable by everyone.
  std::string text = "[";
  // The size test tells the first entry from the rest: while text is just "[" no comma is added.
  for (const std::string& p : want) text += (text.size() > 1 ? ",\"" : "\"") + p + "\"";
  EXPECT_EQ(fsx::TestDir::Read(file), text + "]");
  EXPECT_EQ(fsx::TestDir::Mode(file), 0644);

  // An entry opened again moves to the front without a duplicate.
  recents.Record("/p/d5.vnt");
  // Before this d5 stood between d6 and d4. It now leads, d21 slips to index 1, and d2 stays last
  // at index 19 because a move does not push anything out.
  const std::vector<std::string> now = recents.Paths();
  ASSERT_EQ(now.size(), 20u);
  EXPECT_EQ(now[0], "/p/d5.vnt");
  EXPECT_EQ(std::ranges::count(now, "/p/d5.vnt"), 1);
  EXPECT_EQ(now[1], "/p/d21.vnt");
  EXPECT_EQ(now[19], "/p/d2.vnt");

  recents.Rewrite({"/q/a.vnt"});
  EXPECT_EQ(recents.Paths(), std::vector<std::string>{"/q/a.vnt"});
}

TEST(Recents, ABrokenFileReadsEmptyAndIsReplaced) {
  // The contents fail in different ways: no JSON, an object, a list with one number in it, a null,
  // and no bytes. All must read as an empty list.
  for (const char* content : {"not json", R"({"a":"b"})", R"(["/p/a.vnt",1])", "null", ""}) {
    SCOPED_TRACE(content);
    Home home;
    const std::string file = home.dir / "recents.json";
    fsx::TestDir::Write(file, content);
    Manager m(home.cfg, {.recents = std::make_unique<RecentsFile>(file)});
    EXPECT_TRUE(m.Recents().empty());
    auto d = m.Create("One");
    ASSERT_TRUE(d);
    // Creating a document records its path, and since the broken content read as empty, the new
    // list holds that path alone.
    EXPECT_EQ(fsx::TestDir::Read(file), "[\"" + (*d)->Path() + "\"]");
  }
}

TEST(Recents, OpeningDocumentsRecordsThem) {
  Home home;
  const std::string file = home.dir / "recents.json";
  Manager m(home.cfg, {.recents = std::make_unique<RecentsFile>(file)});
  for (const std::string& p : Numbered(home.dir.Path(), 1, 21)) ASSERT_TRUE(m.Open(p));
  std::vector<std::string> want = Numbered(home.dir.Path(), 2, 21);
  std::ranges::reverse(want);
  EXPECT_EQ(m.Recents(), want);
  // Opening an open document again records nothing new; opening after a restart does.
  ASSERT_TRUE(m.Open(home.dir / "d3.vnt"));
  // d3 is still open, so it keeps its place near the end instead of moving to the front.
  EXPECT_EQ(m.Recents(), want);
  // Closing the manager's documents makes the next open of d3 a real one, which is then recorded.
  m.Close();
  ASSERT_TRUE(m.Open(home.dir / "d3.vnt"));
  EXPECT_EQ(m.Recents()[0], home.dir / "d3.vnt");
  EXPECT_EQ(m.Recents().size(), 20u);
}

TEST(Recents, ListIsTheOpenDocumentsByPath) {
  Home home;
  Manager m(home.cfg);
  EXPECT_TRUE(m.List().empty());
  // Opened b before a, so a list in opening order would fail the checks below.
  auto b = m.Open(home.dir / "b.vnt");
  auto a = m.Open(home.dir / "a.vnt");
  ASSERT_TRUE(a && b);
  const std::vector<DocInfo> list = m.List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Path, home.dir / "a.vnt");
  EXPECT_EQ(list[1].Path, home.dir / "b.vnt");
}

// Sets access and modification time alike. The return type must be void for ASSERT_EQ, and a
// failure there leaves only this helper, not the calling test.
void SetModTime(const std::string& path, int64_t sec, int64_t nsec) {
  timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(Recents, RecentFilesListsProjectsThenOtherRecentDocuments) {
  Home home;
  const std::string docs = home.Docs();
  const std::string elsewhere = home.dir / "elsewhere";
  for (const std::string& dir : {docs + "/Two", docs + "/Deep/inner", docs + "/Empty", elsewhere}) {
    std::filesystem::create_directories(dir);
  }
  const std::string doc = R"({"format":"vantle","version":"1.1","fileToken":"t","variables":{},"themes":{},"children":[]})";
  // The mix covers the listing's limits: notes.txt has the wrong extension, inner/x.vnt lies one
  // folder too deep, and old.VNT shows that an upper-case extension counts.
  for (const std::string& p : {docs + "/Loose.vnt", docs + "/Two/b.vnt", docs + "/Two/a.vantle",
                               docs + "/Two/notes.txt", docs + "/Deep/inner/x.vnt", docs + "/Deep/old.VNT"}) {
    fsx::TestDir::Write(p, doc);
  }
  std::filesystem::create_directories(docs + "/Two/folder.vnt");  // a folder, not a document

  Manager m(home.cfg, {.recents = std::make_unique<RecentsFile>(home.dir / "recents.json")});
  // Recent in this order: x (two levels down), ext, gone (deleted afterwards), b (a project).
  for (const std::string& p : {docs + "/Deep/inner/x.vnt", elsewhere + "/ext.vnt", elsewhere + "/gone.vnt",
                               docs + "/Two/b.vnt"}) {
    ASSERT_TRUE(m.Open(p)) << p;
  }
  std::filesystem::remove(elsewhere + "/gone.vnt");
  // A fixed time with half a second in it makes the JSON text at the end predictable.
  SetModTime(docs + "/Loose.vnt", 1741943107, 500000000);

  const std::vector<RecentFile> files = m.RecentFiles();
  std::vector<std::string> paths;
  for (const RecentFile& f : files) paths.push_back(f.Path);
  // The first four come from the documents folder in path order. The recents, newest first, are b,
  // gone, ext and x: b is already listed and gone fails the stat, which leaves ext and then x.
  EXPECT_EQ(paths, (std::vector<std::string>{docs + "/Deep/old.VNT", docs + "/Loose.vnt", docs + "/Two/a.vantle",
                                             docs + "/Two/b.vnt", elsewhere + "/ext.vnt", docs + "/Deep/inner/x.vnt"}));
  // The deleted file stays among the recents.
  EXPECT_EQ(m.Recents().size(), 4u);

  struct Want {
    const char* name;
    bool open;
    bool managed;
  };
  // Rows follow the order of the paths above. x lies under the documents folder yet is not
  // managed, because it is two levels down.
  const std::vector<Want> want = {{"old", false, true}, {"Loose", false, true}, {"a", false, true},
                                  {"b", true, true},    {"ext", true, false},   {"x", true, false}};
  ASSERT_EQ(files.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(files[i].Path);
    EXPECT_EQ(files[i].Name, want[i].name);
    EXPECT_EQ(files[i].Open, want[i].open);
    EXPECT_EQ(files[i].Managed, want[i].managed);
    EXPECT_EQ(files[i].ID, m.IDFor(files[i].Path));
  }
  // The 500000000 nanoseconds are printed as .5, without trailing zeros, and the fields keep the
  // order in which ToJSON names them.
  EXPECT_EQ(Text(files[1].ToJSON()), R"({"id":")" + IDForPath(docs + "/Loose.vnt") + R"(","path":")" + docs +
                                         R"(/Loose.vnt","name":"Loose","modifiedAt":"2025-03-14T09:05:07.5Z","open":false,"managed":true})");
}

TEST(Recents, NoDocumentsFolderListsOnlyRecents) {
  Home home;
  Manager m(home.cfg, {.recents = std::make_unique<RecentsFile>(home.dir / "recents.json")});
  EXPECT_TRUE(m.RecentFiles().empty());
  ASSERT_TRUE(m.Open(home.dir / "solo.vnt"));
  const std::vector<RecentFile> files = m.RecentFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].Name, "solo");
  EXPECT_FALSE(files[0].Managed);
}

}  // namespace
}  // namespace vantle::doc
