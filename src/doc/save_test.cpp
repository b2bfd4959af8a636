// Saving: atomic writes, and the version another program left behind.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "doc/atomic_write.h"
#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "schema/node.h"

namespace vantle::doc {
namespace {

using testing::Exists;
using testing::FaultyOps;
using testing::Home;
using testing::JSON;
using testing::Next;

// Appends a note to the root's children inside one Mutate and returns Mutate's status. With
// autosave on, that status also carries a failed save, which the refusal test below relies on.
base::Status AddNote(Document& d, const std::string& id) {
  return d.Mutate([&](schema::Document& work) {
    json::Value note = JSON(R"({"type":"note"})");
    note.Set("id", id);
    work.Children().Push(note);
    return base::Ok();
  });
}

// Each case trips one fault at a different stage (opening the temporary, syncing it, renaming it)
// in a fresh folder, then checks the error text, the old content and the folder listing. A write
// without faults follows.
TEST(AtomicWrite, FailureLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* name;
    // A pointer to member, so that each row of the table picks the flag to raise on its own
    // FaultyOps.
    std::atomic<bool> FaultyOps::*fault;
    std::string want;  // the error text, after the folder
  } cases[] = {
      {"create", &FaultyOps::failTempOpen,
       "write {d}/f.vnt.tmp: open {d}/f.vnt.tmp: permission denied"},
      {"flush", &FaultyOps::failSync,
       "write {d}/f.vnt.tmp: sync {d}/f.vnt.tmp: input/output error"},
      {"rename", &FaultyOps::failRename,
       "rename {d}/f.vnt: rename {d}/f.vnt.tmp {d}/f.vnt: invalid cross-device link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fsx::TestDir dir;
    FaultyOps ops;
    const std::string path = dir / "f.vnt";
    fsx::TestDir::Write(path, "old");
    ops.*c.fault = true;
    auto st = AtomicWrite(path, "new", ops.Ops());
    ASSERT_FALSE(st);
    std::string want = c.want;
    // Replaces every {d} with this case's folder, known only at run time; the rename text holds
    // three of them. The 3 is the length of the marker.
    for (size_t at; (at = want.find("{d}")) != std::string::npos;) want.replace(at, 3, dir.Path());
    EXPECT_EQ(st.error().Text(), want);
    EXPECT_EQ(fsx::TestDir::Read(path), "old");
    // The full listing must match, so a leftover f.vnt.tmp would fail here.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"f.vnt"});
  }
  fsx::TestDir dir;
  ASSERT_TRUE(AtomicWrite(dir / "f.vnt", "new"));
  EXPECT_EQ(fsx::TestDir::Read(dir / "f.vnt"), "new");
  // The mask keeps only the permission bits.
  EXPECT_EQ(fsx::TestDir::Mode(dir / "f.vnt") & 0777, 0644);
}

// Parts are written one after the other, small ones gathered and large ones whole; the file the
// rename replaced stays readable through the handle handed back until it is closed.
TEST(AtomicWrite, PartsAndTheReplacedFile) {
  fsx::TestDir dir;
  const std::string path = dir / "f.vnt";
  std::vector<std::string> parts;
  // Lengths run from 0 to 96 and letters cycle through the alphabet, so lost or reordered parts
  // show up in the content: i = 100 gives three times 'w'. Every 97th part is empty.
  for (int i = 0; i < 3000; ++i) {
    parts.push_back(std::string(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26)));
    // Small parts stand on both sides of the large one, so text gathered before it must reach the
    // file first.
    if (i == 1500) parts.push_back(std::string(1 << 20, 'L'));  // larger than a gathered write
  }
  std::string want;
  for (const std::string& p : parts) want += p;
  fsx::File replaced;
  ASSERT_TRUE(AtomicWrite(path, parts, fsx::SystemOps(), &replaced));
  EXPECT_FALSE(replaced.IsOpen());  // nothing was there to replace
  EXPECT_EQ(fsx::TestDir::Read(path), want);

  ASSERT_TRUE(AtomicWrite(path, std::vector<std::string>{"new ", "text"}, fsx::SystemOps(), &replaced));
  EXPECT_EQ(fsx::TestDir::Read(path), "new text");
  ASSERT_TRUE(replaced.IsOpen());
  // One byte more than expected: a longer file would fill it and make the count below differ.
  std::string old(want.size() + 1, '\0');
  // Reads from offset 0 wherever the handle's own position stands.
  EXPECT_EQ(::pread(replaced.Fd(), old.data(), old.size(), 0), static_cast<ssize_t>(want.size()));
  old.resize(want.size());
  EXPECT_EQ(old, want);
  EXPECT_TRUE(replaced.Close());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"f.vnt"});

  // A failed write hands nothing back and leaves the file as it was.
  FaultyOps ops;
  ops.failSync = true;
  fsx::File none;
  ASSERT_FALSE(AtomicWrite(path, std::vector<std::string>{"lost"}, ops.Ops(), &none));
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(fsx::TestDir::Read(path), "new text");
}

