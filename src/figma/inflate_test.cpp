#include "figma/inflate.h"

#include <gtest/gtest.h>

#include <string>

#include "figma/figma_testing.h"

namespace vantle::figma {
namespace {

using testing::Deflate;
using testing::DeflateZeros;
using testing::Zstd;
using testing::ZstdZeros;

std::string sampleText() {
  std::string s;
  for (int i = 0; i < 2000; i++) s += "node " + std::to_string(i) + ";";
  return s;
}

TEST(Inflate, Compressions) {
  const std::string text = sampleText();
  struct Case {
    const char* what;
    std::string chunk;
  };
  std::string zeros(3 << 20, '\0');
  auto zeroStream = inflate(DeflateZeros(zeros.size(), true));
  ASSERT_TRUE(zeroStream) << zeroStream.error().Text();
  EXPECT_EQ(*zeroStream, zeros);
  std::string twoFrames = Zstd(text.substr(0, 100)) + Zstd(text.substr(100));
  const Case cases[] = {
      {"zstd", Zstd(text)},
      {"zstd, two frames", twoFrames},
      {"raw DEFLATE", Deflate(text)},
      // The raw attempt fails on the zlib header; the zlib attempt reads it.
      {"zlib", Deflate(text, true)},
      {"raw DEFLATE with trailing bytes", Deflate(text) + "tail"},
  };
  for (const Case& c : cases) {
    auto out = inflate(c.chunk);
    ASSERT_TRUE(out) << c.what << ": " << out.error().Text();
    EXPECT_EQ(*out, text) << c.what;
  }
  auto empty = inflate(Zstd(""));
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_EQ(*empty, "");
}

TEST(Inflate, Failures) {
  const std::string text = sampleText();
  std::string damagedZstd = Zstd(text);
  damagedZstd[damagedZstd.size() / 2] ^= 0x5a;
  damagedZstd[damagedZstd.size() / 2 + 1] ^= 0x33;
  std::string badZlibSum = Deflate(text, true);
  badZlibSum.back() ^= 1;
  std::string rawCut = Deflate(text);
  rawCut.resize(rawCut.size() / 2);
  std::string zlibCut = Deflate(text, true);
  zlibCut.resize(zlibCut.size() / 2);

  struct Case {
    const char* what;
    std::string chunk;
    std::string prefix;  // the start of the error text
  };
  const Case cases[] = {
      {"empty", "", "figma: unknown chunk compression"},
      {"plain text", "hello, world", "figma: unknown chunk compression"},
      // A zstd chunk that fails is not retried as DEFLATE.
      {"damaged zstd", damagedZstd, "zstd: "},
      {"cut zstd", Zstd(text).substr(0, 20), "zstd: "},
      {"zstd magic alone", std::string("\x28\xb5\x2f\xfd", 4), "zstd: "},
      {"zlib with a bad checksum", badZlibSum, "read chunk: zlib: "},
      // A raw stream that stops before its final block is no raw stream; without a zlib
      // header it is nothing.
      {"cut raw DEFLATE", rawCut, "figma: unknown chunk compression"},
      {"cut zlib", zlibCut, "read chunk: unexpected EOF"},
  };
  for (const Case& c : cases) {
    auto out = inflate(c.chunk);
    ASSERT_FALSE(out) << c.what;
    EXPECT_TRUE(out.error().Text().starts_with(c.prefix)) << c.what << ": " << out.error().Text();
  }
}

TEST(Inflate, ZstdWindowLimit) {
  // A frame that asks for a 256 MiB window is refused, not given the memory.
  auto out = inflate(ZstdZeros(4 << 20, zstdWindowLogMax + 1));
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().Text().starts_with("zstd: ")) << out.error().Text();
  // The largest window accepted decodes.
  auto ok = inflate(ZstdZeros(4 << 20, zstdWindowLogMax));
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->size(), 4u << 20);
}

TEST(Inflate, ChunkSizeLimit) {
  // 600 MiB of zeros in a small zstd frame: decoding stops past 512 MiB.
  auto zstd = inflate(ZstdZeros(600ull << 20));
  ASSERT_FALSE(zstd);
  EXPECT_EQ(zstd.error().Text(), "figma: chunk is too large");

  // The same through DEFLATE: the raw stream is valid, only too large, and is not retried.
  auto raw = inflate(DeflateZeros(maxInflated + 1));
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().Text(), "figma: chunk is too large");

  auto zlib = inflate(DeflateZeros(maxInflated + 1, true));
  ASSERT_FALSE(zlib);
  EXPECT_EQ(zlib.error().Text(), "figma: chunk is too large");
}

// A source that yields size bytes in pieces of at most step, then fails or ends.
byteSource pieces(size_t size, size_t step, bool failAtEnd) {
  auto left = std::make_shared<size_t>(size);
  return [left, step, failAtEnd](char* buf, size_t n) -> base::Result<size_t> {
    if (*left == 0) {
      if (failAtEnd) return base::Fail("disk on fire");
      return 0;
    }
    size_t k = std::min({n, step, *left});
    std::memset(buf, 'x', k);
    *left -= k;
    return k;
  };
}

TEST(ReadLimited, Limits) {
  auto ok = readLimited(pieces(200000, 777, false), "thing");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 200000u);

  auto failed = readLimited(pieces(10, 3, true), "images/ab");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "read images/ab: disk on fire");

  auto large = readLimited(pieces(maxInflated + 1, 1 << 20, false), "canvas.fig");
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().Text(), "figma: canvas.fig is too large");

  auto atLimit = readLimited(pieces(maxInflated, 1 << 20, false), "canvas.fig");
  ASSERT_TRUE(atLimit) << atLimit.error().Text();
  EXPECT_EQ(atLimit->size(), maxInflated);

  // An allowance below the entry limit: more than it is the archive's fault.
  auto archive = readLimited(pieces(1001, 100, false), "meta.json", 1000);
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().Text(), "figma: archive is too large");
  EXPECT_TRUE(readLimited(pieces(1000, 100, false), "meta.json", 1000));
}

}  // namespace
}  // namespace vantle::figma
