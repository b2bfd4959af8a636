#include "platform/zip/archive.h"

#include <gtest/gtest.h>

#include "platform/zip/zip_testing.h"

namespace vantle::zip {
namespace {

using testing::MakeZip;

TEST(Archive, RefusesWhatIsNoArchive) {
  for (std::string_view bytes : {std::string_view(""), std::string_view("not a zip at all")}) {
    auto a = Archive::Open(bytes);
    ASSERT_FALSE(a);
    EXPECT_FALSE(a.error().Text().empty());
  }
}

TEST(Archive, ClassifiesEntries) {
  const std::string bytes = MakeZip({
      {.name = "a.md", .data = "alpha"},
      {.name = "dir/", .data = "", .mode = 040755},
      {.name = "mode-dir", .data = "", .mode = 040755},
      {.name = "link", .data = "/etc/passwd", .mode = 0120777},
      {.name = "fifo", .data = "", .mode = 010644},
      {.name = "plain", .data = "no type bits", .deflate = false, .mode = 0644},
  });
  auto a = Archive::Open(bytes);
  ASSERT_TRUE(a) << a.error().Text();
  ASSERT_EQ(a->Size(), 6u);
  const Kind want[] = {Kind::kFile, Kind::kFolder, Kind::kFolder, Kind::kLink, Kind::kSpecial,
                       Kind::kFile};
  for (size_t i = 0; i < a->Size(); ++i) {
    auto e = a->Entry(i);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, want[i]) << e->name;
  }
  EXPECT_EQ(a->Entry(0)->name, "a.md");
  EXPECT_EQ(a->Entry(0)->size, 5u);
  EXPECT_EQ(a->Read(0, 100).value(), "alpha");
  EXPECT_EQ(a->Read(5, 100).value(), "no type bits");
}

TEST(Archive, ReadStopsAtTheBoundWhateverTheEntryDeclares) {
  const std::string big(3 << 20, 'x');
  const std::string bytes = MakeZip({{.name = "liar", .data = big, .declared = 1024}});
  auto a = Archive::Open(bytes);
  ASSERT_TRUE(a) << a.error().Text();
  EXPECT_EQ(a->Entry(0)->size, 1024u);
  auto part = a->Read(0, (1 << 20) + 1);
  ASSERT_TRUE(part) << part.error().Text();
  EXPECT_EQ(part->size(), (1u << 20) + 1);
  // Unbounded by the claim: the whole entry comes out.
  EXPECT_EQ(a->Read(0, big.size() + 1).value().size(), big.size());
}

TEST(Archive, CorruptOrEncryptedEntriesFail) {
  std::string bytes = MakeZip({{.name = "a", .data = "hello", .deflate = false},
                               {.name = "secret", .data = "xxxxxxxxxxxx1", .encrypted = true}});
  // Flip a byte of the stored data: the CRC no longer matches.
  bytes[30 + 1] ^= 0x20;
  auto a = Archive::Open(bytes);
  ASSERT_TRUE(a) << a.error().Text();
  EXPECT_FALSE(a->Read(0, 100));
  EXPECT_FALSE(a->Read(1, 100));
}

// A NUL inside a stored name would give the entry another name than the archive's (libzip
// makes it a space): such an entry is refused, the others stay readable, and a name with a
// real space is a name like any other.
TEST(Archive, EntryNamedWithANulIsRefused) {
  std::string bytes = MakeZip({{.name = std::string("a\0b.md", 6), .data = "x"},
                               {.name = "a b.md", .data = "y"},
                               {.name = std::string("SKILL.md\0", 9), .data = "z"}});
  // An archive comment that holds a stray end-record signature does not hide the directory.
  const std::string comment = std::string("PK\x05\x06", 4) + std::string(30, 'c');
  bytes[bytes.size() - 2] = static_cast<char>(comment.size());
  bytes += comment;
  auto a = Archive::Open(bytes);
  ASSERT_TRUE(a) << a.error().Text();
  ASSERT_EQ(a->Size(), 3u);
  auto first = a->Entry(0);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().Text(), R"(entry "a\x00b.md": name contains a NUL byte)");
  EXPECT_EQ(a->Entry(1).value().name, "a b.md");
  EXPECT_EQ(a->Read(1, 10).value(), "y");
  auto last = a->Entry(2);
  ASSERT_FALSE(last);
  EXPECT_EQ(last.error().Text(), R"(entry "SKILL.md\x00": name contains a NUL byte)");
}

}  // namespace
}  // namespace vantle::zip
