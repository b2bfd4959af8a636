/*
 * Checks name resolution, decoding, entry lookup and lazy loading of the icon libraries. Most
 * decoding tests write a small JSON document inline, compress it with gzip() and hand it to
 * decodeLibrary, so each shows just the shape it is about. The lookup test takes a real definition
 * from def() and runs lookupIn against such a made-up library. The last test goes through load and
 * Lookup to the embedded data files, from several threads at once.
 */
#include "icons/library.h"

#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "icons/lookup.h"

namespace vantle::icons {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Packs data with a single deflate call. Z_FINISH reaches Z_STREAM_END in one call only if the
// whole output fits, so the buffer is sized beforehand. A zlib failure shows up as a failed
// expectation of the calling test.
std::string gzip(std::string_view data) {
  z_stream zs{};
  // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own;
  // decodeLibrary would otherwise stop at the header check.
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  // next_in may be declared without const, depending on how zlib is configured; deflate only reads
  // from it.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  // Drops the unused tail, which would otherwise follow the gzip data as stray zero bytes.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Matches the display name exactly, without the aliases and spellings resolveLibrary accepts. The
// exception ends a test that asks for a key not in the table.
const libraryDef& def(std::string_view key) {
  for (const libraryDef& d : libraries()) {
    if (d.key == key) return d;
  }
  throw std::runtime_error("no such definition");
}

// Covers blank names, letter case, the separators blank, hyphen and underscore, joined words such
// as "TablerIcons", and aliases. A name of blanks only counts as empty and gives the first
// definition.
TEST(Library, Resolve) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "lucide"},
      {" \t", "lucide"},
      {"lucide", "lucide"},
      {"Feather", "feather"},
      {"Material Symbols Rounded", "Material Symbols Rounded"},
      {"material_symbols_rounded", "Material Symbols Rounded"},
      {"MaterialSymbolsRounded", "Material Symbols Rounded"},
      {"material", "Material Symbols Outlined"},
      {"Material Icons", "Material Symbols Outlined"},
      {"material-symbols", "Material Symbols Outlined"},
      {"tabler-icons", "tabler"},
      {"TablerIcons", "tabler"},
      {"hero", "heroicons"},
      {"simple", "simple-icons"},
      {"Brand", "simple-icons"},
      {"SimpleIcons", "simple-icons"},
  };
  for (const auto& [name, key] : cases) {
    auto got = resolveLibrary(name);
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_EQ((*got)->key, key) << name;
  }
  // Sharing a first word with accepted names is not enough to match. The expected text ends after
  // the first key, so the rest of the list is not compared.
  auto bad = resolveLibrary("Material Design");
  ASSERT_FALSE(bad.has_value());
  EXPECT_THAT(bad.error().Text(), StartsWith("unknown icon library \"Material Design\"; available: lucide, "));
}

TEST(Library, DecodeFailures) {
  // The prefix tells the stage that failed: "read" for the gzip header, "decode" for everything
  // after it. The "cut short" row keeps 20 bytes, which is the whole 10-byte header plus part of
  // the compressed data, so it gets past the first stage.
  const struct {
    const char* name;
    std::string data;
    const char* error;
  } cases[] = {
      {"not gzip", "{\"variants\": {}}", "read icon library t: gzip: invalid header"},
      {"cut short", gzip(R"({"variants": {}})").substr(0, 20), "decode icon library t: gzip: invalid or cut data"},
      {"not JSON", gzip("{variants"), "decode icon library t: invalid character 'v'"},
      {"trailing data", gzip("{} {}"), "decode icon library t: invalid character '{' after top-level value"},
      {"bad escape", gzip(R"({"version": "\x"})"), "decode icon library t: invalid character 'x' in string escape code"},
      {"unterminated", gzip(R"({"variants": {"v": {"icons": {"a": "<path)"), "decode icon library t: unexpected end of JSON input"},
      {"not an object", gzip("[]"), "decode icon library t: a library is a JSON object"},
      {"variants", gzip(R"({"variants": []})"), "decode icon library t: \"variants\" is not an object"},
      {"attributes", gzip(R"({"variants": {"v": {"attrs": {"viewBox": 1}, "icons": {}}}})"),
       "decode icon library t: variant attribute \"viewBox\" is not a string"},
      {"aliases", gzip(R"({"aliases": {"a": 2}})"), "decode icon library t: alias \"a\" is not a string"},
  };
  for (const auto& c : cases) {
    auto got = decodeLibrary("t", c.data);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_THAT(got.error().Text(), StartsWith(c.error)) << c.name;
  }
  // A file that is not embedded fails before any decoding, with an error of its own that includes
  // the path built from the name.
  auto missing = load("no-such-file");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(),
            "open icon library no-such-file: open data/no-such-file.json.gz: file does not exist");
}

