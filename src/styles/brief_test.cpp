// Style briefs: the required-arguments text, the full brief and the two errors.
#include "styles/brief.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "styles/styles.h"

namespace vantle::styles {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Matches the catalog spelling exactly, with no normalising. ADD_FAILURE records the miss but does
// not leave the test, so an empty static entry is returned to keep the caller's reference valid. A
// hit refers into the shared tables and stays valid for the whole run.
const Archetype& archetype(std::string_view name) {
  for (const Archetype& a : tables().archetypes) {
    if (a.Name == name) return a;
  }
  ADD_FAILURE() << "no archetype " << name;
  static const Archetype none;
  return none;
}

// Turns an option name back into its palette entry, so that expected texts can call Summary() on
// it. A miss is handled as in archetype().
const Palette& paletteNamed(std::string_view name) {
  for (const Palette& p : tables().palettes) {
    if (p.Name == name) return p;
  }
  ADD_FAILURE() << "no palette " << name;
  static const Palette none;
  return none;
}

// The separator depends on whether out is still empty: {"Sharp", "Subtle"} gives "Sharp, Subtle",
// and an empty list gives "".
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Counts matches that do not overlap, since each search resumes after the whole previous match:
// "aa" occurs once in "aaa". The piece must not be empty, because the search would then never
// advance.
size_t count(std::string_view text, std::string_view piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size())) {
    ++n;
  }
  return n;
}

// All eight parameters with valid values for Cinematic Story.
Params cinematicParams() {
  // Returned by value, so a test can erase or overwrite one key and leave the other seven valid.
  // Inter appears twice because each font parameter is chosen on its own.
  return {{"colorPalette", "Espresso Brass"},
          {"roundness", "Sharp"},
          {"elevation", "Flat"},
          {"decorativeImagery", "Landscape and Nature"},
          {"headings", "Playfair Display"},
          {"body", "Inter"},
          {"captions", "Inter"},
          {"data", "IBM Plex Mono"}};
}

