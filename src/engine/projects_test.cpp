#include "engine/projects.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "doc/identity.h"
#include "doc/pending.h"
#include "engine/engine_testing.h"

namespace vantle::engine {
namespace {

namespace fs = std::filesystem;
using testing::Home;

bool listed(const std::vector<std::string>& recents, const std::string& path) {
  return std::find(recents.begin(), recents.end(), path) != recents.end();
}

TEST(Projects, UnknownIdIsRefusedByBoth) {
  Home home;
  auto e = home.Start();
  for (bool trash : {false, true}) {
    auto removed = e->RemoveProject("nosuchid", trash);
    ASSERT_FALSE(removed);
    EXPECT_TRUE(base::Is(removed.error(), doc::ErrUnknownDocument)) << removed.error().Text();
  }
  auto renamed = e->RenameProject("nosuchid", "Other");
  ASSERT_FALSE(renamed);
  EXPECT_TRUE(base::Is(renamed.error(), doc::ErrUnknownDocument));
}

TEST(Projects, RemoveWithoutTrashForgetsButKeepsTheFile) {
  Home home;
  auto e = home.Start();
  auto d = e->Create({}, "Keep me");
  ASSERT_TRUE(d) << d.error().Text();
  std::string id = (*d)->ID(), path = (*d)->Path();
  ASSERT_TRUE(listed(e->Docs->Recents(), path));

  ASSERT_TRUE(e->RemoveProject(id, false));
  EXPECT_EQ(e->Docs->Get(id), nullptr);
  EXPECT_FALSE(listed(e->Docs->Recents(), path));
  EXPECT_TRUE(fs::exists(path));
}

TEST(Projects, TrashMovesOnlyManagedProjects) {
  Home home;
  auto e = home.Start();

  // A document outside the documents folder stays where it is, open.
  fsx::TestDir elsewhere;
  auto outside = e->Open({}, elsewhere.Path() + "/loose.vnt");
  ASSERT_TRUE(outside) << outside.error().Text();
  auto refused = e->RemoveProject((*outside)->ID(), true);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), doc::ErrNotManaged));
  EXPECT_NE(e->Docs->Get((*outside)->ID()), nullptr);
  EXPECT_TRUE(fs::exists((*outside)->Path()));

  auto managed = e->Create({}, "Bin me");
  ASSERT_TRUE(managed);
  std::string id = (*managed)->ID(), path = (*managed)->Path();
  ASSERT_TRUE(e->RemoveProject(id, true));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(e->Docs->Get(id), nullptr);
  EXPECT_TRUE(e->Docs->PathFor(id).empty());
}

TEST(Projects, PendingGenerationMakesTheProjectBusy) {
  Home home;
  auto e = home.Start();
  auto d = e->Create({}, "Busy");
  ASSERT_TRUE(d);
  doc::PendingTable* table = doc::PendingsOf(**d);
  ASSERT_NE(table, nullptr);
  table->StartPendingBy("user", "image", "a cat", "");

  auto removed = e->RemoveProject((*d)->ID(), false);
  ASSERT_FALSE(removed);
  EXPECT_TRUE(base::Is(removed.error(), ErrProjectBusy));
  auto renamed = e->RenameProject((*d)->ID(), "Other");
  ASSERT_FALSE(renamed);
  EXPECT_TRUE(base::Is(renamed.error(), ErrProjectBusy));
  EXPECT_NE(e->Docs->Get((*d)->ID()), nullptr);
}

TEST(Projects, RenameAnswersTheInfoOpenOrClosed) {
  Home home;
  auto e = home.Start();
  auto d = e->Create({}, "First");
  ASSERT_TRUE(d);
  std::string id = (*d)->ID();

  auto open = e->RenameProject(id, "Second.vnt");
  ASSERT_TRUE(open) << open.error().Text();
  EXPECT_EQ(open->ID, id);
  EXPECT_EQ(open->Name, "Second");
  EXPECT_TRUE(fs::exists(open->Path));
  EXPECT_EQ(open->Path, (*d)->Path());

  // Closed, but still known from the recent list: the answer is built from the new path.
  e->Docs->Close();
  auto closed = e->RenameProject(id, "Third");
  ASSERT_TRUE(closed) << closed.error().Text();
  EXPECT_EQ(closed->ID, id);
  EXPECT_EQ(closed->Name, "Third");
  EXPECT_EQ(closed->Revision, 0);
  EXPECT_FALSE(closed->Dirty);
  EXPECT_EQ(fs::path(closed->Path).filename(), "Third.vnt");
  EXPECT_TRUE(fs::exists(closed->Path));
  EXPECT_FALSE(fs::exists(open->Path));
}

}  // namespace
}  // namespace vantle::engine