// Members the decoder does not know must be skipped whole, both at the top level and inside a
// variant. The string holding an escaped quote and a brace would mislead a skipper that merely
// counts brackets.
TEST(Library, DecodesEscapesAndSkipsUnknownMembers) {
  auto lib = decodeLibrary("t", gzip(R"({
    "future": [1, -2.5e+3, 0.5, true, false, null, {"x": [[], {}]}, "\"}"],
    "version": "2\u002e0", "license": null,
    "variants": {"v": {"attrs": {"viewBox": "0 0 1 1"}, "later": 1, "icons": {
      "a": "<path d=\"M0\"/>\n\t\u00e9\ud83d\ude00\ud800",
      "a": "<path d=\"M1\"/>"}}},
    "titles": {"a": "Caf\u00e9"}, "colors": {}
  })"));
  ASSERT_TRUE(lib.has_value()) << lib.error().Text();
  EXPECT_EQ((*lib)->version, "2.0");
  // A null reads as an empty string, not as an error.
  EXPECT_EQ((*lib)->license, "");
  EXPECT_EQ((*lib)->titles.at("a"), "Café");
  // The title index is keyed by the compacted title, lower case with the accent kept, and leads
  // back to the icon name.
  EXPECT_EQ((*lib)->byTitle.at("café"), "a");
  const variantData& v = (*lib)->variants.at("v");
  EXPECT_EQ(v.icons.at("a").body, "<path d=\"M1\"/>");  // of duplicate keys the last wins

  // The escapes in the first document sit in a duplicate that gets overwritten, so their decoded
  // text is checked here on a key that occurs once.
  auto escapes = decodeLibrary("t", gzip(R"({"variants": {"v": {"attrs": {"viewBox": "0"},
    "icons": {"a": "\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\ud800x"}}}})"));
  ASSERT_TRUE(escapes.has_value()) << escapes.error().Text();
  // The pair d83d, de00 joins into the one character U+1F600, while the lone d800 has no partner
  // and becomes U+FFFD; the x after it is kept.
  EXPECT_EQ((*escapes)->variants.at("v").icons.at("a").body, "\"\\/\b\f\n\r\té😀\uFFFDx");
}