// Every case asks for the lower-case key. Blank values expect nullopt, not an empty string, which
// is what makes a blank parameter count as missing in a brief.
TEST(LookupTest, ValuesKeysAndComments) {
  struct Case {
    const char* name;
    Params params;
    std::optional<std::string> want;
  };
  // Two results need tracing. The pasted option line is cut at the colon to "  - Sharp" and
  // trimmed to "- Sharp", so the list dash stays. "Roundness" sorts before "roundness" because 'R'
  // is 0x52 and 'r' is 0x72, so its value wins whatever order the entries are written in, unless
  // that value is blank.
  const Case cases[] = {
      {"plain", {{"roundness", "Sharp"}}, "Sharp"},
      {"trimmed", {{"roundness", "  Sharp \t"}}, "Sharp"},
      {"comment after a colon", {{"roundness", "Sharp: crisp edges suit the photographs"}},
       "Sharp"},
      {"pasted option line", {{"roundness", "  - Sharp: the name only"}}, "- Sharp"},
      {"empty", {{"roundness", ""}}, std::nullopt},
      {"blank", {{"roundness", "   "}}, std::nullopt},
      {"colon first", {{"roundness", ": Sharp"}}, std::nullopt},
      {"key in another case", {{"ROUNDNESS", "Subtle"}}, "Subtle"},
      {"other keys ignored", {{"radius", "Sharp"}, {"round", "Pill"}}, std::nullopt},
      {"first case variant in key byte order", {{"roundness", "Pill"}, {"Roundness", "Sharp"}},
       "Sharp"},
      {"blank variant skipped", {{"Roundness", " "}, {"roundness", "Subtle"}}, "Subtle"},
      {"missing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup(c.params, "roundness"), c.want) << c.name;
  }
}

// Most expectations come from the loaded tables, so adding a font or a palette to the data does
// not break this test.
TEST(OptionsTest, AllowedValues) {
  const Tables& t = tables();
  const Archetype& a = archetype("Cinematic Story");
  const Options opts = options(t, a);
  ASSERT_EQ(opts.size(), 8u);
  EXPECT_EQ(opts.at("roundness"), a.Roundness);
  EXPECT_EQ(opts.at("elevation"), a.Elevations);
  EXPECT_EQ(opts.at("decorativeImagery"), a.Imageries);
  for (const char* font : {"headings", "body", "captions", "data"}) {
    EXPECT_EQ(opts.at(font), t.fonts) << font;
  }
  // Palettes sharing a mood (dark, mono, luxe or cool), each once, in byte order.
  const std::vector<std::string>& palettes = opts.at("colorPalette");
  // In a sorted list equal names are neighbours, so sorted order plus no equal adjacent pair
  // proves that each name occurs once.
  EXPECT_TRUE(std::ranges::is_sorted(palettes));
  EXPECT_EQ(std::ranges::adjacent_find(palettes), palettes.end());
  // Counts the palettes that ought to be offered. Moods are compared exactly here, while
  // paletteOptions ignores case; both agree because Load accepts only moods spelled as in kMoods.
  size_t sharing = 0;
  for (const Palette& p : t.palettes) {
    const bool shares = std::ranges::any_of(p.Moods, [&](const std::string& m) {
      return std::ranges::find(a.Moods, m) != a.Moods.end();
    });
    EXPECT_EQ(shares, std::ranges::find(palettes, p.Name) != palettes.end()) << p.Name;
    sharing += shares;
  }
  // The loop checks each catalog palette against the list, but not the reverse. Equal sizes rule
  // out an offered name that belongs to no palette.
  EXPECT_EQ(palettes.size(), sharing);
}

// Option values are compared whole, so a prefix such as "Flat Vector" fails. Hyphens matter here,
// unlike in style names, where "cinematic-story" finds Cinematic Story.
TEST(OptionsTest, ContainsIgnoresCaseButNotHyphens) {
  const std::vector<std::string> allowed = {"Hand-drawn Ink Sketch", "Flat Vector Illustration"};
  EXPECT_TRUE(contains(allowed, "Hand-drawn Ink Sketch"));
  EXPECT_TRUE(contains(allowed, "HAND-DRAWN ink sketch"));
  EXPECT_FALSE(contains(allowed, "Hand drawn Ink Sketch"));
  EXPECT_FALSE(contains(allowed, "Flat Vector"));
}

// The names tried are a prefix of a real name, an empty string and a real name with a word added,
// so neither partial nor longer matches are accepted.
TEST(BriefTest, UnknownStyleListsAllNames) {
  for (const char* name : {"Cinematic", "", "Cinematic Story Two"}) {
    auto r = Brief(name, {});
    ASSERT_FALSE(r.has_value()) << name;
    const std::vector<std::string> names = Names();
    // The number of archetypes is fixed here and must change together with the catalog.
    ASSERT_EQ(names.size(), 85u);
    EXPECT_EQ(r.error().Text(),
              "unknown style \"" + std::string(name) + "\"; available: " + joined(names));
  }
  // The loop above builds its expectation from Names() and would follow a change in its order. The
  // literal first and last names pin that order independently.
  auto r = Brief("Cinematic", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().Text(),
              StartsWith("unknown style \"Cinematic\"; available: Alpine Explorer, "
                         "Analytics Studio, Artisan Journal, "));
  EXPECT_THAT(r.error().Text(), EndsWith(", Workspace Canvas"));
}

// Covers values that are present but not allowed. The error wins over missing parameters: a lone
// bad roundness is reported although the other seven keys are absent.
TEST(BriefTest, NotAnOption) {
  const Archetype& cinematic = archetype("Cinematic Story");
  // The long palette and font lists are built from the tables. The short option lists are written
  // out below, so they also pin each archetype's own option order.
  const std::string palettes = joined(paletteOptions(tables(), cinematic));
  const std::string fonts = joined(tables().fonts);
  struct Case {
    const char* name;
    std::string archetype;
    Params params;
    std::string want;
  };
  // The message quotes the value after lookup: " Pill : rounder" is cut to " Pill " and trimmed to
  // "Pill". In the last case both values are invalid; by key order "data" would come first, but
  // paramOrder puts elevation ahead of it, so elevation is reported.
  const Case cases[] = {
      {"roundness with everything else missing", "Cinematic Story", {{"roundness", "Pill"}},
       "roundness \"Pill\" is not an option for Cinematic Story; choose one of: Sharp, Subtle"},
      {"the value as looked up", "cinematic-story", {{"Roundness", " Pill : rounder"}},
       "roundness \"Pill\" is not an option for Cinematic Story; choose one of: Sharp, Subtle"},
      {"palette sharing no mood", "Cinematic Story", {{"colorPalette", "Pop Primary"}},
       "colorPalette \"Pop Primary\" is not an option for Cinematic Story; choose one of: " +
           palettes},
      {"font not in the list", "Cinematic Story", {{"data", "Comic Sans"}},
       "data \"Comic Sans\" is not an option for Cinematic Story; choose one of: " + fonts},
      {"hyphen written as a blank", "Artisan Journal",
       {{"decorativeImagery", "Hand drawn Ink Sketch"}},
       "decorativeImagery \"Hand drawn Ink Sketch\" is not an option for Artisan Journal; "
       "choose one of: Craft and Material Close-ups, People in Context, Editorial Still Life, "
       "Hand-drawn Ink Sketch"},
      {"first invalid parameter in parameter order", "Cinematic Story",
       {{"data", "Comic Sans"}, {"elevation", "Glow"}},
       "elevation \"Glow\" is not an option for Cinematic Story; choose one of: Flat, Hairline"},
  };
  for (const Case& c : cases) {
    auto r = Brief(c.archetype, c.params);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().Text(), c.want) << c.name;
  }
}

