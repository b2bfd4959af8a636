/*
 * Runs closing, trashing and renaming of projects against a started engine, with a new Home and
 * engine for each test. The checks look at two sides of an outcome: what the document manager
 * still knows about an id, and which files are left on disk. Small helpers plant files, read them
 * back and leave a document with unsaved changes, so that a marker string found in a file tells
 * whether a save took place. Where a call is refused, several tests also confirm that the project
 * stayed open or in place.
 */
#include "engine/projects.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "doc/identity.h"
#include "doc/pending.h"
#include "engine/engine_testing.h"
#include "engine/run_log.h"
#include "schema/document.h"
#include "schema/node.h"

namespace vantle::engine {
namespace {

namespace fs = std::filesystem;
using testing::Home;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes a file, making its folders first.
void writeFile(const fs::path& path, std::string_view data) {
  fs::create_directories(path.parent_path());
  fsx::TestDir::Write(path.string(), data);
}

// Gives the document unsaved changes: a layer named marker, with autosave off.
void makeDirty(doc::Document& d, std::string_view marker) {
  // Autosave goes off before the edit; otherwise a save in the background could put the marker on
  // disk before the test looks for it.
  d.SetAutosave(false);
  json::Value kids = testing::JSON(
      fmt::format(R"([{{"id":"n1","type":"rectangle","name":"{}"}}])", marker));
  auto done = d.Mutate([&](schema::Document& work) {
    schema::SetChildren(work.Root, kids);
    return base::Ok();
  });
  ASSERT_TRUE(done) << done.error().Text();
  ASSERT_TRUE(d.Info().Dirty);
}

// Compares whole path strings, so the caller must pass the path exactly as the document reports
// it.
bool listed(const std::vector<std::string>& recents, const std::string& path) {
  return std::find(recents.begin(), recents.end(), path) != recents.end();
}

// The path lookup is the first check in both methods, so with trash set the answer is still the
// unknown document error and not ErrNotManaged.
TEST(Projects, UnknownIdIsRefusedByBoth) {
  Home home;
  auto e = home.Start();
  for (bool trash : {false, true}) {
    auto removed = e->Projects().RemoveProject("nosuchid", trash);
    ASSERT_FALSE(removed);
    EXPECT_TRUE(base::Is(removed.error(), doc::ErrUnknownDocument)) << removed.error().Text();
  }
  auto renamed = e->Projects().RenameProject("nosuchid", "Other");
  ASSERT_FALSE(renamed);
  EXPECT_TRUE(base::Is(renamed.error(), doc::ErrUnknownDocument));
}

TEST(Projects, RemoveWithoutTrashForgetsButKeepsTheFile) {
  Home home;
  auto e = home.Start();
  auto d = e->Create({}, "Keep me");
  ASSERT_TRUE(d) << d.error().Text();
  std::string id = (*d)->ID(), path = (*d)->Path();
  // Makes the later check meaningful: the path has to be in the recent list before its absence can
  // prove that closing removed it.
  ASSERT_TRUE(listed(e->Docs().Recents(), path));

  ASSERT_TRUE(e->Projects().RemoveProject(id, false));
  EXPECT_EQ(e->Docs().Get(id), nullptr);
  EXPECT_FALSE(listed(e->Docs().Recents(), path));
  EXPECT_TRUE(fs::exists(path));
}

// The managed check runs before Forget, which is why the refused document is still open
// afterwards.
TEST(Projects, TrashMovesOnlyManagedProjects) {
  Home home;
  auto e = home.Start();

  // A document outside the documents folder stays where it is, open.
  fsx::TestDir elsewhere;
  auto outside = e->Open({}, elsewhere.Path() + "/loose.vnt");
  ASSERT_TRUE(outside) << outside.error().Text();
  auto refused = e->Projects().RemoveProject((*outside)->ID(), true);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), doc::ErrNotManaged));
  EXPECT_NE(e->Docs().Get((*outside)->ID()), nullptr);
  EXPECT_TRUE(fs::exists((*outside)->Path()));

  auto managed = e->Create({}, "Bin me");
  ASSERT_TRUE(managed);
  std::string id = (*managed)->ID(), path = (*managed)->Path();
  ASSERT_TRUE(e->Projects().RemoveProject(id, true));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(e->Docs().Get(id), nullptr);
  // After a plain Forget the id can still be resolved to a path; trashing must drop that knowledge
  // too.
  EXPECT_TRUE(e->Docs().PathFor(id).empty());
}

