// .fig archives: entries, names, duplicates and the size limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figma/figma_testing.h"
#include "figma/file.h"
#include "figma/inflate.h"

namespace vantle::figma {
namespace {

using testing::DeflatedEntry;
using testing::DeflatedZerosEntry;
using testing::DirectoryEntry;
using testing::Dump;
using testing::KiwiSchema;
using testing::StoredEntry;
using testing::Tree;
using testing::Zip;
using testing::ZipEntry;

// Builds a canvas with a single node change carrying this name, so a test can tell from the parsed
// file which canvas entry was used.
std::string canvasNamed(std::string_view name) {
  return testing::CanvasOf(testing::FigmaLikeSchema(),
                           Tree::Map({{"nodeChanges", Tree::List({Tree::Map({{"name", std::string(name)}})})}}));
}

// The name of the single node change of a canvas made by canvasNamed.
std::string nodeName(const File& f) {
  // A wrong number of changes gives "?", which fails the comparison in the test instead of reading
  // past the list. The node itself must have a name, since Find's result is used directly.
  if (f.NodeChanges.size() != 1) return "?";
  return std::string(f.NodeChanges[0].Find("name")->AsString());
}

// An entry that is never read but declares size bytes.
ZipEntry declaring(std::string name, uint32_t size) {
  ZipEntry e = StoredEntry(std::move(name), "");
  // Only the declared size is altered; the data stays empty. parseArchive adds up declared sizes
  // before it looks at the name, so an entry it never opens still counts toward the limits.
  e.size = size;
  return e;
}

TEST(Archive, Reads) {
  std::vector<ZipEntry> entries = {
      DirectoryEntry("images/"),
      StoredEntry("meta.json", R"({"client_meta":{},"file_name":"Landing page","version":1})"),
      DeflatedEntry("canvas.fig", canvasNamed("First")),
      DeflatedEntry("images/0a1b2c", "png bytes"),
      StoredEntry("images/sub/ffee", "jpeg bytes"),
      StoredEntry("thumbnail.png", "not read"),
      StoredEntry("Images/upper", "not an image entry"),
  };
  auto f = Parse(Zip(entries));
  ASSERT_TRUE(f) << f.error().Text();
  EXPECT_EQ(f->Name, "Landing page");
  EXPECT_EQ(nodeName(*f), "First");
  // Images are keyed by the last part of their path, so "images/sub/ffee" becomes "ffee". The
  // prefix is matched with case, which leaves "Images/upper" out.
  EXPECT_EQ(f->Images, (std::map<std::string, std::string>{{"0a1b2c", "png bytes"}, {"ffee", "jpeg bytes"}}));
}

// Each kind of entry replaces its earlier result during the walk: the canvas bytes, the file name
// and the image under the same key.
TEST(Archive, LastOfEqualNamesWins) {
  std::vector<ZipEntry> entries = {
      StoredEntry("canvas.fig", canvasNamed("First")),
      StoredEntry("meta.json", R"({"file_name":"one"})"),
      StoredEntry("images/aa", "old"),
      StoredEntry("canvas.fig", canvasNamed("Second")),
      StoredEntry("meta.json", R"({"file_name":"two"})"),
      StoredEntry("images/aa", "new"),
  };
  auto f = Parse(Zip(entries));
  ASSERT_TRUE(f) << f.error().Text();
  EXPECT_EQ(nodeName(*f), "Second");
  EXPECT_EQ(f->Name, "two");
  EXPECT_EQ(f->Images.at("aa"), "new");

  // A FigJam canvas after a Figma one is the canvas that counts.
  entries.push_back(StoredEntry("canvas.fig", testing::Canvas({"x", "y"}, "fig-jam.")));
  auto jam = Parse(Zip(entries));
  ASSERT_FALSE(jam);
  // Only the last canvas is parsed, after the walk has ended, so the valid Figma canvases before
  // it do not prevent the error.
  EXPECT_TRUE(jam.error().SameAs(ErrFigJam));
}

TEST(Archive, DirectoriesAreSkipped) {
  ZipEntry unixDir = StoredEntry("images/unixdir", "");
  // Unix keeps the file mode in the upper 16 bits of the attributes. The type bits of 040755 are
  // 0040000, which marks a directory although the name has no trailing slash.
  unixDir.externalAttrs = 040755u << 16;
  ZipEntry dosDir = StoredEntry("images/dosdir", "");
  // The high byte of this field is the creator system and the low byte the version, so 20 means
  // system 0.
  dosDir.madeBy = 20;  // FAT
  dosDir.externalAttrs = 0x10;
  ZipEntry unixFile = StoredEntry("images/unixfile", "f");
  ZipEntry otherSystem = StoredEntry("images/other", "o");
  // The high byte is 7, which isDirectory does not handle. The same 0x10 that marks dosDir as a
  // directory is therefore ignored, and the entry is read as an image.
  otherSystem.madeBy = (7 << 8) | 20;  // attributes of a system that is not read
  otherSystem.externalAttrs = 0x10;
  // Directories do not count toward the declared total either.
  ZipEntry hugeDir = DirectoryEntry("big/");
  // Almost 4 GiB, beyond both the entry limit and the total. The parse succeeds only because
  // directories are skipped before their size is added.
  hugeDir.size = 0xfffffff0u;
  auto f = Parse(Zip({unixDir, dosDir, unixFile, otherSystem, hugeDir, StoredEntry("canvas.fig", canvasNamed("c"))}));
  ASSERT_TRUE(f) << f.error().Text();
  EXPECT_EQ(f->Images, (std::map<std::string, std::string>{{"other", "o"}, {"unixfile", "f"}}));
}

TEST(Archive, Failures) {
  ZipEntry badMethod = StoredEntry("canvas.fig", canvasNamed("c"));
  badMethod.method = 19;  // IBM TERSE: not supported
  ZipEntry badCrc = DeflatedEntry("canvas.fig", canvasNamed("c"));
  // One flipped bit leaves the data intact but makes the checksum disagree. The entry still opens,
  // so the error starts with "read" where the unsupported method gives "open".
  badCrc.crc ^= 1;

  struct Case {
    const char* what;
    std::string data;
    std::string want;  // the text, or its start when it ends in ": "
    const base::Error* is;
    // Tells the plain error from one wrapped with more detail. base::Is accepts both, while SameAs
    // holds only for the error itself, so a missing canvas.fig passes the first and not the
    // second.
    bool itself;
  };
  const Case cases[] = {
      {"empty input", "", "figma: not a Figma file", &ErrNotFigma, true},
      {"not an archive", "PK\x03\x04 but nothing more", "figma: not a Figma file", &ErrNotFigma, true},
      {"FigJam canvas", Zip({StoredEntry("canvas.fig", testing::Canvas({"x", "y"}, "fig-jam."))}),
       "figma: FigJam boards are not supported", &ErrFigJam, true},
      {"no canvas.fig", Zip({DirectoryEntry("images/"), DirectoryEntry("pages/"), StoredEntry("meta.json", "{}")}),
       "figma: not a Figma file: the archive has no canvas.fig", &ErrNotFigma, false},
      {"canvas in a folder", Zip({StoredEntry("x/canvas.fig", canvasNamed("c"))}),
       "figma: not a Figma file: the archive has no canvas.fig", &ErrNotFigma, false},
      {"entry cannot be opened", Zip({badMethod}), "open canvas.fig: ", nullptr, false},
      {"entry read fails", Zip({badCrc}), "read canvas.fig: ", nullptr, false},
      {"damaged canvas", Zip({StoredEntry("canvas.fig", testing::Canvas({"x"}))}),
       "figma: not a Figma file: missing schema or data", &ErrNotFigma, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = Parse(c.data);
    ASSERT_FALSE(f);
    // The rest of such a message is libzip's own wording, so only the part written by the parser
    // is compared.
    if (c.want.ends_with(": ")) {
      EXPECT_TRUE(f.error().Text().starts_with(c.want)) << f.error().Text();
    } else {
      EXPECT_EQ(f.error().Text(), c.want);
    }
    if (c.is != nullptr) {
      EXPECT_TRUE(base::Is(f.error(), *c.is));
      EXPECT_EQ(f.error().SameAs(*c.is), c.itself);
    }
  }
}

TEST(Archive, DeclaredSizes) {
  // Stored without compression, and its own size counts toward the total, which is why the cases
  // near 1 GiB subtract it.
  const ZipEntry canvas = StoredEntry("canvas.fig", canvasNamed("c"));
  const uint32_t mib = 1 << 20;
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    bool ok;
  };
  // Both limits are inclusive. With a at 512 MiB, b at 512 MiB less the canvas, and the canvas
  // itself, the total is exactly 1 GiB and passes; one more byte fails. Three entries of 400 MiB
  // are each within the entry limit but make 1200 MiB, over the total of 1024.
  const Case cases[] = {
      {"one unread entry of 600 MiB", {declaring("thumbnail.png", 600 * mib), canvas}, false},
      {"one entry of 512 MiB", {declaring("thumbnail.png", maxInflated), canvas}, true},
      {"one entry of 512 MiB and a byte", {declaring("thumbnail.png", maxInflated + 1), canvas}, false},
      {"1 GiB in all", {declaring("a", maxInflated), declaring("b", maxInflated - canvas.size), canvas}, true},
      {"1 GiB and a byte in all", {declaring("a", maxInflated), declaring("b", maxInflated - canvas.size + 1), canvas},
       false},
      {"three entries of 400 MiB", {canvas, declaring("a", 400 * mib), declaring("b", 400 * mib), declaring("c", 400 * mib)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = Parse(Zip(c.entries));
    if (c.ok) {
      EXPECT_TRUE(f) << f.error().Text();
    } else {
      ASSERT_FALSE(f);
      EXPECT_EQ(f.error().Text(), "figma: archive is too large");
    }
  }
}

TEST(Archive, EntryCount) {
  std::vector<ZipEntry> entries;
  entries.push_back(StoredEntry("canvas.fig", canvasNamed("c")));
  // Starting at 1 accounts for the canvas, so the archive ends up with exactly maxArchiveEntries
  // entries, a mix of directories and empty files.
  for (size_t i = 1; i < maxArchiveEntries; i++) {
    entries.push_back(i % 2 == 0 ? DirectoryEntry("d" + std::to_string(i) + "/") : StoredEntry("f" + std::to_string(i), ""));
  }
  auto full = Parse(Zip(entries));
  EXPECT_TRUE(full) << full.error().Text();
  // A directory is enough to go over, because the count comes from the archive as a whole before
  // the walk skips anything.
  entries.push_back(DirectoryEntry("one-more/"));
  auto over = Parse(Zip(entries));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Text(), "figma: archive is too large");
}

TEST(Archive, ReadSizes) {
  // An entry that declares ten bytes but inflates past 512 MiB stops there.
  ZipEntry big = DeflatedZerosEntry("images/big", maxInflated + 1);
  // The small declared size passes the check made before reading, so the limit has to be enforced
  // on the bytes as they are inflated.
  big.size = 10;
  auto f = Parse(Zip({StoredEntry("canvas.fig", canvasNamed("c")), big}));
  ASSERT_FALSE(f);
  // The message names the entry, which tells the entry limit from the archive total. After the
  // small canvas the remaining allowance is still well above 512 MiB, so the entry limit is
  // reached first.
  EXPECT_EQ(f.error().Text(), "figma: images/big is too large");
}

TEST(Archive, ReadTotal) {
  // Five entries that declare ten bytes each and inflate to 250 MiB each: within every
  // entry's limit, but past 1 GiB together.
  ZipEntry lying = DeflatedZerosEntry("meta.json", 250 << 20);
  lying.size = 10;
  std::vector<ZipEntry> entries(5, lying);
  entries.push_back(StoredEntry("canvas.fig", canvasNamed("c")));
  auto f = Parse(Zip(entries));
  ASSERT_FALSE(f);
  // Four entries use 1000 MiB and leave 24 MiB of the 1024, so the fifth runs out of allowance
  // while still within its own limit.
  EXPECT_EQ(f.error().Text(), "figma: archive is too large");

  // Four of them stay within 1 GiB.
  entries.erase(entries.begin());
  // The remaining 24 MiB is ample for the canvas, which is read last.
  auto ok = Parse(Zip(entries));
  EXPECT_TRUE(ok) << ok.error().Text();
}

TEST(Archive, MetaFileName) {
  // The name is found by matching text, not by parsing JSON. It runs from the exact key, colon and
  // opening quote to the next quote; without a closing quote the result is empty, and the first
  // match wins.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"file_name":"Design"})", "Design"},
      {R"({"version":2,"file_name":"Ünïcode ✓","x":1})", "Ünïcode ✓"},
      // Only the exact spelling counts: a space after the colon hides the name.
      {R"({"file_name": "Design"})", ""},
      {R"({"file_name" :"Design"})", ""},
      // No unescaping: an escaped quote ends the name.
      {R"({"file_name":"Say \"hi\""})", R"(Say \)"},
      {R"({"file_name":"a\u0041b"})", R"(a\u0041b)"},
      {R"({"file_name":""})", ""},
      {R"({"file_name":"unterminated)", ""},
      {R"({"file_name":"first","file_name":"second"})", "first"},
      {"not json at all", ""},
  };
  for (auto [meta, want] : cases) EXPECT_EQ(metaFileName(meta), want) << meta;
}

}  // namespace
}  // namespace vantle::figma