// Missing parameters are not an error: the result holds a value with Complete false and a text
// saying what to pass. The style is asked for as "cinematic-story", yet the text must show the
// catalog's spelling.
TEST(BriefTest, RequiredArgumentsText) {
  const Tables& t = tables();
  const Archetype& a = archetype("Cinematic Story");
  auto r = Brief("cinematic-story", {});
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_FALSE(r->Complete);
  const std::string& text = r->Text;

  const std::vector<std::string> palettes = paletteOptions(t, a);
  std::string want =
      "## Required arguments for Cinematic Story\n\nCall get_style again with name "
      "\"Cinematic Story\" and params holding every key below.\n\n"
      "\"colorPalette\" (pass the name only):\n";
  for (const std::string& p : palettes) want += "  - " + p + ": " + paletteNamed(p).Summary() + "\n";
  // These lists are literals in the archetype's order, so editing its options in the data means
  // editing them here. The four font parameters share one list, because each may take any font.
  want +=
      "\n\"roundness\":\n  - Sharp\n  - Subtle\n\n"
      "\"elevation\":\n  - Flat\n  - Hairline\n\n"
      "\"decorativeImagery\":\n  - Documentary Place Photography\n  - People in Context\n"
      "  - Landscape and Nature\n  - Architecture and Space\n\n"
      "\"headings\", \"body\", \"captions\", \"data\" (each one of; data sets numbers, tables and "
      "code):\n";
  for (const std::string& f : t.fonts) want += "  - " + f + "\n";
  want += "\nSuggested type for this identity: " + a.Typography + "\n";
  EXPECT_EQ(text, want);
  // An archetype without looks gets no looks block at all, not an empty one.
  EXPECT_THAT(text, Not(HasSubstr("Looks this identity can take")));
  // The expected palette lines above call the same Summary() as the code under test, so a wrong
  // summary would match itself. This literal line checks its wording.
  EXPECT_THAT(text, HasSubstr("  - Espresso Brass: brown accent #966A2C on a light ground\n"));
}

