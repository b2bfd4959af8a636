/*
 * Checks how header values are picked and how a body is measured against its limit before it is
 * kept. A fake reader hands out bytes in small chunks and counts them, so a test can tell how far
 * ReadBody read and not only what it answered. The same limit is then tried on bytes in memory and
 * on a file, and a failure to read is told apart from a body that is too large.
 */
#include "desktop/dialogs/raw_body.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace vantle::desktop::dialogs {
namespace {

// A body still to be read: size bytes of 'z', delivered in chunks, with or without a declared
// length; it counts what it handed out.
class FakeBodyReader : public commands::BodyReader {
 public:
  // The default chunk of 7 does not divide the limit of 100, so the boundary falls inside a chunk:
  // 14 full chunks make 98 bytes, and the next read has to deal with the edge.
  FakeBodyReader(size_t size, std::optional<uint64_t> declared, size_t chunk = 7)
      : size_(size), declared_(declared), chunk_(chunk) {}
  std::optional<uint64_t> DeclaredLength() const override { return declared_; }
  std::expected<size_t, std::string> Read(char* buf, size_t size) override {
    ++reads;
    // Looked at only between chunks: with fail_after 20 and room for whole chunks, the reads bring
    // the total to 7, 14 and 21, and the fourth one fails.
    if (fail_after && given >= *fail_after) return std::unexpected(std::string("connection lost"));
    // Once everything is given this is 0, which marks the end of the body. The subtraction cannot
    // wrap, because given never grows past size_.
    const size_t n = std::min({size, chunk_, size_ - given});
    std::fill(buf, buf + n, 'z');
    given += n;
    return n;
  }
  size_t given = 0;
  int reads = 0;
  std::optional<size_t> fail_after;

 private:
  size_t size_;
  std::optional<uint64_t> declared_;
  size_t chunk_;
};

// The test keeps its own shared pointer to the reader, so the counters can still be read after
// this temporary body is gone.
commands::RawBody Body(std::shared_ptr<FakeBodyReader> r) {
  commands::RawBody b;
  b.reader = std::move(r);
  return b;
}

TEST(HeaderTextTest, AnyCaseNamesAndPlainValuesOnly) {
  commands::RawBody b;
  // The refused values sit around the allowed range: 0x1F is just below the space, 0x7F just above
  // '~', and 0xC3 0xA9 lie beyond ASCII. The tab and the '~' in x-file-name are accepted.
  b.headers = {{"X-Kind", "png"},          {"x-kind", "svg"},
               {"x-file-name", "a\tb ~"},  {"x-other", "caf\xC3\xA9"},
               {"x-low", std::string("a\x1F", 2)}, {"x-del", "a\x7F"}};
  EXPECT_EQ(HeaderText(b, "x-kind"), "png");  // the first, whatever its case
  EXPECT_EQ(HeaderText(b, "X-FILE-NAME"), "a\tb ~");
  EXPECT_EQ(HeaderText(b, "x-other"), "");
  EXPECT_EQ(HeaderText(b, "x-low"), "");
  EXPECT_EQ(HeaderText(b, "x-del"), "");
  EXPECT_EQ(HeaderText(b, "x-missing"), "");
}

TEST(ReadBodyTest, TheLimitIsDecidedBeforeTheBytesAreKept) {
  constexpr size_t kLimit = 100;
  struct Case {
    std::string name;
    size_t size;
    std::optional<uint64_t> declared;
    bool too_large;
    size_t most_given;  // at most this many bytes are read
  };
  // A declared length is only a first filter: the body that declares 10 bytes but holds 1000 must
  // still be stopped by counting. One byte past the limit is enough to tell a longer body from one
  // of exactly 100.
  const Case cases[] = {
      {"declared, exactly the limit", kLimit, kLimit, false, kLimit},
      {"declared, one over: nothing read", kLimit + 1, kLimit + 1, true, 0},
      {"counted, exactly the limit", kLimit, std::nullopt, false, kLimit},
      {"counted, one over", kLimit + 1, std::nullopt, true, kLimit + 1},
      {"counted, far over: reading stops past the limit", 10 * kLimit, std::nullopt, true,
       kLimit + 1},
      {"declared short, really longer", 10 * kLimit, 10, true, kLimit + 1},
      {"empty", 0, std::nullopt, false, 0},
  };
  for (const auto& c : cases) {
    for (bool keep : {true, false}) {
      auto reader = std::make_shared<FakeBodyReader>(c.size, c.declared);
      BodyBuffer storage;
      auto got = ReadBody(Body(reader), kLimit, storage, keep);
      EXPECT_LE(reader->given, c.most_given) << c.name;
      if (c.too_large) {
        ASSERT_FALSE(got) << c.name;
        EXPECT_TRUE(got.error().too_large) << c.name;
        continue;
      }
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(got->size(), keep ? c.size : 0u) << c.name;
      EXPECT_EQ(storage.size(), keep ? c.size : 0u) << c.name;
      // Holds for the empty body too: with keep on, storage has room although no byte arrives.
      EXPECT_EQ(storage.capacity() > 0, keep) << c.name;  // counting keeps nothing
      EXPECT_EQ(*got, std::string(keep ? c.size : 0, 'z')) << c.name;
    }
  }
}

TEST(ReadBodyTest, BytesInMemoryAreViewedInPlace) {
  commands::RawBody b;
  b.bytes = std::string(100, 'b');
  BodyBuffer storage;
  auto got = ReadBody(b, 100, storage);
  ASSERT_TRUE(got);
  // Equal pointers, and not just equal text, show that nothing was copied.
  EXPECT_EQ(got->data(), b.bytes.data());
  // The 101st byte crosses the limit. It may also move the string's memory, so the view in got
  // must not be used after this.
  b.bytes.push_back('b');
  auto over = ReadBody(b, 100, storage);
  ASSERT_FALSE(over);
  EXPECT_TRUE(over.error().too_large);
}

TEST(ReadBodyTest, ABodyInAFileIsReadWholeOrOnlyItsSizeChecked) {
  auto file = commands::BodyFile::Create(100);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE((*file)->WriteAt(0, std::string(100, 'f')));
  commands::RawBody b;
  b.file = *file;
  BodyBuffer storage;
  auto got = ReadBody(b, 100, storage);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::string(100, 'f'));
  auto counted = ReadBody(b, 100, storage, false);
  ASSERT_TRUE(counted);
  EXPECT_TRUE(counted->empty());
  auto over = ReadBody(b, 99, storage);
  ASSERT_FALSE(over);
  EXPECT_TRUE(over.error().too_large);

  // A file holding fewer bytes than its body's size fails to read, not for its size.
  auto short_file = commands::BodyFile::Create(10);
  ASSERT_TRUE(short_file);
  ASSERT_TRUE((*short_file)->WriteAt(0, "12345"));
  b.file = *short_file;
  auto cut = ReadBody(b, 100, storage);
  ASSERT_FALSE(cut);
  EXPECT_FALSE(cut.error().too_large);
  EXPECT_EQ(cut.error().reason, "short read");
}

TEST(ReadBodyTest, AReadFailureIsNotASizeFailure) {
  auto reader = std::make_shared<FakeBodyReader>(50, std::nullopt);
  reader->fail_after = 20;
  BodyBuffer storage;
  auto got = ReadBody(Body(reader), 100, storage);
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().too_large);
  EXPECT_EQ(got.error().reason, "connection lost");
}

}  // namespace
}  // namespace vantle::desktop::dialogs