TEST(Save, WritesTheFileFormThenQueuesSaved) {
  Home home;
  Manager m(home.cfg);
  auto d = m.Create("Shop");
  ASSERT_TRUE(d);
  auto sub = (*d)->Subscribe();
  (*d)->SetAutosave(false);
  // Autosave is off by now; otherwise this change would be saved at once and the document would
  // not stay dirty.
  ASSERT_TRUE(AddNote(**d, "n1"));
  EXPECT_TRUE((*d)->Info().Dirty);
  ASSERT_TRUE((*d)->Save());
  EXPECT_FALSE((*d)->Info().Dirty);
  EXPECT_EQ(fsx::TestDir::Read((*d)->Path()), *(*d)->Content());
  EXPECT_EQ(Next(sub).Type, "changed");
  const Event saved = Next(sub);
  EXPECT_EQ(saved.Type, "saved");
  EXPECT_EQ(testing::Text(saved.Data), R"({"path":")" + (*d)->Path() + R"("})");
}

TEST(Save, ExternalChangeIsKeptBeforeItIsOverwritten) {
  Home home;
  base::FakeClock clock;  // every copy is made in the same second
  Manager m(home.cfg, {.clock = &clock});
  auto d = m.Create("Shop");
  ASSERT_TRUE(d);
  const std::string path = (*d)->Path();
  auto sub = (*d)->Subscribe();

  std::vector<std::string> copies;
  for (const char* other : {R"({"by":"another program"})", R"({"by":"a third program, longer"})"}) {
    // Written behind the manager's back, so the file no longer holds what the manager last wrote.
    fsx::TestDir::Write(path, other);
    ASSERT_TRUE((*d)->Save());
    // The external event comes before the saved one, and its copy holds the other program's bytes.
    const Event external = Next(sub);
    ASSERT_EQ(external.Type, "external");
    EXPECT_EQ(external.Data.Get("path").AsString(), path);
    const std::string copy = external.Data.Get("copy").AsString();
    EXPECT_TRUE(copy.starts_with(home.Backup() + "/Shop.vnt.external-")) << copy;
    EXPECT_EQ(fsx::TestDir::Read(copy), other);
    copies.push_back(copy);
    EXPECT_EQ(Next(sub).Type, "saved");
    EXPECT_EQ(fsx::TestDir::Read(path), *(*d)->Content());
  }
  // The clock stands still, so both copies want the same name; the second gets a suffix instead of
  // replacing the first.
  EXPECT_EQ(copies[1], copies[0] + "-2");
  // The file is as the manager wrote it: the next save keeps nothing.
  ASSERT_TRUE((*d)->Save());
  EXPECT_EQ(Next(sub).Type, "saved");
  EXPECT_EQ(home.dir.Names("backup").size(), 2u);
}

TEST(Save, RefusedWhenTheExternalCopyCannotBeWritten) {
  Home home;
  // Declared before the manager, which is given a pointer to its operations, so it is destroyed
  // after it.
  FaultyOps ops;
  Manager m(home.cfg, {.ops = &ops.Ops()});
  auto d = m.Create("Shop");
  ASSERT_TRUE(d);
  const std::string path = (*d)->Path();
  const std::string theirs = R"({"by":"another program"})";
  fsx::TestDir::Write(path, theirs);
  ops.failExternal = true;

  // With autosave, the change is taken back.
  auto st = AddNote(**d, "n1");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("autosave: keep external copy: open " + home.Backup() +
                                            "/Shop.vnt.external-"))
      << st.error().Text();
  // The failed autosave undid the note, so the revision is still that of the new document.
  EXPECT_EQ((*d)->Revision(), 0);

  // Without, the change stays unsaved and the save is refused.
  (*d)->SetAutosave(false);
  ASSERT_TRUE(AddNote(**d, "n2"));
  auto saved = (*d)->Save();
  ASSERT_FALSE(saved);
  // Only the ending is compared, since the copy's name varies between runs.
  EXPECT_TRUE(saved.error().Text().ends_with(": no space left on device")) << saved.error().Text();
  EXPECT_TRUE((*d)->Info().Dirty);
  // Neither refused save touched the other program's file.
  EXPECT_EQ(fsx::TestDir::Read(path), theirs);

  ops.failExternal = false;
  ASSERT_TRUE((*d)->Save());
  EXPECT_FALSE((*d)->Info().Dirty);
  // One copy, from the save that succeeded; the refused ones left nothing in the backup folder.
  EXPECT_EQ(home.dir.Names("backup").size(), 1u);
}

}  // namespace
}  // namespace vantle::doc