// With seven of eight values given, the text still lists every parameter, since the next call has
// to carry all keys again.
TEST(BriefTest, RequiredArgumentsListEveryParameterEvenWhenSomeAreGiven) {
  Params params = cinematicParams();
  params.erase("data");
  auto r = Brief("Cinematic Story", params);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->Complete);
  for (const char* p : {"\"colorPalette\" (pass", "\"roundness\":\n", "\"elevation\":\n",
                        "\"decorativeImagery\":\n", "\"headings\", \"body\", \"captions\", \"data\""}) {
    EXPECT_THAT(r->Text, HasSubstr(p));
  }
  // Blank, colon-led and empty values count as missing too.
  for (const char* blank : {"", "   ", ":Inter", " : Inter"}) {
    // Only this key changes between rounds, so the incomplete result can come from nothing else. "
    // : Inter" is cut at the colon to a single blank, which trims to nothing.
    params["data"] = blank;
    auto again = Brief("Cinematic Story", params);
    ASSERT_TRUE(again.has_value()) << blank;
    EXPECT_FALSE(again->Complete) << blank;
  }
}

// The odd spelling normalises to "creative tool": case is lowered and the three blanks become one.
TEST(BriefTest, RequiredArgumentsWithLooks) {
  auto r = Brief("CREATIVE   tool", {});
  ASSERT_TRUE(r.has_value());
  const std::string& text = r->Text;
  const std::string block =
      "\nLooks this identity can take: start from one, blend two or invent your own. Each names "
      "the options below that carry it.\n";
  // Pins the format of a look: name, traits, then its eight options in paramOrder. Ending with the
  // roundness heading also proves that this look is the last one in the block.
  const std::string quiet =
      "  - Quiet Graphite: compact charcoal panels with hairline borders and one cool accent for "
      "selection; monospace values; no decoration, so the work carries the color (colorPalette "
      "Ocean Signal, roundness Subtle, elevation Hairline, decorativeImagery Product Interface "
      "Screens, headings Geist, body Geist, captions Geist, data Geist Mono)\n\n\"roundness\":\n";
  const size_t looks = text.find(block);
  // Must stop the test on a miss, because the substr below computes its start from this position.
  ASSERT_NE(looks, std::string::npos);
  // After the palette list (a blank line before it) and before the roundness list.
  EXPECT_EQ(text.substr(looks - 1, 2), "\n\n");
  EXPECT_THAT(text, HasSubstr(quiet));
  // Each look writes this piece once, so three looks are expected. The parameter heading does not
  // count, as a quote follows its colorPalette.
  EXPECT_EQ(count(text, " (colorPalette "), 3u);
  // A missing first or second name yields npos, the largest value, and fails one of these
  // comparisons. The third name is already covered by the text checked above.
  EXPECT_LT(text.find("Glass Lavender"), text.find("Volt Condensed"));
  EXPECT_LT(text.find("Volt Condensed"), text.find("Quiet Graphite"));
  EXPECT_THAT(text, EndsWith("\nSuggested type for this identity: " +
                             archetype("Creative Tool").Typography + "\n"));
}

