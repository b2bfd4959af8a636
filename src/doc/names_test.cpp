#include "doc/names.h"

#include <string>

#include <gtest/gtest.h>

#include "doc/actor.h"
#include "fsx/testdir.h"

namespace vantle::doc {
namespace {

TEST(SafeName, Cases) {
  const std::string a100(100, 'a');
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"Hello: World?", "Hello World"},
      {"a/b\\c*d\"e<f>g|h", "a b c d e f g h"},
      {"  tabs\tand\nlines\x01here  ", "tabs and lines here"},
      {"\xc2\x85next\xc2\xa0line", "next line"},  // U+0085 is a control, U+00A0 a space
      {".hidden.", "hidden"},
      {". . ..", "untitled"},
      {"", "untitled"},
      {a100, std::string(80, 'a')},
      // Characters are counted before spaces collapse: the 81st is dropped with the rest.
      {std::string(79, 'b') + "    c", std::string(79, 'b')},
      {"Café — Menü", "Café — Menü"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeName(c.in), c.want) << c.in;
}

TEST(Names, DocumentExtensions) {
  struct Case {
    const char* path;
    bool doc;
    const char* trimmed;
  } cases[] = {
      {"/p/Shop.vnt", true, "/p/Shop"},
      {"/p/Shop.VNT", true, "/p/Shop"},
      {"old.Vantle", true, "old"},
      {".vnt", true, ""},
      {"/p/Shop.vnt/notes", false, "/p/Shop.vnt/notes"},
      {"/p.vnt/Shop", false, "/p.vnt/Shop"},
      {"Shop.txt", false, "Shop.txt"},
      {"Shop", false, "Shop"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDocumentPath(c.path), c.doc) << c.path;
    EXPECT_EQ(TrimExt(c.path), c.trimmed) << c.path;
  }
  EXPECT_EQ(DisplayName("/p/Shop/Shop.vnt"), "Shop");
}

// Paths from outside name a document, or a free name that becomes one; anything else is
// refused before a file is made.
TEST(Names, CheckDocumentPath) {
  fsx::TestDir dir;
  fsx::TestDir::Write(dir / "passwd", "root:x:0:0");
  const std::string nul("notes.vnt\0.txt", 14);
  struct Case {
    std::string path;
    bool absolute;
    std::string error;  // "" when the path passes
  } cases[] = {
      {dir / "Shop.vnt", true, ""},
      {dir / "old.VANTLE", true, ""},
      {dir / "fresh", true, ""},  // nothing there: opening adds .vnt
      {"Shop.vnt", false, ""},
      {"Shop.vnt", true, R"(document path "Shop.vnt" is not absolute; give the full path of the .vnt file)"},
      {dir / nul, true, "document path contains a NUL byte"},
      {dir / "notes.txt", true, "\"" + (dir / "notes.txt") + "\" is not a .vnt document; document paths end in .vnt"},
      {dir / "passwd", true, "\"" + (dir / "passwd") + "\" is not a .vnt document; document paths end in .vnt"},
      {dir.Path(), true, "\"" + dir.Path() + "\" is not a .vnt document; document paths end in .vnt"},
      // A file name that is the extension alone, however it is spelled.
      {"/.vnt", true, R"(document path "/.vnt" has no name before its extension)"},
      {dir / ".Vantle", true, "document path \"" + (dir / ".Vantle") + "\" has no name before its extension"},
      {dir / "new/.vnt/", true, "document path \"" + (dir / "new/.vnt/") + "\" has no name before its extension"},
      {dir / "a.vnt.vnt", true, ""},
  };
  for (const Case& c : cases) {
    auto st = CheckDocumentPath(c.path, c.absolute);
    EXPECT_EQ(st ? "" : st.error().Text(), c.error) << c.path;
  }
}

TEST(Names, IDForPathHashesThePathAsGiven) {
  EXPECT_EQ(IDForPath("/home/u/Shop/Shop.vnt"), "03130b667d60");
  // No cleaning: another spelling of the same file is another id.
  EXPECT_EQ(IDForPath("/home/u/Shop/../Shop/Shop.vnt"), "c2e718372475");
}

TEST(Actor, TravelsWithTheContext) {
  const base::Context bg;
  EXPECT_EQ(ActorFrom(bg), "");
  const base::Context user = WithActor(bg, "user");
  auto [child, cancel] = base::WithCancel(user);
  EXPECT_EQ(ActorFrom(child), "user");
  EXPECT_EQ(ActorFrom(WithActor(child, "session-7")), "session-7");
  cancel();
}

}  // namespace
}  // namespace vantle::doc
