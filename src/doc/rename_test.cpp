/*
 * Renames projects through a real manager on a temporary home folder and checks that disk, memory
 * and history agree afterwards. The fixture supplies a fake clock, file operations that can be
 * made to fail, and a recents list the tests can look into. The cases run from a full move with
 * assets, comments and undo steps, through refused names and documents that are not open, to a
 * failed save that must be rolled back.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "doc/doc_testing.h"
#include "doc/identity.h"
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
using testing::JSON;

// The order of the members matters: the manager is given pointers to clock and ops, so it is
// declared last and destroyed first.
struct Projects {
  Home home;
  base::FakeClock clock;
  testing::FaultyOps ops;
  // Points into the list that the manager owns, so it is valid only while m lives.
  MemoryRecents* recents = nullptr;
  std::unique_ptr<Manager> m;
  Projects() {
    auto r = std::make_unique<MemoryRecents>();
    recents = r.get();
    m = NewManager(home.cfg, {.recents = std::move(r), .clock = &clock, .ops = &ops.Ops()});
  }
  std::string Docs(std::string_view rest) const { return home.Docs() + "/" + std::string(rest); }
  // Returns null after recording a failure, so callers assert the result before using it.
  // Create("Shop") makes Shop/Shop.vnt in the documents folder.
  std::shared_ptr<Document> Create(std::string_view name) {
    auto d = m->Create(name);
    EXPECT_TRUE(d) << d.error().Text();
    return d ? *d : nullptr;
  }
};

// Sets the url of the image fill of r1.
base::Status SetURL(Document& d, std::string_view url) {
  // Replaces all children, planting the old prefix where it must not be rewritten: in the middle
  // of a name, as an object key, and as "./Shop-assetsX/", which only resembles it. The value
  // under "data" must be rewritten. Doubled braces are fmt's escape for single ones.
  return d.Mutate([&](schema::Document& w) {
    w.Root.Set("children", JSON(fmt::format(R"([
      {{"id":"r1","type":"rectangle","name":"see ./Shop-assets/a.png",
        "fills":[{{"type":"image","url":"{}"}}],
        "data":{{"./Shop-assets/k":"./Shop-assets/v"}}}},
      {{"id":"r2","type":"text","content":"./Shop-assetsX/b.png"}}])",
                                            url)));
    return base::Ok();
  });
}

std::string URLOf(Document& d) {
  auto tree = d.Tree();
  EXPECT_TRUE(tree);
  return tree ? tree->Find("r1").node.Get("fills").At(0).Get("url").AsString() : "";
}

TEST(Rename, MovesFolderAssetsAndCommentsAndRebasesTheHistory) {
  Projects p;
  auto d = p.Create("Shop");
  ASSERT_TRUE(d);
  const std::string id = d->ID();
  const std::string oldPath = p.Docs("Shop/Shop.vnt");
  ASSERT_TRUE(fsx::MkdirAll(p.Docs("Shop/Shop-assets"), 0755));
  TestDir::Write(p.Docs("Shop/Shop-assets/a.png"), "png");
  TestDir::Write(p.Docs("Shop/Shop.vnt.comments.json"), "[]");
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_TRUE(SetURL(*d, fmt::format("./Shop-assets/{}.png", name)));
  }
  ASSERT_TRUE(d->Undo());  // history: undo holds a, redo holds c
  // Taken after the undo, so that the check below shows that the rename itself does not raise the
  // revision.
  const int64_t revision = d->Revision();
  // Subscribed before the rename, or its event would be missed.
  auto sub = d->Subscribe();

  // Shop.vnt is the only document in its folder, so four moves follow: the assets, the document
  // and the comments inside Shop, then the folder Shop to Store.
  auto renamed = p.m->Rename(id, "Store");
  ASSERT_TRUE(renamed) << renamed.error().Text();
  const std::string newPath = p.Docs("Store/Store.vnt");
  EXPECT_EQ(renamed->OldPath, oldPath);
  EXPECT_EQ(renamed->NewPath, newPath);
  EXPECT_EQ(p.home.dir.Names("documents"), std::vector<std::string>{"Store"});
  EXPECT_EQ(p.home.dir.Names("documents/Store"),
            (std::vector<std::string>{"Store-assets", "Store.vnt", "Store.vnt.comments.json"}));
  EXPECT_EQ(TestDir::Read(p.Docs("Store/Store-assets/a.png")), "png");

  // The id stays with the document under its new path.
  EXPECT_EQ(d->Path(), newPath);
  EXPECT_EQ(d->ID(), id);
  EXPECT_EQ(p.m->IDFor(newPath), id);
  EXPECT_EQ(p.m->PathFor(id), newPath);
  // The new path takes the place of the old one in the recents instead of joining it.
  EXPECT_EQ(p.recents->Paths(), std::vector<std::string>{newPath});
  EXPECT_NE(TestDir::Read(p.home.dir / "ids.json").find(fmt::format(R"("{}":"{}")", newPath, id)),
            std::string::npos);
  // Events of type "changed" may come first and are skipped until the rename's own event arrives.
  Event e = testing::Next(sub);
  while (e.Type == "changed") e = testing::Next(sub);
  EXPECT_EQ(e.Type, "renamed");
  EXPECT_EQ(testing::Text(e.Data), fmt::format(R"({{"name":"Store","path":"{}"}})", newPath));

  // Texts that begin with the old asset folder follow it; nothing else changes.
  EXPECT_EQ(d->Revision(), revision);
  EXPECT_EQ(URLOf(*d), "./Store-assets/b.png");
  const json::Value r1 = d->Tree()->Find("r1").node;
  EXPECT_EQ(r1.Get("name").AsString(), "see ./Shop-assets/a.png");
  // Only the value is rewritten; the key keeps the old folder name.
  EXPECT_EQ(testing::Text(r1.Get("data")), R"({"./Shop-assets/k":"./Store-assets/v"})");
  // The prefix ends in a slash, "./Shop-assets/", so the X after "assets" prevents a match.
  EXPECT_EQ(d->Tree()->Find("r2").node.Get("content").AsString(), "./Shop-assetsX/b.png");
  EXPECT_NE(TestDir::Read(newPath).find("./Store-assets/b.png"), std::string::npos);
  // The current tree holds b. One undo gives a, and two redos lead through b to c, so both stacks
  // are exercised.
  ASSERT_TRUE(d->Undo());
  EXPECT_EQ(URLOf(*d), "./Store-assets/a.png");
  ASSERT_TRUE(d->Redo());
  ASSERT_TRUE(d->Redo());
  EXPECT_EQ(URLOf(*d), "./Store-assets/c.png");
  // Every step of the history follows, down to the tree the document was created with.
  for (const char* url : {"./Store-assets/b.png", "./Store-assets/a.png"}) {
    ASSERT_TRUE(d->Undo());
    EXPECT_EQ(URLOf(*d), url);
  }
  // The third undo removes the first SetURL and reaches the tree as created, which has no r1.
  // Nothing lies below it.
  ASSERT_TRUE(d->Undo());
  EXPECT_FALSE(d->Tree()->Find("r1").ok);
  EXPECT_EQ(d->Undo().error().Text(), "nothing to undo");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(d->Redo());
  EXPECT_EQ(URLOf(*d), "./Store-assets/c.png");

  // A new document at the old path cannot take the id the renamed one kept.
  ASSERT_TRUE(fsx::MkdirAll(p.Docs("Shop"), 0755));
  auto fresh = p.m->Open(oldPath);
  ASSERT_TRUE(fresh) << fresh.error().Text();
  // The plain id of this path still belongs to the renamed document, so the new one gets an id
  // derived from the path with "#2" added.
  EXPECT_EQ((*fresh)->ID(), IDForPath(oldPath + "#2"));
  EXPECT_EQ(p.m->IDFor(newPath), id);
}

TEST(Rename, RefusesTakenNamesAndUnknownIds) {
  Projects p;
  auto shop = p.Create("Shop");
  ASSERT_TRUE(shop && p.Create("Store"));
  ASSERT_TRUE(fsx::MkdirAll(p.Docs("Shop/Market-assets"), 0755));
  const std::string id = shop->ID();
  // The names are refused for different reasons. "Store" would move the sole document's folder
  // onto the existing Store folder; "Market" meets the Market-assets folder made above.
  for (const char* name : {"Store", "Market"}) {
    SCOPED_TRACE(name);
    auto r = p.m->Rename(id, name);
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), ErrNameTaken)) << r.error().Text();
    EXPECT_EQ(r.error().Text(), "a project with this name already exists in its folder");
    EXPECT_EQ(shop->Path(), p.Docs("Shop/Shop.vnt"));
  }
  EXPECT_TRUE(Exists(p.Docs("Shop/Shop.vnt")));

  // The same name (extension or not) changes nothing.
  for (const char* name : {"Shop", "Shop.vnt"}) {
    // The extension is trimmed and the old one put back, so both names give the old path and
    // Rename returns before it looks for taken names.
    auto same = p.m->Rename(id, name);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->OldPath, p.Docs("Shop/Shop.vnt"));
    EXPECT_EQ(same->NewPath, p.Docs("Shop/Shop.vnt"));
  }

  auto unknown = p.m->Rename("000000000000", "X");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(base::Is(unknown.error(), ErrUnknownDocument));

  // A change of letter case only skips the checks and still moves everything.
  auto lower = p.m->Rename(id, "shop");
  ASSERT_TRUE(lower) << lower.error().Text();
  // The folder changes case along with the file, and Market-assets, which is not this document's
  // asset folder, travels inside it.
  EXPECT_EQ(lower->NewPath, p.Docs("shop/shop.vnt"));
  EXPECT_EQ(p.home.dir.Names("documents/shop"),
            (std::vector<std::string>{"Market-assets", "shop.vnt"}));
}

TEST(Rename, ADocumentNotOpenHereIsLockedWhileMovedAndSharedFoldersStay) {
  Projects p;
  auto pair = p.Create("Pair");
  ASSERT_TRUE(pair);
  auto other = p.m->Open(p.Docs("Pair/Other.vnt"));
  ASSERT_TRUE(other);
  const std::string pairID = pair->ID(), otherID = (*other)->ID();
  // Forgetting both documents leaves them closed here, so Rename has to lock and load the file
  // itself.
  p.m->Forget(pairID);
  p.m->Forget(otherID);

  auto r = p.m->Rename(pairID, "Couple");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->NewPath, p.Docs("Pair/Couple.vnt")) << "the folder holds another document";
  // The document was loaded for the move alone: it is not added to the open ones, and its lock is
  // released when Rename returns.
  EXPECT_EQ(p.m->Get(pairID), nullptr);
  EXPECT_FALSE(Exists(p.home.dir / ("run/locks/" + pairID + ".lock")));
  EXPECT_EQ(p.m->PathFor(pairID), p.Docs("Pair/Couple.vnt"));

  // Another process holds Other.vnt: refused at once (the fake clock would never end a wait).
  FileLocks elsewhere(p.home.dir / "run/locks");
  // A second FileLocks on the same lock folder plays the other process.
  ASSERT_TRUE(elsewhere.Try(otherID, p.Docs("Pair/Other.vnt")));
  auto busy = p.m->Rename(otherID, "Else");
  ASSERT_FALSE(busy);
  EXPECT_NE(base::As<BusyError>(busy.error()), nullptr) << busy.error().Text();
  EXPECT_TRUE(Exists(p.Docs("Pair/Other.vnt")));
}

TEST(Rename, AFailedSaveRestoresFilesTreeAndPath) {
  Projects p;
  auto d = p.Create("Shop");
  ASSERT_TRUE(d);
  ASSERT_TRUE(fsx::MkdirAll(p.Docs("Shop/Shop-assets"), 0755));
  ASSERT_TRUE(SetURL(*d, "./Shop-assets/a.png"));
  // Makes the save inside the rename fail, at a point where the asset folder and the document
  // already have their new names and must be moved back.
  p.ops.failTempOpen = true;
  auto r = p.m->Rename(d->ID(), "Store");
  p.ops.failTempOpen = false;
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with("save renamed document: write ")) << r.error().Text();
  // The project folder is renamed only after the save, so it was never moved.
  EXPECT_EQ(p.home.dir.Names("documents"), std::vector<std::string>{"Shop"});
  EXPECT_EQ(p.home.dir.Names("documents/Shop"),
            (std::vector<std::string>{"Shop-assets", "Shop.vnt"}));
  EXPECT_EQ(d->Path(), p.Docs("Shop/Shop.vnt"));
  EXPECT_EQ(URLOf(*d), "./Shop-assets/a.png");
  // The undo steps were restored along with the tree: one step back and one forward must give the
  // old URL again.
  ASSERT_TRUE(d->Undo());
  ASSERT_TRUE(d->Redo());
  EXPECT_EQ(URLOf(*d), "./Shop-assets/a.png");
}

}  // namespace
}  // namespace vantle::doc
