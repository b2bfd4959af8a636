// The canvas container and the File built from it.
#include <gtest/gtest.h>

#include <string>

#include "figma/figma_testing.h"
#include "figma/file.h"

namespace vantle::figma {
namespace {

using testing::Blob;
using testing::Canvas;
using testing::Deflate;
using testing::Dump;
using testing::KiwiSchema;
using testing::Tree;
using testing::Zstd;

// The document's guid leaves out sessionID, and expectSample wants it back as 0, so a member left
// out of a guid is covered too. The page's vectorNetworkBlob is an index into blobs, where 2 means
// "cd". The texts in expectSample spell this tree out, so the two must change together.
Tree sampleMessage() {
  return Tree::Map({
      {"type", "NODE_CHANGES"},
      {"nodeChanges",
       Tree::List({Tree::Map({{"guid", Tree::Map({{"localID", 1}})}, {"type", "DOCUMENT"}, {"name", "Doc"}}),
                   Tree::Map({{"guid", Tree::Map({{"sessionID", 1}, {"localID", 2}})},
                              {"type", "CANVAS"},
                              {"name", "Page 1"},
                              {"vectorNetworkBlob", 2}})})},
      // The middle blob has no bytes: it keeps its place so that the third stays at index 2.
      {"blobs", Tree::List({Tree::Map({{"bytes", Blob{"ab"}}}), Tree::Map({}), Tree::Map({{"bytes", Blob{"cd"}}})})},
  });
}

// Both parts before compression, so that a case can choose how to compress each one, or damage one
// and keep the other whole.
struct Chunks {
  std::string schema;
  std::string message;
};

Chunks sampleChunks() {
  KiwiSchema ks = testing::FigmaLikeSchema();
  return {ks.Encode(), ks.EncodeMessage("Message", sampleMessage())};
}

// The size checks come before the indexing because reading past the end of a shorter list would be
// undefined. ASSERT_EQ returns from this function alone: after a wrong count the calling test
// still goes on.
void expectSample(const File& f) {
  ASSERT_EQ(f.NodeChanges.size(), 2u);
  EXPECT_EQ(Dump(f.NodeChanges[0]), "{guid:{sessionID:0,localID:1},type:\"DOCUMENT\",name:\"Doc\"}");
  EXPECT_EQ(Dump(f.NodeChanges[1]),
            "{guid:{sessionID:1,localID:2},type:\"CANVAS\",name:\"Page 1\",vectorNetworkBlob:2}");
  ASSERT_EQ(f.Blobs.size(), 3u);
  EXPECT_EQ(f.Blobs[0], "ab");
  EXPECT_EQ(f.Blobs[1], "");
  EXPECT_EQ(f.Blobs[2], "cd");
}

TEST(Canvas, Reads) {
  Chunks c = sampleChunks();
  struct Case {
    const char* what;
    std::string data;
  };
  // Each container must give the same File. A chunk length takes four bytes, so two or three bytes
  // at the end cannot hold one and are ignored, even when they are 0xff. A third chunk may follow
  // the message and is not decompressed: its text here would fail as unknown compression if it
  // were.
  const Case cases[] = {
      {"raw DEFLATE", Canvas({Deflate(c.schema), Deflate(c.message)})},
      {"zstd", Canvas({Zstd(c.schema), Zstd(c.message)})},
      {"zlib", Canvas({Deflate(c.schema, true), Deflate(c.message, true)})},
      {"two stray bytes", Canvas({Deflate(c.schema), Deflate(c.message)}) + "\x01\x02"},
      {"three stray bytes", Canvas({Deflate(c.schema), Deflate(c.message)}) + "\xff\xff\xff"},
      {"a third chunk", Canvas({Deflate(c.schema), Deflate(c.message), "not even compressed"})},
      {"an empty third chunk", Canvas({Deflate(c.schema), Deflate(c.message), ""})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto f = Parse(k.data);
    ASSERT_TRUE(f) << f.error().Text();
    expectSample(*f);
    // The canvas alone supplies neither a name nor images, so both must stay empty.
    EXPECT_EQ(f->Name, "");
    EXPECT_TRUE(f->Images.empty());
  }
}

TEST(Canvas, Failures) {
  Chunks c = sampleChunks();
  const std::string schema = Deflate(c.schema);
  const std::string message = Deflate(c.message);
  std::string oneTooLong = Canvas({schema, message});
  // The second length field claims one byte more than there is.
  oneTooLong[12 + 4 + schema.size()] += 1;
  std::string damagedZstd = Zstd(c.schema);
  // Flips four bits in the middle of the compressed schema. The size stays the same, so the chunk
  // lengths still hold and the fault is met by zstd rather than by the container reader.
  damagedZstd[damagedZstd.size() / 2] ^= 0x55;
  // A schema that decodes well but defines only "Other", so the failure comes when the root type
  // is looked up.
  KiwiSchema noMessage;
  noMessage.Message("Other", {{"x", "uint", 1}});

  struct Case {
    const char* what;
    std::string data;
    std::string want;
    const base::Error* is;  // the named error the result must hold, if any
    // False means that the named error is wrapped in another one with more text. It has no effect
    // when is stands at nullptr.
    bool itself;            // ... as the error itself
  };
  // The cases follow the order of reading: magic, number of chunks, chunk lengths, decompression,
  // schema, message. Texts that hold zero bytes are built with an explicit length, since a plain
  // literal would end at the first zero. The bad third length claims 5 bytes where 2 follow: the
  // third chunk's content is ignored, but its length must still fit.
  const Case cases[] = {
      {"11 bytes of magic", std::string("fig-kiwi\x01\x00\x00", 11), "figma: not a Figma file", &ErrNotFigma, true},
      {"other magic", Canvas({schema, message}, "fig-kiwX"), "figma: not a Figma file", &ErrNotFigma, true},
      {"FigJam", Canvas({schema, message}, "fig-jam."), "figma: FigJam boards are not supported", &ErrFigJam, true},
      {"no chunk", Canvas({}), "figma: not a Figma file: missing schema or data", &ErrNotFigma, false},
      {"one chunk", Canvas({schema}), "figma: not a Figma file: missing schema or data", &ErrNotFigma, false},
      {"length one too large", oneTooLong, "figma: truncated data", &errTruncated, true},
      {"bad third chunk length", Canvas({schema, message}) + std::string("\x05\x00\x00\x00" "ab", 6), "figma: truncated data",
       &errTruncated, true},
      {"schema not compressed", Canvas({c.schema, message}), "decompress schema: figma: unknown chunk compression",
       nullptr, false},
      {"message not compressed", Canvas({schema, c.message}), "decompress data: figma: unknown chunk compression",
       nullptr, false},
      {"damaged zstd schema", Canvas({damagedZstd, message}), "decompress schema: zstd: ", nullptr, false},
      {"schema unreadable", Canvas({Deflate(std::string_view("\x05\x00", 2)), message}), "figma: schema size exceeds data", nullptr, false},
      {"message cut", Canvas({schema, Deflate(c.message.substr(0, c.message.size() - 1))}),
       "decode message: figma: truncated data", &errTruncated, false},
      {"no Message", Canvas({Deflate(noMessage.Encode()), message}), "decode message: figma: schema has no Message",
       nullptr, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto f = Parse(k.data);
    ASSERT_FALSE(f);
    // A wanted text ending in ": " is a prefix, because what follows is zstd's own message and may
    // differ between library versions.
    if (k.want.ends_with(": ")) {
      EXPECT_TRUE(f.error().Text().starts_with(k.want)) << f.error().Text();
    } else {
      EXPECT_EQ(f.error().Text(), k.want);
    }
    if (k.is != nullptr) {
      EXPECT_TRUE(base::Is(f.error(), *k.is));
      // Is also finds an error inside a wrapper, while SameAs holds just for the error itself, so
      // the two together tell a bare error from a wrapped one.
      EXPECT_EQ(f.error().SameAs(*k.is), k.itself);
    }
  }
}

TEST(Canvas, NodeChangesAndBlobsOfOtherShapes) {
  // Members that are not maps are skipped; blobs that are not maps, or whose "bytes" is not a
  // byte string, still take their place as empty entries.
  KiwiSchema ks;
  // "bytes" is declared as a string here, so it decodes to text and the blob must come out empty
  // although it holds "text".
  ks.Message("Blob", {{"bytes", "string", 1}})
      .Message("Message", {{"nodeChanges", "uint[]", 1}, {"blobs", "Blob[]", 2}, {"other", "uint[]", 3}});
  std::string data = testing::CanvasOf(
      ks, Tree::Map({{"nodeChanges", Tree::List({1, 2})}, {"blobs", Tree::List({Tree::Map({{"bytes", "text"}})})}}));
  auto f = Parse(data);
  ASSERT_TRUE(f) << f.error().Text();
  EXPECT_TRUE(f->NodeChanges.empty());
  ASSERT_EQ(f->Blobs.size(), 1u);
  EXPECT_EQ(f->Blobs[0], "");

  KiwiSchema flat;
  // Now nodeChanges is a single number rather than a list, and the blobs are numbers rather than
  // maps.
  flat.Message("Message", {{"nodeChanges", "uint", 1}, {"blobs", "uint[]", 2}});
  auto g = Parse(testing::CanvasOf(flat, Tree::Map({{"nodeChanges", 5}, {"blobs", Tree::List({7, 8})}})));
  ASSERT_TRUE(g) << g.error().Text();
  EXPECT_TRUE(g->NodeChanges.empty());
  // Two numbers give two empty entries; dropping them would shift the index of any blob behind
  // them.
  EXPECT_EQ(g->Blobs.size(), 2u);

  // A message without either member gives empty lists.
  auto h = Parse(testing::CanvasOf(flat, Tree::Map({})));
  ASSERT_TRUE(h) << h.error().Text();
  EXPECT_TRUE(h->NodeChanges.empty());
  EXPECT_TRUE(h->Blobs.empty());
}

TEST(Canvas, ValuesOutliveTheInput) {
  // Declared outside the block so that it outlives the parsed result, the chunks and the input.
  std::optional<File> copy;
  {
    Chunks c = sampleChunks();
    // Kept on the heap so that reset() below really frees the bytes. A value still pointing into
    // them would then read freed memory.
    auto input = std::make_unique<std::string>(Canvas({Deflate(c.schema), Deflate(c.message)}));
    // Calls parseCanvas directly because it takes the images as an argument.
    auto f = parseCanvas(*input, {{"abc123", "png bytes"}});
    ASSERT_TRUE(f) << f.error().Text();
    input.reset();
    // The copy must keep the decoded storage alive by itself, since f is destroyed at the end of
    // this block.
    copy = *f;
  }
  expectSample(*copy);
  EXPECT_EQ(copy->Images.at("abc123"), "png bytes");
  // Short schema and message bytes live inside their strings: they must not move either.
  KiwiSchema tiny;
  tiny.Message("Message", {{"n", "uint", 1}});
  auto t = Parse(testing::CanvasOf(tiny, Tree::Map({{"n", 3}})));
  ASSERT_TRUE(t);
  File moved = std::move(*t);
  // The three bytes are the member number 1, the value 3 and the closing 0.
  EXPECT_EQ(moved.Storage->message.size(), 3u);

  // Assigning over a File lets go of its old values before their storage.
  Chunks c = sampleChunks();
  const std::string sample = Canvas({Deflate(c.schema), Deflate(c.message)});
  File target = *Parse(sample);
  // A copy, so that moved keeps its content for the move assignment further down.
  target = moved;
  // The tiny message has no nodeChanges, so the list should be empty and Value() dumps as "null".
  // The condition avoids indexing an empty list, and a node left over from the sample would show
  // up in the text.
  EXPECT_EQ(Dump(target.NodeChanges.empty() ? Value() : target.NodeChanges[0]), "null");
  target = *Parse(sample);
  target = std::move(moved);
  EXPECT_EQ(target.Storage->message.size(), 3u);
  // Assigns once more after the move, to show that target can still take a full File whose values
  // read correctly.
  target = *Parse(sample);
  expectSample(target);
}

}  // namespace
}  // namespace vantle::figma
