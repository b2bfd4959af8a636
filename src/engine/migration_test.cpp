/*
 * Checks the conversion at two levels: whole home folders are laid out on disk and converted
 * through home.Start(), while the single steps are called directly. The functions that only work
 * on text get plain strings and touch no disk. Layouts are built with put, and migrationFolders
 * finds the backup folder, whose name depends on the time of the run and so cannot be written into
 * a test.
 */
#include "engine/migration.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "doc/names.h"
#include "engine/engine_testing.h"

namespace vantle::engine {
namespace {

namespace fs = std::filesystem;
using fsx::TestDir;
using testing::Home;

// Makes the parent folders first, so a test can lay out a nested path in one call.
void put(const fs::path& path, std::string_view data) {
  fs::create_directories(path.parent_path());
  TestDir::Write(path.string(), data);
}

// The migration backup folders made under "backup".
std::vector<fs::path> migrationFolders(const Home& home) {
  std::vector<fs::path> found;
  const fs::path backup = fs::path(home.cfg.Home) / "backup";
  // directory_iterator throws on a folder that does not exist, and a home without "backup" is a
  // valid answer of none.
  if (!fs::exists(backup)) return found;
  for (const auto& entry : fs::directory_iterator(backup)) {
    if (entry.path().filename().string().starts_with("migration-")) found.push_back(entry.path());
  }
  return found;
}

TEST(NeedsMigration, LooksForEachOldItem) {
  // One home layout: setup fills a fresh home folder, and want is the answer needsMigration must
  // give for it.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> setup;
    bool want;
  };
  const Case cases[] = {
      {"empty home", [](const fs::path&) {}, false},
      {"current layout",
       [](const fs::path& h) {
         put(h / "documents" / "P" / "P.vnt", "{}");
         put(h / "backup" / "id.vnt", "{}");
         // The same folder name as in the old layout, but under "uploads/id". Only names directly
         // in the home folder count, so this must not trigger a migration.
         put(h / "uploads" / "id" / "agent-upload-1" / "a.png", "a");
       },
       false},
      {"flat legacy document, any case",
       [](const fs::path& h) { put(h / "documents" / "Old.VANTLE", "{}"); }, true},
      {"legacy crash backup", [](const fs::path& h) { put(h / "backup" / "id.vantle", "{}"); },
       true},
      {"attachment folder in the home folder",
       [](const fs::path& h) { fs::create_directories(h / "agent-upload-123"); }, true},
  };
  for (const Case& c : cases) {
    // A new home for each case, so files of one layout cannot decide the answer for the next.
    Home home;
    c.setup(home.cfg.Home);
    EXPECT_EQ(needsMigration(home.cfg), c.want) << c.name;
  }
  // With Home left empty there is no folder to look in, and needsMigration answers before listing
  // one.
  config::Config none;
  EXPECT_FALSE(needsMigration(none));
}

// The opposite of the conversion test below: with nothing old in the home, migrateLayout returns
// before any step runs. No backup folder may appear, and the session record must keep its bytes,
// including the spaces after the colons that a rewrite would drop.
TEST(MigrateLayout, CurrentHomeIsLeftUntouched) {
  Home home;
  const fs::path h = home.cfg.Home;
  put(h / "documents" / "P" / "P.vnt", R"({"format":"vantle","children":[]})");
  put(h / "backup" / "id.vnt", "crash");
  put(h / "agents" / "s.json", R"({"info": {"docId": "x"}})");
  auto e = home.Start();
  EXPECT_TRUE(migrationFolders(home).empty());
  EXPECT_EQ(TestDir::Read((h / "agents" / "s.json").string()), R"({"info": {"docId": "x"}})");
  EXPECT_EQ(TestDir::Read((h / "backup" / "id.vnt").string()), "crash");
}

// An old home folder converted by the engine's start: one flat document, sessions of it and
// of another document, attachment folders and crash backups.
TEST(MigrateLayout, ConvertsAnOldHomeAtStartAndKeepsWhatItReplaced) {
  Home home;
  const fs::path h = home.cfg.Home;
  const std::string H = home.cfg.Home;
  put(h / "documents" / "Shop.vantle", R"({"format":"vantle","children":[]})");
  // Taken from the flat path before the start moves the file. The sessions below must carry this
  // same id to be recognised as belonging to the moved document.
  const std::string id = doc::IDForPath((h / "documents" / "Shop.vantle").string());

  // a: a session of the moved document without "workDir"; its log names two attachments.
  const std::string aRecord = R"({"info":{"docId":")" + id + R"("},"title":"A"})";
  put(h / "agents" / "a.json", aRecord);
  // The two folder names are chosen so that one begins with the other: a replacement that ignored
  // the slash after agent-upload-1 would also hit agent-upload-10.
  const std::string aLog = R"({"type":"prompt","files":[")" + H + R"(/agent-upload-1/pic.png"]})" +
                           "\n" + R"({"type":"note","text":")" + H + R"(/agent-upload-10/x.png"})" +
                           "\n";
  put(h / "agents" / "a.events.jsonl", aLog);
  // b: already has "workDir"; its record must not be rewritten (spacing shows it).
  const std::string bRecord = R"({ "info": {"docId": ")" + id + R"("}, "workDir": "/w" })";
  put(h / "agents" / "b.json", bRecord);
  // c: another document; it also names agent-upload-1, but a sorts first and keeps it.
  const std::string cRecord = R"({"info":{"docId":"other"}})";
  put(h / "agents" / "c.json", cRecord);
  // One log with a folder that another document claims first and a folder of its own, so a single
  // rewrite must change one path and leave the other.
  const std::string cLog = R"({"files":[")" + H + R"(/agent-upload-1/pic.png",")" + H +
                           R"(/agent-upload-2/doc.pdf"]})" + "\n";
  put(h / "agents" / "c.events.jsonl", cLog);
  // d: a document id that would lead out of "uploads" owns nothing.
  put(h / "agents" / "d.json", R"({"info":{"docId":"../../escape"}})");
  // The slashes in the id make safeComponent refuse it, so this log claims no folder and is not
  // rewritten.
  put(h / "agents" / "d.events.jsonl", R"({"files":[")" + H + R"(/agent-upload-4/e.png"]})");
  // An invalid record is skipped without harm.
  put(h / "agents" / "bad.json", "not json {");

  put(h / "agent-upload-1" / "pic.png", "pic");
  put(h / "agent-upload-10" / "x.png", "x");
  put(h / "agent-upload-2" / "doc.pdf", "pdf");
  // No log names this folder, so it has no owner and must end up in the backup.
  put(h / "agent-upload-3" / "lonely.png", "lonely");
  put(h / "agent-upload-4" / "e.png", "e");

  put(h / "backup" / "k.vantle", "k old");
  // The pair shares a stem, so renaming the old file would overwrite the new one; different
  // contents show which file survived.
  put(h / "backup" / "taken.vantle", "taken old");
  put(h / "backup" / "taken.vnt", "taken new");

  auto e = home.Start();

  auto folders = migrationFolders(home);
  // An assertion that stops the test, because folders[0] is read next. One folder also shows that
  // all steps used the same backup path.
  ASSERT_EQ(folders.size(), 1u);
  const fs::path backup = folders[0];

  // The document moved into its project folder.
  EXPECT_TRUE(fs::exists(h / "documents" / "Shop" / "Shop.vnt"));
  EXPECT_FALSE(fs::exists(h / "documents" / "Shop.vantle"));

  // "workDir" added to a only; a's previous record kept.
  EXPECT_EQ(TestDir::Read((h / "agents" / "a.json").string()),
            R"({"info":{"docId":")" + id + R"("},"title":"A","workDir":")" + H +
                R"(/documents"})");
  EXPECT_EQ(TestDir::Read((backup / "agents" / "a.json").string()), aRecord);
  EXPECT_EQ(TestDir::Mode((h / "agents" / "a.json").string()), 0600);
  EXPECT_EQ(TestDir::Read((h / "agents" / "b.json").string()), bRecord);
  // The id "other" is not among the moved documents, so this record gets no "workDir".
  EXPECT_EQ(TestDir::Read((h / "agents" / "c.json").string()), cRecord);
  EXPECT_EQ(TestDir::Read((h / "agents" / "bad.json").string()), "not json {");
  // A file whose bytes did not change must leave no copy in the backup.
  EXPECT_FALSE(fs::exists(backup / "agents" / "b.json"));
  EXPECT_FALSE(fs::exists(backup / "agents" / "c.json"));

  // a's log repointed; its old content kept.
  const std::string uploads = H + "/uploads/" + id;
  EXPECT_EQ(TestDir::Read((h / "agents" / "a.events.jsonl").string()),
            R"({"type":"prompt","files":[")" + uploads + R"(/agent-upload-1/pic.png"]})" + "\n" +
                R"({"type":"note","text":")" + uploads + R"(/agent-upload-10/x.png"})" + "\n");
  // The log was replaced by a new file, so the kept one must still hold the old paths.
  EXPECT_EQ(TestDir::Read((backup / "agents" / "a.events.jsonl").string()), aLog);
  // c's log: the folder a won is left alone, its own one repointed.
  EXPECT_EQ(TestDir::Read((h / "agents" / "c.events.jsonl").string()),
            R"({"files":[")" + H + R"(/agent-upload-1/pic.png",")" + H +
                R"(/uploads/other/agent-upload-2/doc.pdf"]})" + "\n");

  // The folders followed their owners; the unnamed and the untrusted one went to the backup.
  EXPECT_EQ(TestDir::Read(uploads + "/agent-upload-1/pic.png"), "pic");
  EXPECT_EQ(TestDir::Read(uploads + "/agent-upload-10/x.png"), "x");
  EXPECT_EQ(TestDir::Read(H + "/uploads/other/agent-upload-2/doc.pdf"), "pdf");
  EXPECT_EQ(TestDir::Read((backup / "uploads" / "agent-upload-3" / "lonely.png").string()),
            "lonely");
  // The refused id "../../escape" counts as no owner at all, which sends its folder the same way
  // as the unnamed one.
  EXPECT_EQ(TestDir::Read((backup / "uploads" / "agent-upload-4" / "e.png").string()), "e");
  for (const char* gone : {"agent-upload-1", "agent-upload-10", "agent-upload-2",
                           "agent-upload-3", "agent-upload-4"}) {
    // Folders must be moved, not copied: none of the old places may remain, whoever the owner was.
    EXPECT_FALSE(fs::exists(h / gone)) << gone;
  }

  // Crash backups renamed, except where the new name was taken.
  EXPECT_EQ(TestDir::Read((h / "backup" / "k.vnt").string()), "k old");
  EXPECT_FALSE(fs::exists(h / "backup" / "k.vantle"));
  // Both files keep their contents: a taken name leaves the old file where it is.
  EXPECT_EQ(TestDir::Read((h / "backup" / "taken.vantle").string()), "taken old");
  EXPECT_EQ(TestDir::Read((h / "backup" / "taken.vnt").string()), "taken new");
}