TEST(Projects, PendingGenerationMakesTheProjectBusy) {
  Home home;
  auto e = home.Start();
  auto d = e->Create({}, "Busy");
  ASSERT_TRUE(d);
  doc::PendingTable* table = doc::PendingsOf(**d);
  ASSERT_NE(table, nullptr);
  // Nothing completes this entry, so Generating() stays true and both calls below meet a busy
  // project without an agent session being needed.
  table->StartPendingBy("user", "image", "a cat", "");

  auto removed = e->Projects().RemoveProject((*d)->ID(), false);
  ASSERT_FALSE(removed);
  EXPECT_TRUE(base::Is(removed.error(), ErrProjectBusy));
  auto renamed = e->Projects().RenameProject((*d)->ID(), "Other");
  ASSERT_FALSE(renamed);
  EXPECT_TRUE(base::Is(renamed.error(), ErrProjectBusy));
  // The busy check comes before Forget, so a refused close must leave the document open.
  EXPECT_NE(e->Docs().Get((*d)->ID()), nullptr);
}

TEST(Projects, RenameAnswersTheInfoOpenOrClosed) {
  Home home;
  auto e = home.Start();
  auto d = e->Create({}, "First");
  ASSERT_TRUE(d);
  std::string id = (*d)->ID();

  // The extension in the given name is trimmed before the name is used, so "Second.vnt" yields the
  // name "Second" and not a doubled extension.
  auto open = e->Projects().RenameProject(id, "Second.vnt");
  ASSERT_TRUE(open) << open.error().Text();
  EXPECT_EQ(open->ID, id);
  EXPECT_EQ(open->Name, "Second");
  EXPECT_TRUE(fs::exists(open->Path));
  // The open document itself follows the rename: its own path has to equal the one in the answer.
  EXPECT_EQ(open->Path, (*d)->Path());

  // Closed, but still known from the recent list: the answer is built from the new path.
  e->Docs().Close();
  auto closed = e->Projects().RenameProject(id, "Third");
  ASSERT_TRUE(closed) << closed.error().Text();
  EXPECT_EQ(closed->ID, id);
  EXPECT_EQ(closed->Name, "Third");
  // With no open document, RenameProject fills in just the id, path and name of a new DocInfo;
  // revision and dirty flag keep their defaults.
  EXPECT_EQ(closed->Revision, 0);
  EXPECT_FALSE(closed->Dirty);
  EXPECT_EQ(fs::path(closed->Path).filename(), "Third.vnt");
  EXPECT_TRUE(fs::exists(closed->Path));
  // The first answer still holds the path ending in Second.vnt, which must be gone after the move
  // to Third.vnt.
  EXPECT_FALSE(fs::exists(open->Path));
}

TEST(Projects, ClosingSavesUnsavedChangesAndTrashingDiscardsThem) {
  Home home;
  auto e = home.Start();

  auto kept = e->Create({}, "Kept");
  ASSERT_TRUE(kept);
  std::string keptPath = (*kept)->Path();
  makeDirty(**kept, "closing-marker");
  // Proves the marker lives in memory alone, so finding it after RemoveProject can be credited to
  // the save before closing.
  ASSERT_EQ(slurp(keptPath).find("closing-marker"), std::string::npos);
  ASSERT_TRUE(e->Projects().RemoveProject((*kept)->ID(), false));
  EXPECT_NE(slurp(keptPath).find("closing-marker"), std::string::npos);

  auto binned = e->Create({}, "Binned");
  ASSERT_TRUE(binned);
  makeDirty(**binned, "trash-marker");
  ASSERT_TRUE(e->Projects().RemoveProject((*binned)->ID(), true));
  int documents = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(home.cfg.Home) / "trash")) {
    // Other files in the trash are skipped, so the count covers documents alone.
    if (entry.path().extension() != ".vnt") continue;
    ++documents;
    EXPECT_EQ(slurp(entry.path()).find("trash-marker"), std::string::npos) << entry.path();
  }
  // Without this count the test would pass on an empty trash, since the check inside the loop
  // would not run once.
  EXPECT_EQ(documents, 1);
}

TEST(Projects, TrashLeavesNoDataOfTheDaemonBehind) {
  Home home;
  auto e = home.Start();
  auto d = e->Create({}, "Gone");
  ASSERT_TRUE(d);
  const std::string id = (*d)->ID();
  const fs::path root = home.cfg.Home;

  // These three paths must match the ones forgetProjectData builds from the home folder and the
  // id. The files are planted by hand because no agent, thumbnail or upload runs here.
  const fs::path log = sessionLogPath(home.cfg.Home, id);
  const fs::path thumb = root / "cache" / "thumbnails" / (id + ".png");
  const fs::path uploads = root / "uploads" / id;
  writeFile(log.string(), "{}\n");
  writeFile(thumb.string(), "png");
  writeFile((uploads / "agent-upload-1" / "a.png").string(), "a");
  // A link inside the uploads must go, never what it points at.
  fsx::TestDir outside;
  writeFile(outside.Path() + "/precious.txt", "keep");
  fs::create_directory_symlink(outside.Path(), uploads / "agent-upload-1" / "elsewhere");
  // Another project's data stays.
  const fs::path other = root / "uploads" / "other-id" / "b.png";
  writeFile(other.string(), "b");

  ASSERT_TRUE(e->Projects().RemoveProject(id, true));
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(thumb));
  // symlink_status does not follow links, so even a dangling link left at this path would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(uploads)));
  EXPECT_TRUE(fs::exists(outside.Path() + "/precious.txt"));
  // Guards the scope of the tree removal: it may take uploads/<id> but not the uploads folder
  // around it.
  EXPECT_TRUE(fs::exists(other));
}