// Compares the whole text, so the order of sections, the blank lines between them and the single
// final line break are all fixed here.
TEST(BriefTest, CompleteBriefWithFlatElevation) {
  const Tables& t = tables();
  const Archetype& a = archetype("Cinematic Story");
  Params params = cinematicParams();
  params["colorPalette"] = "espresso brass";  // any letter case; the section uses the catalog's
  params["headings"] = "playfair display: tall and high-contrast";  // written as given
  // A key that is no parameter must neither cause an error nor keep the brief from being complete.
  params["unknown"] = "ignored";
  auto r = Brief("Cinematic Story", params);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_TRUE(r->Complete);

  const Imagery& landscape = *std::ranges::find(t.imageries, std::string("Landscape and Nature"),
                                                &Imagery::Name);
  // The index relies on catalog order. The assertion below makes a reordered table fail here by
  // name, not later as a long text mismatch.
  const Elevation& flat = t.elevations[0];
  ASSERT_EQ(flat.Name, "Flat");
  // The palette and imagery headings use the catalog's spelling, while a font keeps the caller's:
  // the headings value is cut at its colon to "playfair display". Colours stand in quotes because
  // YAML reads a # after a blank as the start of a comment. Flat has no tokens, so its section
  // ends after the description, without a yaml block.
  const std::string want =
      "Cinematic Story\n\n# Identity\n\n" + a.Identity + "\n\n## Composition\n\n" +
      a.Composition + "\n\n## Typography\n\n" + a.Typography + "\n\n## Imagery\n\n" + a.Imagery +
      "\n\n## Voice\n\n" + a.Voice + "\n\n## Creative range\n\n" + a.Range + "\n\n" +
      t.tokenRoles + "\n\n" + t.designQuality +
      "\n\n## decorativeImagery: Landscape and Nature\n\n" + landscape.Description +
      "\n\nWhen sourcing: " + landscape.Sourcing +
      "\n\n## Typography choice\n\nheadings: playfair display\nbody: Inter\ncaptions: Inter\n"
      "data: IBM Plex Mono"
      "\n\n## colorPalette: Espresso Brass\n\nA starting point, not a constraint: keep, adjust or "
      "replace hues so the colors fit the product. Only colors the user or a brand guideline "
      "requires are fixed.\n\n"
      "```yaml\n"
      "surface.primary: \"#FFFFFF\"\n"
      "surface.secondary: \"#F2F3F1\"\n"
      "surface.inverse: \"#1E1A17\"\n"
      "foreground.primary: \"#1E1A17\"\n"
      "foreground.secondary: \"#5C5752\"\n"
      "foreground.inverse: \"#FFFFFF\"\n"
      "border.subtle: \"#DADCD8\"\n"
      "accent.primary: \"#966A2C\"\n"
      "accent.contrast: \"#FFFFFF\"\n"
      "```"
      "\n\n## roundness: Sharp\n\n```yaml\nrounded.none: \"0\"\nrounded.sm: \"2\"\n```"
      "\n\n## elevation: Flat\n\n" +
      flat.Description + "\n";
  EXPECT_EQ(r->Text, want);
}

// The counterpart to the Flat case: an elevation with tokens closes the brief with its own yaml
// block. Lower-case option values must come back in the catalog's spelling in the headings.
TEST(BriefTest, CompleteBriefEndsWithElevationTokens) {
  const Params params = {{"colorPalette", "Ocean Signal"},
                         {"roundness", "soft"},
                         {"elevation", "floating"},
                         {"decorativeImagery", "product interface screens"},
                         {"headings", "Geist"},
                         {"body", "Geist"},
                         {"captions", "Geist"},
                         {"data", "Geist Mono"}};
  auto r = Brief("Creative Tool", params);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_TRUE(r->Complete);
  EXPECT_THAT(r->Text, StartsWith("Creative Tool\n\n# Identity\n\n"));
  EXPECT_THAT(r->Text, HasSubstr("\n\n## roundness: Soft\n\n```yaml\nrounded.sm: \"8\"\n"
                                 "rounded.md: \"16\"\nrounded.lg: \"24\"\nrounded.pill: \"999\"\n"
                                 "```\n\n## elevation: Floating\n\n"));
  EXPECT_THAT(r->Text, HasSubstr("## decorativeImagery: Product Interface Screens\n\n"));
  EXPECT_THAT(r->Text,
              EndsWith(tables().elevations[3].Description +
                       "\n\n```yaml\nshadow.md: \"offset 0,8 \u00b7 blur 24 \u00b7 #1018281F\"\n"
                       "shadow.lg: \"offset 0,20 \u00b7 blur 48 \u00b7 #10182829\"\n```\n"));
  // One block each for palette, roundness and elevation; with Flat there would be two.
  EXPECT_EQ(count(r->Text, "```yaml\n"), 3u);
}

}  // namespace
}  // namespace vantle::styles
