// Damaged input of every kind must give a File or an error, never a crash or a hang: valid
// inputs are changed at random, thousands of times, with fixed seeds.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "figma/figma_testing.h"
#include "figma/file.h"
#include "figma/kiwi.h"

namespace vantle::figma {
namespace {

using testing::Blob;
using testing::Tree;

// Twelve nodes that mix scalars, strings, nested maps, lists of maps, a list of numbers and blob
// indexes, so that a random change can land in many kinds of field. Node 5, for example, is a
// VECTOR (5 % 3 is 2) with parent localID 2, position "&" ('!' is 33, plus 5) and blob index 1.
// Node 0 names itself as parent, since 0 / 2 is 0.
Tree richMessage() {
  Tree::ListT nodes;
  for (int i = 0; i < 12; i++) {
    Tree::MapT node = {
        {"guid", Tree::Map({{"sessionID", 1}, {"localID", i}})},
        {"parentIndex", Tree::Map({{"guid", Tree::Map({{"localID", i / 2}})}, {"position", std::string(1, '!' + i)}})},
        {"type", i % 3 == 0 ? "FRAME" : (i % 3 == 1 ? "TEXT" : "VECTOR")},
        {"name", "Layer " + std::to_string(i)},
        {"visible", i % 2 == 0},
        {"opacity", 0.5},
        {"size", Tree::Map({{"x", 100 + i}, {"y", 50.25}})},
        {"transform", Tree::Map({{"m00", 1}, {"m02", i * 10.5}, {"m11", -1}, {"m12", 7}})},
        {"fillPaints", Tree::List({Tree::Map({{"type", "SOLID"}, {"color", Tree::Map({{"r", 0.2}, {"a", 1}})}}),
                                   Tree::Map({{"type", "GRADIENT_LINEAR"},
                                              {"stops", Tree::List({Tree::Map({{"position", 0}}),
                                                                    Tree::Map({{"position", 1}})})}})})},
        {"strokeWeight", 2},
        {"textData", Tree::Map({{"characters", "Hello"}, {"lines", Tree::List({1, 2, 3})}})},
        {"vectorNetworkBlob", i % 2},
    };
    nodes.push_back(Tree::Map(std::move(node)));
  }
  return Tree::Map({{"type", "NODE_CHANGES"},
                    {"nodeChanges", Tree::List(std::move(nodes))},
                    {"blobs", Tree::List({Tree::Map({{"bytes", Blob{"\x01\x02\x03"}}}),
                                          Tree::Map({{"bytes", Blob{std::string(40, '\x7f')}}})})}});
}

// Walks every value, so that a view into freed or foreign memory would be read.
size_t touch(const File& f) {
  // The sum only gives the reads a result to feed; the callers here ignore it.
  size_t n = 0;
  for (const Value& v : f.NodeChanges) n += testing::Dump(v).size();
  for (std::string_view b : f.Blobs) {
    for (char c : b) n += static_cast<unsigned char>(c);
  }
  return n;
}

// One to four random changes: a byte set, a bit flipped, a byte inserted or removed, or the
// input cut short.
std::string mutate(std::string s, std::mt19937& rng) {
  int changes = 1 + static_cast<int>(rng() % 4);
  // A removal or a cut can leave the string empty. The loop must stop then, because the modulo by
  // s.size() would divide by zero.
  for (int i = 0; i < changes && !s.empty(); i++) {
    size_t at = rng() % s.size();
    switch (rng() % 5) {
      case 0:
        // The new byte may equal the old one, so a round can also return its input unchanged.
        s[at] = static_cast<char>(rng());
        break;
      case 1:
        s[at] ^= static_cast<char>(1 << (rng() % 8));
        break;
      case 2:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(rng()));
        break;
      case 3:
        s.erase(at, 1);
        break;
      default:
        // The position is below the size, so at least one byte goes; position 0 leaves nothing and
        // ends the loop.
        s.resize(at);
        break;
    }
  }
  return s;
}

// Each round adds to exactly one of the two, so together they equal the number of rounds.
struct Tally {
  int ok = 0;
  int failed = 0;
};

// Each round damages a fresh copy of the valid input, so changes do not pile up, while one
// generator runs through all rounds and keeps them different. mt19937 gives the same sequence for
// the same seed, so a failing run can be repeated.
template <class F>
Tally run(const std::string& valid, int rounds, uint32_t seed, F parse) {
  std::mt19937 rng(seed);
  Tally t;
  for (int i = 0; i < rounds; i++) {
    if (parse(mutate(valid, rng))) {
      t.ok++;
    } else {
      t.failed++;
    }
  }
  return t;
}

TEST(Mutation, Canvas) {
  testing::KiwiSchema ks = testing::FigmaLikeSchema();
  const std::string schema = ks.Encode();
  const std::string message = ks.EncodeMessage("Message", richMessage());
  // The views in the File are read while both it and the input are still alive.
  auto parse = [](const std::string& data) {
    auto f = Parse(data);
    if (f) touch(*f);
    return f.has_value();
  };

  // Stored blocks carry the schema and message bytes as they are, so changes reach the decoder.
  const std::string stored = testing::Canvas({testing::Deflate(schema, false, 0), testing::Deflate(message, false, 0)});
  // The undamaged input has to parse first, or the failures counted below would say nothing about
  // the damage.
  ASSERT_TRUE(parse(stored));
  Tally s = run(stored, 4000, 1, parse);
  // Both outcomes must turn up: with no successes, touch would never run on a damaged file.
  EXPECT_GT(s.ok, 0);
  EXPECT_GT(s.failed, 0);

  // One block uses Zstd and the other Deflate, so damage reaches both decompressors. Successes are
  // not required here, since a changed byte tends to spoil a compressed stream.
  const std::string compressed = testing::Canvas({testing::Zstd(schema), testing::Deflate(message, true)});
  ASSERT_TRUE(parse(compressed));
  Tally c = run(compressed, 2000, 2, parse);
  EXPECT_GT(c.failed, 0);

  // The same stored canvas inside a zip, which puts the archive's own structure within reach of
  // the changes too.
  const std::string archive = testing::Zip({testing::StoredEntry("meta.json", R"({"file_name":"x"})"),
                                            testing::StoredEntry("canvas.fig", stored),
                                            testing::DeflatedEntry("images/ab", "image")});
  ASSERT_TRUE(parse(archive));
  Tally a = run(archive, 2000, 3, parse);
  EXPECT_GT(a.failed, 0);
}

TEST(Mutation, SchemaAndMessage) {
  testing::KiwiSchema ks = testing::FigmaLikeSchema();
  const std::string schema = ks.Encode();
  const std::string message = ks.EncodeMessage("Message", richMessage());
  auto valid = parseSchema(schema);
  ASSERT_TRUE(valid);

  // The schema stays intact here and only the message is damaged.
  Tally m = run(message, 5000, 4, [&](const std::string& data) {
    auto v = valid->decode("Message", data);
    if (v) testing::Dump(*v);
    return v.has_value();
  });
  EXPECT_GT(m.ok, 0);
  EXPECT_GT(m.failed, 0);

  // The reverse case: an intact message is read through a damaged schema. A round counts as ok
  // only if the schema parses and the message then decodes with it.
  Tally s = run(schema, 5000, 5, [&](const std::string& data) {
    auto mutated = parseSchema(data);
    if (!mutated) return false;
    auto v = mutated->decode("Message", message);
    if (v) testing::Dump(*v);
    return v.has_value();
  });
  EXPECT_GT(s.ok, 0);
  EXPECT_GT(s.failed, 0);
}

}  // namespace
}  // namespace vantle::figma