// Calls the step alone, without needsMigration in front of it. That check ignores case for
// extensions, but the rename does not.
TEST(RenameCrashBackups, RenamesOnlyTheLegacyExtensionAsWritten) {
  Home home;
  const fs::path b = fs::path(home.cfg.Home) / "backup";
  put(b / "one.vantle", "1");
  put(b / "two.VANTLE", "2");  // not the pattern as written
  put(b / "three.vnt", "3");
  ASSERT_TRUE(renameCrashBackups(home.cfg));
  EXPECT_EQ(TestDir::Read((b / "one.vnt").string()), "1");
  EXPECT_TRUE(fs::exists(b / "two.VANTLE"));
  EXPECT_EQ(TestDir::Read((b / "three.vnt").string()), "3");
  EXPECT_FALSE(fs::exists(b / "one.vantle"));
}

TEST(UploadDirsIn, FindsFolderNamesInJSONText) {
  // home and log are the two arguments; want is compared as a list, so order and repeats matter.
  struct Case {
    const char* name;
    std::string home;
    std::string log;
    std::vector<std::string> want;
  };
  // The first log ends its second name at the backslash of an escaped quote, giving
  // agent-upload-2. In the third case nothing closes the last name, so it is dropped and only the
  // first is returned. In the last one only the path with the doubled backslash matches the
  // escaped home.
  const Case cases[] = {
      {"in order, repeats included", "/h",
       R"({"a":"/h/agent-upload-1/x.png","b":"/h/agent-upload-2\"","c":"/h/agent-upload-1/y"})",
       {"agent-upload-1", "agent-upload-2", "agent-upload-1"}},
      {"other homes ignored", "/h", R"({"a":"/other/agent-upload-1/x"})", {}},
      {"unterminated name stops the search", "/h", "/h/agent-upload-1/a /h/agent-upload-2",
       {"agent-upload-1"}},
      {"a backslash of the home doubled as in JSON", R"(/h\x)",
       R"({"a":"/h\\x/agent-upload-7/f.png","b":"/h\x/agent-upload-8/g.png"})",
       {"agent-upload-7"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uploadDirsIn(c.log, c.home), c.want) << c.name;
  }
}