// A small library of the material file's shape with both entry forms and a broken entry.
TEST(Library, EntriesVariantsAndOrder) {
  auto lib = decodeLibrary("t", gzip(R"({
    "library": "material", "version": "1.0", "license": "MIT",
    "variants": {
      "outlined": {"attrs": {"viewBox": "0 0 24 24"}, "icons": {
        "star": "<path d=\"M1\"/>",
        "own": {"a": {"viewBox": "0 0 8 8", "fill": "red"}, "b": "<circle r=\"1\"/>"},
        "broken": 7}},
      "outlined-fill": {"attrs": {"viewBox": "0 0 24 24"}, "icons": {
        "broken": "<path d=\"M2\"/>", "filled_only": "<path d=\"M3\"/>"}},
      "rounded": {"attrs": {"viewBox": "0 0 24 24"}, "icons": {"round_only": "<path/>"}}
    },
    "aliases": {"old-star": "star"}
  })"));
  // The number stored under "broken" does not fail the file; it only makes that one entry
  // unusable.
  ASSERT_TRUE(lib.has_value()) << lib.error().Text();
  // lookupIn tries the other variants of a family in this order, so it must stay ascending.
  EXPECT_EQ((*lib)->variantNames, (std::vector<std::string>{"outlined", "outlined-fill", "rounded"}));
  const libraryDef& outlined = def("Material Symbols Outlined");

  const struct {
    const char* stem;
    const char* variant;
    const char* name;  // nullptr: not found
    const char* found_in;
    const char* body;
  } cases[] = {
      {"star", "outlined", "star", "outlined", "<path d=\"M1\"/>"},
      {"old-star", "outlined", "star", "outlined", "<path d=\"M1\"/>"},
      {"own", "outlined", "own", "outlined", "<circle r=\"1\"/>"},
      // A broken entry is passed over for the next variant of the family.
      {"broken", "outlined", "broken", "outlined-fill", "<path d=\"M2\"/>"},
      {"filled-only", "outlined", "filled_only", "outlined-fill", "<path d=\"M3\"/>"},
      // Rounded is another family.
      {"round-only", "outlined", nullptr, nullptr, nullptr},
      {"missing", "outlined", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // A weight of 0 leaves stroke widths as they are.
    auto icon = lookupIn(outlined, **lib, c.stem, c.variant, 0);
    if (c.name == nullptr) {
      EXPECT_FALSE(icon.has_value()) << c.stem;
      continue;
    }
    ASSERT_TRUE(icon.has_value()) << c.stem;
    EXPECT_EQ(icon->Name, c.name) << c.stem;
    EXPECT_EQ(icon->Variant, c.found_in) << c.stem;
    EXPECT_EQ(icon->Body, c.body) << c.stem;
    // The icon carries the definition's display name, not the "material" of the data file.
    EXPECT_EQ(icon->Library, "Material Symbols Outlined") << c.stem;
  }
  // The entry's own viewBox of 8 units takes the place of the variant's 24.
  auto own = lookupIn(outlined, **lib, "own", "outlined", 0);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->Attrs, (AttrMap{{"fill", "red"}, {"viewBox", "0 0 8 8"}}));

  // Asked directly, decodeIcon reports the broken entry that lookupIn passes over in silence.
  auto bad = decodeIcon((*lib)->variants.at("outlined"), "broken");
  ASSERT_FALSE(bad.has_value());
  EXPECT_THAT(bad.error().Text(), StartsWith("decode icon broken: "));
}

TEST(Library, TwoLibrariesLoadedAtOnce) {
  // Whichever thread decodes first, both get their own library and every later answer is the
  // same object.
  const libraryData* got[2] = {};
  // Each thread writes only its own slot, so no lock is needed; errors travel out as text and are
  // asserted after the join.
  std::string errs[2];
  {
    // A jthread joins when destroyed, so both results are complete once the enclosing block ends.
    std::jthread a([&] {
      auto lib = load("heroicons");
      if (lib) got[0] = *lib; else errs[0] = lib.error().Text();
    });
    std::jthread b([&] {
      auto lib = load("feather");
      if (lib) got[1] = *lib; else errs[1] = lib.error().Text();
    });
  }
  ASSERT_NE(got[0], nullptr) << errs[0];
  ASSERT_NE(got[1], nullptr) << errs[1];
  EXPECT_NE(got[0], got[1]);
  // "micro" and the lone "default" tell the two libraries apart, so swapped results would be
  // noticed.
  EXPECT_TRUE(got[0]->variants.contains("micro"));
  EXPECT_EQ(got[1]->variantNames, (std::vector<std::string>{"default"}));
  EXPECT_EQ(*load("heroicons"), got[0]);
  EXPECT_EQ(*load("feather"), got[1]);

  // Lookups racing with first loads.
  std::vector<std::jthread> threads;
  // Sized before the threads start: each writes its own element and the vector never reallocates
  // under them.
  std::vector<std::string> bodies(8);
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop changes it while earlier threads may still
    // be running.
    threads.emplace_back([&, i] {
      auto icon = Lookup(i % 2 ? "phosphor" : "tabler", "heart", 0);
      bodies[i] = icon ? icon->Body : icon.error().Text();
    });
  }
  // Destroying the threads joins them, which must happen before bodies is read.
  threads.clear();
  // Even slots hold the tabler heart and odd ones phosphor's, so 2, 4 and 6 are compared with 0,
  // and 3, 5 and 7 with 1.
  for (int i = 2; i < 8; ++i) EXPECT_EQ(bodies[i], bodies[i % 2]);
  EXPECT_THAT(bodies[0], StartsWith("<path"));
  EXPECT_THAT(bodies[1], StartsWith("<path"));
  EXPECT_NE(bodies[0], bodies[1]);
}

}  // namespace
}  // namespace vantle::icons
