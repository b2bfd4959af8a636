// Adoption of a newer copy on opening: a temporary file left by an interrupted write, or a
// crash backup.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "doc/names.h"
#include "fsx/dirs.h"

namespace vantle::doc {
namespace {

using std::chrono::seconds;
using testing::Exists;
using testing::Home;
using testing::JSON;
using testing::Touch;

// The two trees differ only in the id of their first child, which is how the tests tell which one
// was loaded.
constexpr const char* kFile = R"({"children":[{"id":"file","type":"note"}]})";
constexpr const char* kCopy = R"({"children":[{"id":"copy","type":"note"}]})";

std::string FirstID(Document& d) {
  return JSON(testing::TreeText(d)).Get("children").At(0).Get("id").AsString();
}

TEST(Load, TemporaryCopy) {
  struct Case {
    const char* name;
    const char* tmp;
    seconds age;  // of the temporary file against the document file
    const char* wantTree;
    // A rejected temporary file is left where it is; an adopted one is gone after the load.
    bool tmpStays;
  } cases[] = {
      {"newer", kCopy, seconds(10), "copy", false},
      {"older", kCopy, seconds(-10), "file", true},
      {"newer but broken", "{\"children\":", seconds(10), "file", true},
      {"newer but a list", "[]", seconds(10), "file", true},
  };
  // The last two cases pass the age check and fail later: the cut-off object does not parse, and
  // "[]" parses but is no object. Both leave the document file in charge.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    Manager m(home.cfg);
    const std::string path = home.dir / "d.vnt";
    fsx::TestDir::Write(path, kFile);
    // Both times are set explicitly, so the order in which the files were written has no
    // influence.
    Touch(path, seconds(0));
    fsx::TestDir::Write(path + ".tmp", c.tmp);
    Touch(path + ".tmp", c.age);

    auto d = m.Open(path);
    ASSERT_TRUE(d) << d.error().Text();
    EXPECT_EQ(FirstID(**d), c.wantTree);
    EXPECT_EQ(Exists(path + ".tmp"), c.tmpStays);
    if (!c.tmpStays) {
      EXPECT_EQ(fsx::TestDir::Read(path), c.tmp);
    }
    const DocInfo info = (*d)->Info();
    // Adoption belongs to loading and is not an edit, so the document starts unchanged at revision
    // 0.
    EXPECT_EQ(info.Revision, 0);
    EXPECT_FALSE(info.Dirty);
  }
}

TEST(Load, BackupCopy) {
  for (const bool newer : {true, false}) {
    SCOPED_TRACE(newer ? "newer" : "older");
    Home home;
    Manager m(home.cfg);
    const std::string path = home.dir / "d.vnt";
    fsx::TestDir::Write(path, kFile);
    Touch(path, seconds(0));
    // The folder has to exist before the test can place a backup in it by hand.
    ASSERT_TRUE(fsx::MkdirAll(home.Backup(), 0755));
    const std::string backup = m.backupPathFor(IDForPath(path));
    EXPECT_EQ(backup, home.Backup() + "/" + IDForPath(path) + ".vnt");
    fsx::TestDir::Write(backup, kCopy);
    Touch(backup, newer ? seconds(10) : seconds(-10));

    auto d = m.Open(path);
    ASSERT_TRUE(d) << d.error().Text();
    EXPECT_EQ(FirstID(**d), newer ? "copy" : "file");
    // An adopted backup is deleted once its bytes are in the document file; an older one is
    // neither used nor removed.
    EXPECT_EQ(Exists(backup), !newer);
    EXPECT_EQ(fsx::TestDir::Read(path), newer ? kCopy : kFile);
  }
}

// The adopted file counts as what the manager last saw: saving it keeps no external copy.
TEST(Load, AdoptedFileIsNotAnExternalChange) {
  Home home;
  Manager m(home.cfg);
  const std::string path = home.dir / "d.vnt";
  fsx::TestDir::Write(path, kFile);
  Touch(path, seconds(0));
  fsx::TestDir::Write(path + ".tmp", kCopy);
  Touch(path + ".tmp", seconds(10));
  auto d = m.Open(path);
  ASSERT_TRUE(d);
  // The load rewrote the file itself. Save would see a foreign change if the document still
  // carried the signature from before that write.
  ASSERT_TRUE((*d)->Save());
  // An external copy would have created the backup folder, so its absence shows that none was
  // kept.
  EXPECT_FALSE(Exists(home.Backup()));
}

}  // namespace
}  // namespace vantle::doc
