#include "doc/names.h"

#include <string>

#include <gtest/gtest.h>

#include "doc/actor.h"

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
