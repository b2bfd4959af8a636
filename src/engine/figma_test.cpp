/*
 * Tests the Figma import from its pure steps up to whole imports into a real document. The shift
 * and placeholder tests work on JSON values alone; the others build a Figma file in memory, run
 * ImportFigma through a FigmaProject and compare the answer with the document's tree and the asset
 * folder on disk. FigmaProject starts an engine over a fresh home, creates the document "P" and
 * fills it before the import. Several tests then call Undo once or compare the tree's text to show
 * that an import is applied as a whole or not at all.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "figma/convert_testing.h"
#include "figma/errors.h"
#include "schema/node.h"

namespace vantle::engine {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;
using figma::testing::Blob;
using figma::testing::Change;
using figma::testing::FileBuilder;
using figma::testing::Guid;
using figma::testing::kPage;
using figma::testing::Paged;
using figma::testing::Size;
using figma::testing::Translate;
using figma::testing::Tree;
using testing::JSON;
using testing::Text;

// The header of a PNG of w by h: all that the upload's content check reads.
std::string figmaPNG(uint32_t w, uint32_t h) {
  // The length is given because the literal holds zero bytes, at which a plain C string would end:
  // 8 bytes of signature, 4 of chunk length (13) and 4 of chunk name make 16.
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h}) {
    // PNG stores numbers with the high byte first, so a width of 4 becomes the bytes 0, 0, 0, 4.
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
  }
  // Width and height are 8 of the header's 13 bytes and the first five here complete it: 8 bits
  // per channel, colour type 6 (RGB with alpha), and three zeros. The last four zeros fill the
  // checksum field.
  out += std::string("\x08\x06\0\0\0" "\0\0\0\0", 9);
  return out;
}

// The raw bytes of a hash given in hexadecimal.
std::string rawHash(const std::string& hex) {
  // Takes two digits at a time, so "0a0b" gives the two bytes 0x0a and 0x0b. A single digit left
  // at the end is dropped, and a pair that starts with no hexadecimal digit makes stoi throw.
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A paint list with one visible image paint. The paint carries the hash as raw bytes, while
// AddImage takes the same hash in hexadecimal, so tests can use one string for both.
Tree imageFill(const std::string& hexHash) {
  return Tree::List({Tree::Map({{"type", "IMAGE"},
                                {"visible", true},
                                {"image", Tree::Map({{"hash", Blob{rawHash(hexHash)}}})}})});
}

// A Figma frame of w by h at (x, y) under parent, with more members.
Tree frame(int guid, int parent, double x, double y, double w, double h, Tree::MapT extra = {},
           std::string position = "a") {
  // The name comes from the guid, and the extra members follow the three set here. The position
  // text orders siblings, which is why tests pass "a", "b" and so on.
  Tree::MapT m = {{"name", "F" + std::to_string(guid)}, {"size", Size(w, h)}, {"transform", Translate(x, y)}};
  for (auto& member : extra) m.push_back(std::move(member));
  return Change(guid, parent, "FRAME", std::move(m), std::move(position));
}

// A 10 by 10 rectangle at its parent's origin, for tests where just the fill or the order matters.
Tree rect(int guid, int parent, Tree::MapT extra, std::string position) {
  Tree::MapT m = {{"name", "R" + std::to_string(guid)}, {"size", Size(10, 10)}, {"transform", Translate(0, 0)}};
  for (auto& member : extra) m.push_back(std::move(member));
  return Change(guid, parent, "RECTANGLE", std::move(m), std::move(position));
}

// A running engine with one open document. The member order matters: the engine is started from
// home, so home must be built first, and on the way out the document goes before the engine and
// the engine before its folder.
struct FigmaProject {
  testing::Home home;
  std::shared_ptr<Engine> e = home.Start();
  std::shared_ptr<doc::Document> d;
  explicit FigmaProject(std::string_view children = "[]") {
    auto made = e->Create({}, "P");
    EXPECT_TRUE(made) << made.error().Text();
    // ASSERT macros cannot be used in a constructor, so a failed Create is recorded above and the
    // rest is skipped, leaving d null.
    if (!made) return;
    d = *made;
    json::Value kids = JSON(children);
    // Sets the starting content straight into the tree, before any import, so a single Undo in a
    // test takes back just the import.
    EXPECT_TRUE(d->Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, kids);
      return base::Ok();
    }));
  }
  base::Result<FigmaImport> import(const FileBuilder& f, std::string_view page = "") {
    return e->Projects().ImportFigma(base::Background(), *d, page, f.file());
  }
  // Reads the tree anew on each call, so a test sees the state after its last step. A failed read
  // is recorded and gives an empty document.
  schema::Document tree() const {
    auto t = d->Tree();
    EXPECT_TRUE(t) << t.error().Text();
    return t ? *t : schema::Document();
  }
  json::Value node(std::string_view id) const { return tree().Find(id).node; }
  std::vector<std::string> stored() const {
    std::vector<std::string> names;
    // Assets lie in a folder beside the document file. It may not exist when nothing was ever
    // stored, which counts as no files.
    const fs::path dir = fs::path(d->Path()).parent_path() / "P-assets";
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting makes the names comparable by index.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(FigmaShift, MovesTopLevelNodesAndRoundsToHundredths) {
  std::vector<json::Value> nodes = {
      JSON(R"({"x":10,"y":20,"children":[{"x":5,"y":5}]})"),
      JSON(R"({"name":"no position"})"),
      JSON(R"({"x":0.375,"y":-0.004})"),
      JSON(R"({"x":"fit_content","y":1.125})"),
  };
  // The inputs 0.375 and 1.125 are exact in binary, so the sums 1.875 and -0.875 are true halves
  // and test the rounding itself rather than a representation error.
  shift(nodes, 1.5, -2);
  // The child keeps its 5, 5, as it is placed relative to the node that moved.
  EXPECT_EQ(Text(nodes[0]), R"({"children":[{"x":5,"y":5}],"x":11.5,"y":18})");
  EXPECT_EQ(Text(nodes[1]), R"({"name":"no position","x":1.5,"y":-2})");
  // Halves go away from zero.
  EXPECT_EQ(Text(nodes[2]), R"({"x":1.88,"y":-2})");
  // A text in place of a number counts as 0, so x becomes 0 + 1.5 and the text is overwritten.
  EXPECT_EQ(Text(nodes[3]), R"({"x":1.5,"y":-0.88})");
}

TEST(FigmaResolveImages, PlaceholdersBecomeAddressesOrGrey) {
  // "bb" has an empty address, as after a refused upload, and "cc" is left out on purpose, so both
  // ways to grey are covered.
  const std::map<std::string, std::string> stored = {{"aa", "./P-assets/figma-aa-x1.png"}, {"bb", ""}};
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  } cases[] = {
      {"stored fill keeps its other members",
       R"({"fill":{"mode":"cover","type":"image","url":"figma-image:aa"}})",
       R"({"fill":{"mode":"cover","type":"image","url":"./P-assets/figma-aa-x1.png"}})"},
      {"refused image becomes grey", R"({"fill":{"type":"image","url":"figma-image:bb"}})", R"({"fill":"#D9D9D9"})"},
      {"unknown hash becomes grey", R"({"stroke":{"type":"image","url":"figma-image:cc"}})",
       R"({"stroke":"#D9D9D9"})"},
      {"paint lists, deep in children",
       R"({"children":[{"children":[{"fill":["#FFFFFF",{"type":"image","url":"figma-image:bb"},)"
       R"({"type":"image","url":"figma-image:aa"}]}]}]})",
       R"({"children":[{"children":[{"fill":["#FFFFFF","#D9D9D9",)"
       R"({"type":"image","url":"./P-assets/figma-aa-x1.png"}]}]}]})"},
      {"other addresses stay", R"({"fill":{"type":"image","url":"./x.png"},"url":"figma-imag"})",
       R"({"fill":{"type":"image","url":"./x.png"},"url":"figma-imag"})"},
  };
  for (const Case& c : cases) {
    // A fresh list per case, because resolveImages changes the nodes in place. In the last case
    // "figma-imag" is shorter than the prefix and must not be taken for a placeholder.
    std::vector<json::Value> nodes = {JSON(c.in)};
    resolveImages(nodes, stored);
    EXPECT_EQ(Text(nodes[0]), c.want) << c.name;
  }
}

TEST(FigmaImport, OnePageGoesBesideThePageContentAsOneUndoStep) {
  // Page p2 ends at x 1200 (the text without a number width counts as 0 wide) and starts at
  // y -40; page p1, further right, must not count.
  FigmaProject p(R"([
    {"id":"p1","type":"page","name":"One","children":[
      {"id":"far","type":"frame","x":9000,"y":-500,"width":10,"height":10}]},
    {"id":"p2","type":"page","name":"Two","children":[
      {"id":"a","type":"frame","x":1000,"y":20,"width":200,"height":100},
      {"id":"b","type":"rectangle","x":0,"y":-40,"width":50,"height":50},
      {"id":"t","type":"text","content":"Hi","fill":"#000000","x":1150,"y":0,"width":"fit_content"}]}])");
  FileBuilder f;
  Paged(f).Add(frame(10, kPage, 40, 60, 100, 50, {}, "a")).Add(frame(11, kPage, 140, 100.5, 30, 30, {}, "b"));
  // Kept to compare after the undo, when the page must hold as many layers as before.
  const size_t before = p.tree().Canvas("p2").Size();

  auto r = p.import(f, "p2");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Layers, 2);
  EXPECT_EQ(r->Pages, 0);
  ASSERT_THAT(r->IDs, SizeIs(2));
  // The text is compared whole, which also shows that "warnings" is absent when there are none.
  EXPECT_EQ(Text(r->ToJSON()), R"({"layers":2,"pages":0,"ids":[")" + r->IDs[0] + R"(",")" + r->IDs[1] + R"("]})");
  schema::Document t = p.tree();
  EXPECT_EQ(t.PageOf(r->IDs[0]), "p2");
  EXPECT_EQ(t.PageOf(r->IDs[1]), "p2");
  json::Value first = t.Find(r->IDs[0]).node, second = t.Find(r->IDs[1]).node;
  // The import's left edge is 40 and its top 60. The offset is therefore 80 + 1200 - 40 = 1240
  // across and -40 - 60 = -100 down: 40 goes to 1280 and 140 to 1380, while 60 goes to -40 and
  // 100.5 to 0.5.
  EXPECT_EQ(first.Get("x").AsNumber(), 1280);
  EXPECT_EQ(first.Get("y").AsNumber(), -40);
  EXPECT_EQ(second.Get("x").AsNumber(), 1380);
  EXPECT_EQ(second.Get("y").AsNumber(), 0.5);

  // One Undo must remove both frames, since they were inserted by one edit.
  ASSERT_TRUE(p.d->Undo());
  EXPECT_EQ(p.tree().Canvas("p2").Size(), before);
  EXPECT_FALSE(p.tree().Find(r->IDs[0]).ok);
  EXPECT_FALSE(p.tree().Find(r->IDs[1]).ok);
}

TEST(FigmaImport, IntoAnEmptyPageTheGroupStartsAtTheOrigin) {
  FigmaProject p;
  FileBuilder f;
  // The smallest x (-300) and the smallest y (200) come from different frames. The group moves by
  // (300, -200), which gives (0, 50) and (200, 0), so neither frame itself sits at the origin.
  Paged(f).Add(frame(10, kPage, -300, 250, 100, 50, {}, "a")).Add(frame(11, kPage, -100, 200, 30, 30, {}, "b"));
  auto r = p.import(f);
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_THAT(r->IDs, SizeIs(2));
  EXPECT_EQ(Text(p.node(r->IDs[0]).Get("x")) + "," + Text(p.node(r->IDs[0]).Get("y")), "0,50");
  EXPECT_EQ(Text(p.node(r->IDs[1]).Get("x")) + "," + Text(p.node(r->IDs[1]).Get("y")), "200,0");
}

TEST(FigmaImport, SeveralPagesBecomeNewPagesWithTheirNamesAndPositions) {
  FigmaProject p;
  FileBuilder f;
  Paged(f)
      .Add(Change(2, 0, "CANVAS", {{"name", "Second"}}, "b"))
      .Add(Change(3, 0, "CANVAS", {{"name", "Empty"}}, "c"))
      .Add(frame(10, kPage, 40, 60, 100, 50, {}, "a"))
      .Add(frame(11, kPage, 400, 60, 100, 50, {}, "b"))
      .Add(frame(12, 2, -20, 7, 10, 10, {}, "a"));
  auto r = p.import(f);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Pages, 3);  // the empty page comes along
  // Two layers on the first page, one on the second and none on the third.
  EXPECT_EQ(r->Layers, 3);
  // One id per insert, and an insert here is a page: the ids name the three pages and not the
  // three layers.
  ASSERT_THAT(r->IDs, SizeIs(3));
  schema::Document t = p.tree();
  std::vector<std::string> names;
  for (const json::Value& page : t.Pages()) names.push_back(page.Get("name").AsString());
  EXPECT_THAT(names, ElementsAre("Page", "Second", "Empty"));
  EXPECT_EQ(schema::NodeID(t.Pages()[0]), r->IDs[0]);
  EXPECT_EQ(schema::NodeID(t.Pages()[2]), r->IDs[2]);
  json::Value second = t.Canvas(r->IDs[1]);
  ASSERT_EQ(second.Size(), 1u);
  // Nodes on a new page keep their Figma positions, even negative ones; just the import onto an
  // existing page moves them.
  EXPECT_EQ(second.At(0).Get("x").AsNumber(), -20);
  EXPECT_EQ(second.At(0).Get("y").AsNumber(), 7);
  json::Value first = t.Canvas(r->IDs[0]);
  ASSERT_EQ(first.Size(), 2u);
  EXPECT_EQ(first.At(1).Get("x").AsNumber(), 400);
  EXPECT_EQ(t.Canvas(r->IDs[2]).Size(), 0u);

  // The three pages came in one edit, so a single Undo removes them all.
  ASSERT_TRUE(p.d->Undo());
  EXPECT_TRUE(p.tree().Pages().empty());
}

// The first two files convert well but hold no layers, so the import refuses them itself; the
// second shows that empty pages alone do not count. The third fails already in the conversion,
// whose text is then appended to the engine's.
TEST(FigmaImport, NothingImportableFailsWithTheEngineError) {
  struct Case {
    const char* name;
    std::function<void(FileBuilder&)> build;
    std::string want;
  } cases[] = {
      {"one empty page", [](FileBuilder& f) { Paged(f); },
       "not a Figma file or selection: nothing in it could be imported"},
      {"two empty pages", [](FileBuilder& f) { Paged(f).Add(Change(2, 0, "CANVAS", {{"name", "B"}}, "b")); },
       "not a Figma file or selection: nothing in it could be imported"},
      {"no page at all", [](FileBuilder&) {},
       "not a Figma file or selection: figma: not a Figma file: it holds no layers"},
  };
  for (const Case& c : cases) {
    // The document starts with a frame, so that a change to it would show in the tree's text.
    FigmaProject p(R"([{"id":"keep","type":"frame","x":0,"y":0,"width":10,"height":10}])");
    const std::string before = doc::testing::TreeText(*p.d);
    FileBuilder f;
    c.build(f);
    auto r = p.import(f);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Text(), c.want) << c.name;
    EXPECT_TRUE(base::Is(r.error(), ErrNotFigma)) << c.name;
    // The reader's error is printed, not kept: the route tells the two apart by identity.
    EXPECT_FALSE(base::Is(r.error(), figma::ErrNotFigma)) << c.name;
    EXPECT_EQ(doc::testing::TreeText(*p.d), before) << c.name;
  }
}

TEST(FigmaImport, ImagesAreStoredAndRefusedOnesTurnGrey) {
  const std::string good = "0123456789abcdef0123456789abcdef01234567";
  const std::string twin = "0123456789ffffff0123456789abcdef01234567";  // same first eight
  const std::string bad = "ffee000000000000000000000000000000000000";
  FigmaProject p;
  FileBuilder f;
  Paged(f)
      .Add(frame(10, kPage, 0, 0, 100, 100, {{"fillPaints", imageFill(good)}}, "a"))
      .Add(rect(11, 10, {{"fillPaints", imageFill(bad)}}, "a"))
      .Add(rect(12, 10, {{"fillPaints", imageFill(twin)}}, "b"))
      .Add(frame(13, kPage, 200, 0, 10, 10, {{"fillPaints", imageFill(bad)}}, "b"))
      .AddImage(good, figmaPNG(4, 3))
      .AddImage(twin, figmaPNG(2, 2))
      .AddImage(bad, "not an image");
  auto r = p.import(f);
  ASSERT_TRUE(r) << r.error().Text();
  // The bad image fills both a nested rectangle and a top-level frame, but there is one warning:
  // images are stored once per hash, not once per fill.
  ASSERT_THAT(r->Warnings, SizeIs(1));
  EXPECT_THAT(r->Warnings[0], StartsWith("an image fill could not be stored ("));
  EXPECT_THAT(r->Warnings[0], HasSubstr(") and became gray"));

  // The twins share their base name and still get a file each.
  std::vector<std::string> files = p.stored();
  // Three images went in and the bad one left no file behind.
  ASSERT_THAT(files, SizeIs(2));
  EXPECT_THAT(files[0], StartsWith("figma-01234567-"));
  EXPECT_THAT(files[1], StartsWith("figma-01234567-"));
  EXPECT_NE(files[0], files[1]);

  ASSERT_THAT(r->IDs, SizeIs(2));
  json::Value top = p.node(r->IDs[0]);
  const std::string goodURL = top.Get("fill").Get("url").AsString();
  EXPECT_THAT(goodURL, StartsWith("./P-assets/figma-01234567-"));
  // The children follow their position texts: first the rectangle with the bad image, then the one
  // with the twin.
  json::Value kids = schema::NodeChildren(top);
  ASSERT_EQ(kids.Size(), 2u);
  EXPECT_EQ(Text(kids.At(0).Get("fill")), R"("#D9D9D9")");
  const std::string twinURL = kids.At(1).Get("fill").Get("url").AsString();
  EXPECT_THAT(twinURL, StartsWith("./P-assets/figma-01234567-"));
  // Each fill must get the address stored under its own full hash, although the first eight
  // characters agree.
  EXPECT_NE(twinURL, goodURL);
  EXPECT_EQ(Text(p.node(r->IDs[1]).Get("fill")), R"("#D9D9D9")");
  // Goes from the address in the node back to the file, which shows that the address resolves and
  // that the bytes were stored unchanged.
  auto goodPath = p.d->AssetPath(goodURL);
  ASSERT_TRUE(goodPath);
  EXPECT_EQ(fsx::TestDir::Read(*goodPath), figmaPNG(4, 3));
}

TEST(FigmaImport, AClipboardSelectionImportsGreyFillsAndStoresNothing) {
  // A copied selection carries no image files: the conversion turns its image fills grey.
  FigmaProject p;
  FileBuilder f;
  // The frame names an image by hash, but no AddImage supplies its bytes.
  Paged(f).Add(frame(10, kPage, 0, 0, 100, 100, {{"fillPaints", imageFill("aabbccdd")}}, "a"));
  auto r = p.import(f);
  ASSERT_TRUE(r) << r.error().Text();
  // The warning must come from the conversion; the upload step had no image to refuse.
  ASSERT_THAT(r->Warnings, SizeIs(1));
  EXPECT_THAT(r->Warnings[0], HasSubstr("image"));
  EXPECT_THAT(r->Warnings[0], ::testing::Not(HasSubstr("could not be stored")));
  ASSERT_THAT(r->IDs, SizeIs(1));
  EXPECT_EQ(Text(p.node(r->IDs[0]).Get("fill")), R"("#D9D9D9")");
  EXPECT_THAT(p.stored(), SizeIs(0));
}

TEST(FigmaImport, AFailedEditChangesNothingAndKeepsStoredImages) {
  // The request went away before the run: the edit fails as a whole and the document stays.
  FigmaProject p(R"([{"id":"pg","type":"page","name":"A","children":[]}])");
  const std::string before = doc::testing::TreeText(*p.d);
  const std::string hash = "0a0b0c0d0e";
  FileBuilder f;
  // Two pages, so the import takes the path that makes new pages, and one image that can be
  // stored.
  Paged(f).Add(Change(2, 0, "CANVAS", {{"name", "B"}}, "b"))
      .Add(frame(10, kPage, 0, 0, 100, 100, {{"fillPaints", imageFill(hash)}}, "a"))
      .AddImage(hash, figmaPNG(1, 1));
  auto cancelled = base::WithCancel(base::Background());
  // Cancelled before the import starts. Conversion and image storage are not given the context, so
  // the edit is the first step that can notice it.
  cancelled.second();
  auto r = p.e->Projects().ImportFigma(cancelled.first, *p.d, "", f.file());
  ASSERT_FALSE(r);
  // The edit's error reaches the caller as it is and is not turned into ErrNotFigma.
  EXPECT_TRUE(base::Is(r.error(), ErrBadEdit)) << r.error().Text();
  EXPECT_EQ(doc::testing::TreeText(*p.d), before);
  // The image was written before the edit ran, and a failed edit does not remove it.
  EXPECT_THAT(p.stored(), SizeIs(1));
}

}  // namespace
}  // namespace vantle::engine