TEST(RepointUploads, MovesOnlyTheDocumentsOwnFolders) {
  const std::map<std::string, std::string> owners = {{"agent-upload-1", "doc"},
                                                     {"agent-upload-2", "else"}};
  // Two paths into the owned folder, one into a folder of another document and one into
  // agent-upload-12, which merely begins like the owned name. Only the first two may change.
  const std::string log =
      R"(["/h/agent-upload-1/a","/h/agent-upload-1/b","/h/agent-upload-2/c","/h/agent-upload-12/d"])";
  EXPECT_EQ(repointUploads(log, "/h", owners, "doc"),
            R"(["/h/uploads/doc/agent-upload-1/a","/h/uploads/doc/agent-upload-1/b",)"
            R"("/h/agent-upload-2/c","/h/agent-upload-12/d"])");
  // A document that owns nothing gets its log back byte for byte, which is what lets rewrite skip
  // the file.
  EXPECT_EQ(repointUploads(log, "/h", owners, "none"), log);
}

// The calls build on each other and their order matters: the unchanged case runs first, while the
// backup folder does not exist yet, and the failing one leaves "old" in place for the successful
// change.
TEST(Rewrite, KeepsThePreviousContentAndWritesNothingWhenUnchanged) {
  TestDir dir;
  const std::string file = dir / "f.json", backup = dir / "bk";
  TestDir::Write(file, "old");

  auto same = rewrite(file, backup, [](std::string_view old) -> base::Result<std::string> {
    return std::string(old);
  });
  ASSERT_TRUE(same);
  EXPECT_FALSE(fs::exists(backup));

  // The error of change comes back as it is, and it arrives before anything is kept or replaced.
  auto failed = rewrite(file, backup, [](std::string_view) -> base::Result<std::string> {
    return base::Fail("cannot change");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "cannot change");
  EXPECT_EQ(TestDir::Read(file), "old");

  auto changed = rewrite(file, backup, [](std::string_view) -> base::Result<std::string> {
    return std::string("new");
  });
  ASSERT_TRUE(changed) << changed.error().Text();
  EXPECT_EQ(TestDir::Read(file), "new");
  EXPECT_EQ(TestDir::Mode(file), 0600);
  // The old bytes must survive the replacement, whether they were kept as a link or as a copy.
  EXPECT_EQ(TestDir::Read(backup + "/agents/f.json"), "old");
  EXPECT_EQ(TestDir::Mode(backup + "/agents"), 0700);
  // The temporary file was renamed into place, so none may be left beside the target.
  EXPECT_FALSE(fs::exists(file + ".tmp"));

  // The file is read before change is called, so a missing one is an error and is not created with
  // "x".
  auto missing = rewrite(dir / "none.json", backup, [](std::string_view) -> base::Result<std::string> {
    return std::string("x");
  });
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace vantle::engine