// The counterpart of the trash test: the cleanup belongs to the trash branch, so a project that is
// merely closed keeps its run log and uploads.
TEST(Projects, ClosingKeepsTheDaemonsData) {
  Home home;
  auto e = home.Start();
  auto d = e->Create({}, "Closed");
  ASSERT_TRUE(d);
  const std::string id = (*d)->ID();
  const fs::path log = sessionLogPath(home.cfg.Home, id);
  const fs::path upload = fs::path(home.cfg.Home) / "uploads" / id / "agent-upload-1" / "a.png";
  writeFile(log.string(), "{}\n");
  writeFile(upload.string(), "a");
  ASSERT_TRUE(e->Projects().RemoveProject(id, false));
  EXPECT_TRUE(fs::exists(log));
  EXPECT_TRUE(fs::exists(upload));
}

TEST(Projects, RenameOntoALeftoverSidecarIsRefusedButCaseOnlyPasses) {
  Home home;
  auto e = home.Start();
  auto d = e->Create({}, "Alpha");
  ASSERT_TRUE(d);
  const std::string id = (*d)->ID();
  const fs::path dir = fs::path((*d)->Path()).parent_path();
  // Only the sidecar of the target name exists, no document of that name.
  writeFile(comments::PathFor((dir / "Beta.vnt").string()), "[]");

  // There is no Beta.vnt, so a test of the document name alone would let this through; the refusal
  // comes from finding the sidecar, before any file is moved.
  auto taken = e->Projects().RenameProject(id, "Beta");
  ASSERT_FALSE(taken);
  EXPECT_TRUE(base::Is(taken.error(), doc::ErrNameTaken)) << taken.error().Text();
  EXPECT_TRUE(fs::exists((*d)->Path()));

  // "ALPHA" and "Alpha" are equal when case is folded, so the sidecar check is skipped. On a file
  // system that ignores case, it would find the project's own sidecar and refuse the rename.
  auto cased = e->Projects().RenameProject(id, "ALPHA");
  ASSERT_TRUE(cased) << cased.error().Text();
  EXPECT_EQ(cased->Name, "ALPHA");
  EXPECT_TRUE(fs::exists(cased->Path));
}

TEST(Projects, RenamedClosedProjectKeepsItsCommentsInTheRenamedSidecar) {
  Home home;
  auto e = home.Start();
  auto d = e->Create({}, "Notes");
  ASSERT_TRUE(d);
  const std::string id = (*d)->ID();
  auto thread = e->Comments().StartComment(base::Background(), **d,
                                           {.Page = "document", .X = 1, .Y = 2}, "first");
  ASSERT_TRUE(thread) << thread.error().Text();
  const std::string oldSidecar = comments::PathFor((*d)->Path());
  ASSERT_TRUE(fs::exists(oldSidecar));
  e->Docs().Forget(id);  // still known through the id table, no longer open
  // Lets go of the test's own handle as well, so the rename works on a project that is not held
  // open here.
  d->reset();

  auto renamed = e->Projects().RenameProject(id, "Renamed notes");
  ASSERT_TRUE(renamed) << renamed.error().Text();
  EXPECT_EQ(renamed->Revision, 0);
  EXPECT_FALSE(renamed->Dirty);
  EXPECT_EQ(renamed->Name, "Renamed notes");

  auto reopened = e->Open(base::Background(), renamed->Path);
  ASSERT_TRUE(reopened) << reopened.error().Text();
  // Uses the thread id from before the rename, so the reply can succeed only if the comment store
  // finds the old thread under the new path.
  auto reply = e->Comments().ReplyComment(base::Background(), **reopened, thread->ID, "second");
  ASSERT_TRUE(reply) << reply.error().Text();
  const std::string newSidecar = comments::PathFor(renamed->Path);
  EXPECT_NE(slurp(newSidecar).find("second"), std::string::npos);
  // The sidecar must have been moved, not copied or started afresh beside the old one.
  EXPECT_FALSE(fs::exists(oldSidecar));
}

}  // namespace
}  // namespace vantle::engine
