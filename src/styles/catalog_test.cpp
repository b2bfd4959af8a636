// The shipped catalog data: counts, fixed tables and rows, and every invariant the briefs rely
// on. A data file that breaks one fails here before it can reach an agent.
#include "styles/catalog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "base/strings.h"
#include "platform/embed/embed.h"

namespace vantle::styles {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Matches the name exactly, without normalize(), and scans in catalog order. A miss records a
// failure but does not stop the test. The caller goes on with an empty Archetype, so its next
// checks on Looks, Moods or Kind fail as well, after the message that names the missing entry.
const Archetype& namedArchetype(std::string_view name) {
  for (const Archetype& a : tables().archetypes) {
    if (a.Name == name) return a;
  }
  ADD_FAILURE() << "no archetype " << name;
  // Static because the function returns a reference: the empty row has to outlive the call.
  static const Archetype none;
  return none;
}

// Takes any row type with a Name member and keeps the table's order. A caller that matches the
// result with ElementsAre therefore checks the order of the rows as well as their names.
template <class T>
std::vector<std::string> namesOf(const std::vector<T>& rows) {
  std::vector<std::string> out;
  for (const T& r : rows) out.push_back(r.Name);
  return out;
}

// Turns tokens into plain pairs so that whole token lists can be compared with == against
// literals. The order is kept, so two lists with the same tokens in another order count as
// different.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<Token>& tokens) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Token& t : tokens) out.emplace_back(t.Name, t.Value);
  return out;
}

// Calls Load directly instead of going through tables(), so a broken data file is reported with
// the loader's own error text.
TEST(CatalogTest, EmbeddedDataLoads) {
  auto t = Load(embeddedFiles());
  ASSERT_TRUE(t.has_value()) << t.error().Text();
}

// Exact sizes, not lower bounds: adding or removing one entry in a data file fails here until the
// number is changed with it. The font and archetype totals appear again in other tests and have to
// move together.
TEST(CatalogTest, TableCounts) {
  const Tables& t = tables();
  EXPECT_EQ(t.archetypes.size(), 85u);
  EXPECT_EQ(t.palettes.size(), 65u);
  EXPECT_EQ(t.roundnessPresets.size(), 5u);
  EXPECT_EQ(t.elevations.size(), 8u);
  EXPECT_EQ(t.imageries.size(), 18u);
  EXPECT_EQ(t.fonts.size(), 114u);
  EXPECT_THAT(t.kindOrder, ElementsAre("Mobile apps", "Web apps and dashboards",
                                       "Websites and landing pages", "Slides and presentations",
                                       "Social media posts", "Business cards and print"));
  // The six counts add up to the archetype total: 17 + 14 + 27 + 11 + 12 + 4 = 85. A new archetype
  // therefore changes two numbers, the total and the count of its kind.
  std::map<std::string, int> perKind;
  for (const Archetype& a : t.archetypes) perKind[a.Kind]++;
  EXPECT_EQ(perKind["Mobile apps"], 17);
  EXPECT_EQ(perKind["Web apps and dashboards"], 14);
  EXPECT_EQ(perKind["Websites and landing pages"], 27);
  EXPECT_EQ(perKind["Slides and presentations"], 11);
  EXPECT_EQ(perKind["Social media posts"], 12);
  EXPECT_EQ(perKind["Business cards and print"], 4);
  // Checked after the lookups because operator[] adds a zero entry for a kind that is absent. Such
  // a kind has already failed its own count above, while a seventh, misspelled kind shows up here
  // as a size of 7.
  EXPECT_EQ(perKind.size(), 6u);
}

// The groups in catalog order: 15 base archetypes in a fixed order, then 16 mobile apps, 13 web
// apps, 14 websites, 11 slides, 12 social posts and 4 print archetypes.
TEST(CatalogTest, CatalogOrderFollowsTheGroups) {
  const auto& all = tables().archetypes;
  // The loops below index into the list by position, so a wrong size has to end the test before
  // they run.
  ASSERT_EQ(all.size(), 85u);
  const std::vector<std::string> base = {
      "Cinematic Story", "Artisan Journal",     "Editorial Magazine", "Swiss Precision",
      "Product Canvas",  "Luminous Dark",       "Modular Bento",      "Color Field",
      "Monumental Type", "Calm Natural",        "Technical Blueprint", "Quiet Luxury",
      "Warm Illustrated", "Data Console",       "Native Mobile"};
  // The base archetypes are pinned by name because they mix kinds: Data Console is a web app,
  // Native Mobile a mobile app and the other 13 are websites. That is why the per-kind totals
  // exceed the group sizes, for example 14 + 13 = 27 websites.
  for (size_t i = 0; i < base.size(); ++i) EXPECT_EQ(all[i].Name, base[i]) << i;
  struct Group {
    size_t size;
    const char* kind;
  };
  const Group groups[] = {{16, "Mobile apps"},
                          {13, "Web apps and dashboards"},
                          {14, "Websites and landing pages"},
                          {11, "Slides and presentations"},
                          {12, "Social media posts"},
                          {4, "Business cards and print"}};
  // Runs on across all groups, starting after the 15 base entries. Mobile apps take positions 15
  // to 30, web apps 31 to 43, websites 44 to 57, slides 58 to 68, social posts 69 to 80 and print
  // 81 to 84, which leaves the counter at 85.
  size_t at = base.size();
  for (const Group& g : groups) {
    for (size_t i = 0; i < g.size; ++i, ++at) EXPECT_EQ(all[at].Kind, g.kind) << all[at].Name;
  }
  // Shows that the base list and the groups together cover the catalog with nothing left over at
  // the end. When a group grows, its size above has to change too.
  EXPECT_EQ(at, all.size());
  // One file for the base archetypes and one for each of the six groups.
  EXPECT_EQ(embeddedFiles().List("archetypes").size(), 7u);
}

// Pins which archetypes belong to each kind, whatever their place in the catalog. Moving an
// archetype to another kind fails two lists here, the one it left and the one it joined.
TEST(CatalogTest, ArchetypeNamesByKind) {
  std::map<std::string, std::vector<std::string>> byKind;
  for (const Archetype& a : tables().archetypes) byKind[a.Kind].push_back(a.Name);
  // Sorting removes the catalog order, so the expected lists below are written alphabetically. The
  // comparison is by character code: a hyphen sorts before letters and upper case before lower
  // case, which matters when a new name is added.
  for (auto& [kind, names] : byKind) std::ranges::sort(names);
  EXPECT_THAT(byKind["Mobile apps"],
              ElementsAre("Alpine Explorer", "Bold Consumer", "Capture Studio", "Chat Native",
                          "Dark Pro Mobile", "Editorial Reader", "Field Utility", "Glass Layers",
                          "Map Sheet", "Marketplace Feed", "Native Mobile", "Now Playing",
                          "Photo-first Mobile", "Pocket Ledger", "Quest Path", "Soft Companion",
                          "Super App Grid"));
  EXPECT_THAT(byKind["Web apps and dashboards"],
              ElementsAre("Analytics Studio", "Assistant Studio", "Commerce Admin",
                          "Conversation Desk", "Creative Tool", "Data Console", "Map Dispatch",
                          "Ops Command", "Pipeline Board", "Review Desk", "Schedule Planner",
                          "Tactile Console", "Trade Desk", "Workspace Canvas"));
  EXPECT_THAT(
      byKind["Websites and landing pages"],
      ElementsAre("Artisan Journal", "Aurora Launch", "Calm Natural", "Cinematic Story",
                  "Clay Playground", "Color Field", "Developer Docs", "Editorial Magazine",
                  "Event Poster", "Fashion Editorial", "Field Atlas", "Hospitality Story",
                  "Impact Stories", "Kids Playground", "Luminous Dark", "Modular Bento",
                  "Monumental Type", "Portfolio Gallery", "Product Canvas", "Prompt First",
                  "Quiet Luxury", "Raw Grid", "Spatial Showcase", "Swiss Precision",
                  "Technical Blueprint", "Trust Institution", "Warm Illustrated"));
  EXPECT_THAT(byKind["Slides and presentations"],
              ElementsAre("Brand Book", "Classroom Slides", "Data Story", "Editorial Essay",
                          "Keynote Stage", "Photo Story", "Pitch Bold", "Proposal Deck",
                          "Report Deck", "Swiss Grid Deck", "Workshop Board"));
  EXPECT_THAT(byKind["Social media posts"],
              ElementsAre("Carousel Explainer", "Data Snapshot", "Event Promo",
                          "Launch Announcement", "Photo Caption", "Promo Flyer", "Quote Card",
                          "Story Countdown", "Story Moment", "Story Promo", "Story Question",
                          "Type Over Photo"));
  EXPECT_THAT(byKind["Business cards and print"],
              ElementsAre("Bold Color Card", "Clean Corporate Card", "Letterpress Craft Card",
                          "Photo Back Card"));
}

// Pins the order of the palettes and, for each, the order of its moods. The moods are written as
// one blank-separated string to keep the table compact. Every row starts with light, dark or bold,
// which describes the ground, and the other moods follow it.
TEST(CatalogTest, PalettesInOrderWithTheirMoods) {
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Espresso Brass", "light warm earthy luxe"}, {"Forest Ink", "light earthy"},
      {"Deep Forest Night", "dark earthy"},         {"Harbor Blue", "light cool"},
      {"Cobalt Paper", "light cool vivid"},         {"Arctic Steel", "light cool neutral"},
      {"Graphite Lime", "light neutral vivid"},     {"Ink and Vermilion", "light mono vivid"},
      {"Monochrome Ink", "light mono neutral"},     {"Pop Primary", "light vivid playful"},
      {"Electric Indigo", "light vivid cool"},      {"Midnight Violet", "dark vivid"},
      {"Ocean Signal", "dark cool tech"},           {"Terminal Mint", "dark tech"},
      {"Charcoal Ember", "dark warm"},              {"Saffron Night", "dark warm luxe"},
      {"Glacier Mint", "light cool soft"},          {"Sunlit Teal", "light cool"},
      {"Olive Grove", "light earthy"},              {"Coral Reef", "light warm vivid playful"},
      {"Rosewood", "light warm luxe"},              {"Plum Velvet", "light warm luxe"},
      {"Persimmon Ink", "light warm vivid"},        {"Tidal Navy", "light cool"},
      {"Jade Lacquer", "light cool earthy"},        {"Ultramarine Pop", "light vivid cool playful"},
      {"Tangerine Grid", "light vivid warm playful"}, {"Lilac Haze", "light soft cool"},
      {"Berry Soda", "light warm vivid soft playful"}, {"Mint Clinic", "light soft cool"},
      {"Skyline Blue", "light cool neutral tech"},  {"Slate Signal", "light neutral"},
      {"Graphite Amber", "light neutral warm"},     {"Seaglass", "light cool soft"},
      {"Fern Studio", "light earthy"},              {"Clay Terracotta", "light warm earthy"},
      {"Ochre Field", "light earthy warm"},         {"Nordic Fog", "light neutral cool soft"},
      {"Peach Sorbet", "light soft warm playful"},  {"Lemon Fizz", "light vivid playful"},
      {"Cobalt Citrus", "light vivid cool"},        {"Rose Quartz", "light soft warm"},
      {"Aubergine", "light warm luxe"},             {"Copper Line", "light earthy luxe"},
      {"Newsprint Red", "light mono"},              {"Obsidian Gold", "dark warm luxe"},
      {"Night Teal", "dark cool tech"},             {"Midnight Coral", "dark warm vivid"},
      {"Carbon Blue", "dark cool tech"},            {"Neon Grape", "dark vivid playful"},
      {"Volt Black", "dark vivid tech"},            {"Deep Moss", "dark earthy"},
      {"Ember Slate", "dark warm"},                 {"Arctic Night", "dark cool soft"},
      {"Alpine Sky", "light cool soft"},            {"Paper Butter", "light warm neutral"},
      {"Royal Mist", "light cool neutral"},         {"Butter Black", "dark warm vivid"},
      {"Signal Green", "dark vivid tech mono"},     {"Rose Noir", "dark warm vivid"},
      {"Cobalt Ground", "bold vivid cool playful"}, {"Tomato Ground", "bold vivid warm playful"},
      {"Lime Ground", "bold vivid playful"},        {"Violet Ground", "bold vivid cool"},
      {"Sunflower Ground", "bold vivid warm playful"},
  };
  const auto& palettes = tables().palettes;
  // Stops the test on a size mismatch, since the loop indexes both lists with the same counter.
  ASSERT_EQ(palettes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(palettes[i].Name, want[i].first);
    std::vector<std::string> moods;
    // Fields yields views into the expected string, so they are copied into real strings before
    // the comparison with the palette's Moods. The comparison is ordered: "light earthy warm" does
    // not equal "light warm earthy".
    for (std::string_view m : base::Fields(want[i].second)) moods.emplace_back(m);
    EXPECT_EQ(palettes[i].Moods, moods) << want[i].first;
  }
}

TEST(CatalogTest, PaletteTokensAreNineUpperCaseColoursInOrder) {
  // regex_match has to cover the whole value, so only a hash and exactly six upper-case hex digits
  // pass. "#1E1A17" matches, while "#1e1a17" and the eight-digit form with an alpha part, as used
  // by some elevation tokens, do not.
  const std::regex colour("#[0-9A-F]{6}");
  for (const Palette& p : tables().palettes) {
    // Guards the fixed index range below. It leaves the whole test, so palettes after the first
    // one with a wrong token count are not looked at in that run.
    ASSERT_EQ(p.Tokens.size(), 9u) << p.Name;
    for (size_t i = 0; i < 9; ++i) {
      // The position carries the meaning: token i must bear the name at index i of
      // kPaletteTokenNames. Code that reads a colour by index and code that reads it by name then
      // agree.
      EXPECT_EQ(p.Tokens[i].Name, kPaletteTokenNames[i]) << p.Name;
      EXPECT_TRUE(std::regex_match(p.Tokens[i].Value, colour))
          << p.Name << " " << p.Tokens[i].Name << " " << p.Tokens[i].Value;
    }
  }
}

// Compares all nine colours of four chosen palettes: a light one, a monochrome one, a dark one and
// one with a saturated ground. The values stand in token order, so index 0 is surface.primary,
// index 7 accent.primary and index 8 accent.contrast. Two colours swapped in the data would pass
// the format check but fail here.
TEST(CatalogTest, TellingPaletteRows) {
  const std::map<std::string, std::vector<std::string>> want = {
      {"Espresso Brass", {"#FFFFFF", "#F2F3F1", "#1E1A17", "#1E1A17", "#5C5752", "#FFFFFF",
                          "#DADCD8", "#966A2C", "#FFFFFF"}},
      {"Monochrome Ink", {"#FFFFFF", "#F4F4F4", "#0A0A0A", "#0A0A0A", "#5F5F5F", "#FFFFFF",
                          "#E2E2E2", "#0A0A0A", "#FFFFFF"}},
      {"Midnight Violet", {"#0E0B1A", "#171329", "#F3F0FF", "#F3F0FF", "#A7A0C4", "#0E0B1A",
                           "#2A2442", "#7D49F5", "#FFFFFF"}},
      {"Cobalt Ground", {"#1937E6", "#2A47F0", "#FFFFFF", "#FFFFFF", "#D3DAFF", "#0D1B73",
                         "#3D58F5", "#FFE14D", "#1937E6"}},
  };
  int found = 0;
  for (const Palette& p : tables().palettes) {
    auto it = want.find(p.Name);
    // The other palettes are skipped here; their names, moods and colour format are covered by the
    // tests above.
    if (it == want.end()) continue;
    ++found;
    std::vector<std::string> values;
    for (const Token& t : p.Tokens) values.push_back(t.Value);
    EXPECT_EQ(values, it->second) << p.Name;
  }
  // Without this count a renamed palette would be skipped by the loop and its colours would go
  // unchecked while the test still passed.
  EXPECT_EQ(found, 4);
}

// Checks the helper that builds a palette from separate arguments, independently of the shipped
// data. Each colour argument has a different value, numbered by its place, so an argument stored
// in the wrong slot shows up at the indexes tested.
TEST(CatalogTest, PaletteConstructorSplitsMoodsAndOrdersTokens) {
  // The mood string has leading and trailing blanks and a tab in the middle. The split has to
  // treat any run of them as one separator and give exactly "light" and "warm", with no empty
  // entries.
  const Palette p = palette("Test", "  light\twarm  ", "#000001", "#000002", "#000003", "#000004",
                            "#000005", "#000006", "#000007", "#000008", "#000009");
  EXPECT_EQ(p.Name, "Test");
  EXPECT_THAT(p.Moods, ElementsAre("light", "warm"));
  ASSERT_EQ(p.Tokens.size(), 9u);
  EXPECT_EQ(p.Tokens[0].Name, "surface.primary");
  EXPECT_EQ(p.Tokens[0].Value, "#000001");
  EXPECT_EQ(p.Tokens[7].Name, "accent.primary");
  EXPECT_EQ(p.Tokens[7].Value, "#000008");
  EXPECT_EQ(p.Tokens[8].Name, "accent.contrast");
  EXPECT_EQ(p.Tokens[8].Value, "#000009");
}

// Counts how often each mood is used and checks that each one comes from kMoods. The exact totals
// mean that changing a single mood in one row alters two counts, that of the mood removed and that
// of the mood added.
TEST(CatalogTest, MoodCounts) {
  std::map<std::string, int> archetypeMoods, paletteMoods;
  std::set<std::string> vocabulary(kMoods.begin(), kMoods.end());
  for (const Archetype& a : tables().archetypes) {
    // An archetype has two to five moods. Pocket Ledger sits at the upper limit with five.
    EXPECT_GE(a.Moods.size(), 2u) << a.Name;
    EXPECT_LE(a.Moods.size(), 5u) << a.Name;
    for (const std::string& m : a.Moods) {
      EXPECT_TRUE(vocabulary.contains(m)) << a.Name << " " << m;
      archetypeMoods[m]++;
    }
  }
  for (const Palette& p : tables().palettes) {
    for (const std::string& m : p.Moods) {
      EXPECT_TRUE(vocabulary.contains(m)) << p.Name << " " << m;
      paletteMoods[m]++;
    }
  }
  const std::map<std::string, int> wantArchetypes = {
      {"neutral", 45}, {"vivid", 38}, {"cool", 33},    {"mono", 31}, {"dark", 25},
      {"warm", 24},    {"soft", 21},  {"earthy", 18},  {"bold", 18}, {"luxe", 17},
      {"playful", 17}, {"tech", 14},  {"light", 3}};
  // The moods light, dark and bold add up to the number of palettes, 42 + 18 + 5 = 65, because
  // each palette has exactly one of them. A new palette raises one of these three counts as well
  // as those of its other moods.
  const std::map<std::string, int> wantPalettes = {
      {"light", 42}, {"vivid", 24}, {"warm", 23},   {"cool", 23}, {"dark", 18},
      {"playful", 12}, {"earthy", 10}, {"soft", 10}, {"neutral", 9}, {"luxe", 7},
      {"tech", 7},   {"bold", 5},   {"mono", 4}};
  // Compares whole maps, so a mood that is no longer used fails as a missing key and a newly used
  // one as an extra key. All thirteen moods listed occur in both tables.
  EXPECT_EQ(archetypeMoods, wantArchetypes);
  EXPECT_EQ(paletteMoods, wantPalettes);
}

// Pins the full content of the roundness and elevation tables, including their prose and tokens,
// and the order of the imagery names. A change of wording in an elevation description has to be
// repeated here word for word.
TEST(CatalogTest, OptionTables) {
  const Tables& t = tables();
  using P = std::vector<std::pair<std::string, std::string>>;
  ASSERT_EQ(t.roundnessPresets.size(), 5u);
  EXPECT_EQ(t.roundnessPresets[0].Name, "Sharp");
  // The set of tokens differs between presets, not just the numbers. Sharp has no rounded.md,
  // rounded.none exists only in Sharp and Subtle, and rounded.pill only in Soft, Round and Pill.
  // Code that looks up a radius by name cannot count on finding it in every preset.
  EXPECT_EQ(pairs(t.roundnessPresets[0].Tokens), (P{{"rounded.none", "0"}, {"rounded.sm", "2"}}));
  EXPECT_EQ(t.roundnessPresets[1].Name, "Subtle");
  EXPECT_EQ(pairs(t.roundnessPresets[1].Tokens),
            (P{{"rounded.none", "0"}, {"rounded.sm", "4"}, {"rounded.md", "8"}}));
  EXPECT_EQ(t.roundnessPresets[2].Name, "Soft");
  EXPECT_EQ(pairs(t.roundnessPresets[2].Tokens),
            (P{{"rounded.sm", "8"}, {"rounded.md", "16"}, {"rounded.lg", "24"},
               {"rounded.pill", "999"}}));
  EXPECT_EQ(t.roundnessPresets[3].Name, "Round");
  EXPECT_EQ(pairs(t.roundnessPresets[3].Tokens),
            (P{{"rounded.sm", "12"}, {"rounded.md", "24"}, {"rounded.lg", "36"},
               {"rounded.pill", "999"}}));
  EXPECT_EQ(t.roundnessPresets[4].Name, "Pill");
  EXPECT_EQ(pairs(t.roundnessPresets[4].Tokens),
            (P{{"rounded.sm", "16"}, {"rounded.md", "28"}, {"rounded.lg", "40"},
               {"rounded.pill", "999"}}));

  struct WantElevation {
    const char* name;
    const char* description;
    P tokens;
  };
  const WantElevation elevations[] = {
      {"Flat",
       "No shadows. Surfaces separate by tone (surface.primary against surface.secondary) and "
       "by spacing; dividers only where a list needs them.",
       {}},
      {"Hairline",
       "No shadows. Containers, inputs and list rows take a 1px border.subtle; the line does "
       "the separating, so keep fills mostly the same as the ground.",
       {}},
      {"Soft Lift",
       "Small, diffuse shadows for cards and controls that sit above the ground; never on text, "
       "never as the only sign that something is interactive.",
       {{"shadow.sm", "offset 0,1 \u00b7 blur 3 \u00b7 #1018280F"},
        {"shadow.md", "offset 0,4 \u00b7 blur 12 \u00b7 #1018281A"}}},
      {"Floating",
       "Larger soft shadows for the few layers that float: sheets, popovers, a floating action "
       "button, a hero product. Everything else stays flat.",
       {{"shadow.md", "offset 0,8 \u00b7 blur 24 \u00b7 #1018281F"},
        {"shadow.lg", "offset 0,20 \u00b7 blur 48 \u00b7 #10182829"}}},
      {"Glass",
       "Translucent layers over color or imagery: a semi-transparent fill with background blur "
       "and a faint light border. Keep text contrast checked against what shows through.",
       {{"surface.glass", "#FFFFFFB8 on light grounds, #0B0F17B8 on dark grounds"},
        {"blur.background", "24"},
        {"border.glass", "#FFFFFF59"}}},
      {"Glow",
       "For dark grounds: light instead of shadow. One or two elements get a soft glow in the "
       "accent; the rest separate by tonal steps and hairlines.",
       {{"shadow.glow", "offset 0,0 \u00b7 blur 32 \u00b7 accent.primary at 35% opacity"}}},
      {"Hard Offset",
       "Solid shadows with no blur, in the ink color, offset down and right, with a 2px ink "
       "outline on cards and buttons; a pressed element moves onto its shadow. It suits "
       "saturated flat color blocks and playful, tilted layouts.",
       {{"shadow.hard", "offset 4,4 \u00b7 blur 0 \u00b7 foreground.primary"},
        {"border.ink", "2 \u00b7 foreground.primary"}}},
      {"Atmosphere",
       "The ground is the scenery: a full-bleed photograph or a blurred gradient mesh sits "
       "behind the content, and panels lie over it as frosted glass or as white cards rising "
       "from its lower edge. Type on the scenery sits on a scrim or a glass panel; check "
       "contrast against what shows through.",
       {{"surface.glass", "#FFFFFF8C on light scenery, #0B0F178C on dark scenery"},
        {"blur.background", "20"},
        {"scrim.photo", "linear gradient from transparent to #00000066 behind text on photos"}}},
  };
  // The expected array and the table are walked side by side, so their sizes must agree first.
  ASSERT_EQ(t.elevations.size(), std::size(elevations));
  for (size_t i = 0; i < std::size(elevations); ++i) {
    EXPECT_EQ(t.elevations[i].Name, elevations[i].name);
    EXPECT_EQ(t.elevations[i].Description, elevations[i].description);
    EXPECT_EQ(pairs(t.elevations[i].Tokens), elevations[i].tokens) << elevations[i].name;
  }

  // Only the names and their order are pinned here; the imagery texts are checked by length in
  // ProseLengths.
  EXPECT_THAT(namesOf(t.imageries),
              ElementsAre("Documentary Place Photography", "Craft and Material Close-ups",
                          "People in Context", "Cut-out Portraits", "Product on Clean Ground",
                          "Product Interface Screens", "Architecture and Space",
                          "Landscape and Nature", "Aerial and Map Views", "Editorial Still Life",
                          "Flat Vector Illustration", "Abstract Light and Gradient",
                          "Soft 3D Objects", "Isometric Illustration", "Paper Cut Collage",
                          "Hand-drawn Ink Sketch", "Risograph Print", "Technical Line Drawings"));
}

// The whole font list in its exact order. A new font has to be entered at the same place in the
// data and in this list, and the totals here and in TableCounts raised with it.
TEST(CatalogTest, FontsInOrder) {
  const std::vector<std::string> want = {
      "Inter", "Geist", "Geist Mono", "Manrope", "DM Sans", "DM Serif Display",
      "Plus Jakarta Sans", "Figtree", "Onest", "Outfit", "Urbanist", "Sora", "Nunito", "Rubik",
      "Karla", "Work Sans", "Public Sans", "IBM Plex Sans", "IBM Plex Serif", "IBM Plex Mono",
      "Instrument Sans", "Instrument Serif", "Hanken Grotesk", "Schibsted Grotesk",
      "Familjen Grotesk", "Bricolage Grotesque", "Space Grotesk", "Space Mono", "Chivo",
      "Archivo", "Archivo Black", "Anton", "Oswald", "Barlow", "Barlow Condensed", "Bebas Neue",
      "Big Shoulders Display", "Unbounded", "Syne", "Red Hat Display", "Lexend", "Epilogue",
      "Montserrat", "Poppins", "Fraunces", "Newsreader", "Source Serif 4", "Lora",
      "Playfair Display", "Cormorant Garamond", "Cormorant Infant", "EB Garamond",
      "Libre Caslon Text", "Bodoni Moda", "Italiana", "Tenor Sans", "Zilla Slab", "Roboto Slab",
      "JetBrains Mono", "Fragment Mono", "Martian Mono", "Azeret Mono", "Caveat", "Albert Sans",
      "Be Vietnam Pro", "Rethink Sans", "Funnel Sans", "Funnel Display", "Geologica",
      "Golos Text", "Mona Sans", "Hubot Sans", "Commissioner", "Atkinson Hyperlegible",
      "Wix Madefor Display", "Sofia Sans", "Kumbh Sans", "Libre Franklin", "Mulish",
      "Nunito Sans", "Raleway", "Josefin Sans", "Lato", "Source Sans 3", "Quicksand", "Baloo 2",
      "Fredoka", "Lilita One", "Darker Grotesque", "Dela Gothic One", "Bowlby One",
      "Abril Fatface", "Gloock", "Young Serif", "Crimson Pro", "Gelasio", "Spectral", "Literata",
      "Merriweather", "Alegreya", "Alegreya Sans", "Vollkorn", "Marcellus", "Cinzel", "DM Mono",
      "Red Hat Mono", "Chakra Petch", "Rajdhani", "Exo 2", "Silkscreen", "VT323",
      "Pixelify Sans", "Kalam", "Archivo Narrow"};
  // Checks the expected list itself first, so a slip made while editing it is reported as a wrong
  // count rather than as a long mismatch against the table.
  ASSERT_EQ(want.size(), 114u);
  EXPECT_THAT(tables().fonts, ElementsAreArray(want));
}

// Two names that differ only in case, hyphens or spacing would be the same name once normalized,
// so they may not share a table. "Photo-first Mobile" and "photo first  mobile" would clash, for
// example.
TEST(CatalogTest, NamesUniqueAfterNormalising) {
  auto check = [](const std::vector<std::string>& names, const char* table) {
    // A new set for each call: uniqueness holds within one table, not across tables. Look names
    // are not part of this check, and "Alpine Glass" does occur under two archetypes.
    std::set<std::string> seen;
    for (const std::string& n : names) {
      // insert reports false in second when the normalized form is already there, so the failure
      // names the later of the two entries.
      EXPECT_TRUE(seen.insert(normalize(n)).second) << table << ": " << n;
    }
  };
  const Tables& t = tables();
  check(namesOf(t.archetypes), "archetypes");
  check(namesOf(t.palettes), "palettes");
  check(namesOf(t.roundnessPresets), "roundness");
  check(namesOf(t.elevations), "elevations");
  check(namesOf(t.imageries), "imageries");
  check(t.fonts, "fonts");
}

// Checks that every name an archetype refers to can be resolved, and that each look stays within
// what its archetype offers. These references are plain strings, so renaming an imagery, a
// roundness preset or an elevation means changing each archetype and look that mentions it.
TEST(CatalogTest, OptionListsNameExistingEntries) {
  const Tables& t = tables();
  // An exact comparison, stricter than a normalized one: a reference has to be spelled just as the
  // table spells it, with the same case and hyphens.
  auto has = [](const std::vector<std::string>& names, const std::string& n) {
    return std::ranges::find(names, n) != names.end();
  };
  const auto imageries = namesOf(t.imageries), roundness = namesOf(t.roundnessPresets),
             elevations = namesOf(t.elevations), palettes = namesOf(t.palettes);
  for (const Archetype& a : t.archetypes) {
    EXPECT_GE(a.Imageries.size(), 1u) << a.Name;
    EXPECT_LE(a.Imageries.size(), 7u) << a.Name;
    EXPECT_GE(a.Roundness.size(), 1u) << a.Name;
    EXPECT_LE(a.Roundness.size(), 4u) << a.Name;
    EXPECT_GE(a.Elevations.size(), 1u) << a.Name;
    EXPECT_LE(a.Elevations.size(), 4u) << a.Name;
    for (const auto& n : a.Imageries) EXPECT_TRUE(has(imageries, n)) << a.Name << ": " << n;
    for (const auto& n : a.Roundness) EXPECT_TRUE(has(roundness, n)) << a.Name << ": " << n;
    for (const auto& n : a.Elevations) EXPECT_TRUE(has(elevations, n)) << a.Name << ": " << n;
    // The palettes offered are computed from the tables and the archetype instead of being read
    // from a list in its row. Changing moods can therefore move an archetype out of the 11 to 55
    // range, or take away a palette that one of its looks uses, without any edit to the look.
    const std::vector<std::string> offered = paletteOptions(t, a);
    EXPECT_GE(offered.size(), 11u) << a.Name;
    EXPECT_LE(offered.size(), 55u) << a.Name;
    // A look is held against its archetype's own lists, not against the full tables. Quiet
    // Graphite may use Subtle and Hairline because Creative Tool lists both; Round exists as a
    // preset but would fail there. Fonts have no list per archetype in this test, so they are
    // checked against the whole font table.
    for (const Look& l : a.Looks) {
      EXPECT_TRUE(has(offered, l.Palette)) << a.Name << " / " << l.Name;
      EXPECT_TRUE(has(a.Roundness, l.Roundness)) << a.Name << " / " << l.Name;
      EXPECT_TRUE(has(a.Elevations, l.Elevation)) << a.Name << " / " << l.Name;
      EXPECT_TRUE(has(a.Imageries, l.Imagery)) << a.Name << " / " << l.Name;
      for (const std::string& f : l.Fonts) EXPECT_TRUE(has(t.fonts, f)) << l.Name << ": " << f;
    }
  }
}

// Keeps each text long enough to guide and short enough to fit a brief. The sizes are bytes, not
// characters, so a typographic dash or quote in UTF-8 counts as three towards the limit.
TEST(CatalogTest, ProseLengths) {
  for (const Archetype& a : tables().archetypes) {
    EXPECT_GE(a.Identity.size(), 80u) << a.Name;
    EXPECT_LE(a.Identity.size(), 200u) << a.Name;
    EXPECT_GE(a.Composition.size(), 200u) << a.Name;
    EXPECT_LE(a.Composition.size(), 750u) << a.Name;
    // Goes through pointers to the four fields so that one loop covers them without copying the
    // strings. Only an empty text fails here; a text made of blanks is a matter for Load, as the
    // "missing prose" case further down shows.
    for (const std::string* prose : {&a.Typography, &a.Imagery, &a.Range, &a.Voice}) {
      EXPECT_FALSE(prose->empty()) << a.Name;
    }
    for (const Look& l : a.Looks) {
      EXPECT_GE(l.Traits.size(), 140u) << l.Name;
      EXPECT_LE(l.Traits.size(), 680u) << l.Name;
    }
  }
  for (const Imagery& im : tables().imageries) {
    EXPECT_GE(im.Description.size(), 100u) << im.Name;
    EXPECT_LE(im.Description.size(), 270u) << im.Name;
    EXPECT_GE(im.Sourcing.size(), 160u) << im.Name;
    EXPECT_LE(im.Sourcing.size(), 450u) << im.Name;
  }
}

// Pins each look in full except its traits, which are spelled out for one look and checked by
// length elsewhere. The expected rows are found by archetype and look name together, because
// "Alpine Glass" exists twice with different palettes: Cobalt Citrus under Photo-first Mobile and
// Alpine Sky under Alpine Explorer.
TEST(CatalogTest, Looks) {
  struct WantLook {
    const char* archetype;
    const char* name;
    const char* palette;
    const char* roundness;
    const char* elevation;
    const char* imagery;
    // Four fonts in a fixed order, with repeats allowed: a look set in one family names it four
    // times. Load refuses a look with only three.
    std::array<const char*, 4> fonts;
  };
  const WantLook want[] = {
      {"Pocket Ledger", "Butter Ledger", "Paper Butter", "Round", "Flat",
       "Product Interface Screens",
       {"Plus Jakarta Sans", "Plus Jakarta Sans", "Plus Jakarta Sans", "Plus Jakarta Sans"}},
      {"Soft Companion", "Mascot Pastel", "Ultramarine Pop", "Round", "Soft Lift",
       "Soft 3D Objects", {"Baloo 2", "Nunito", "Nunito", "Nunito"}},
      {"Photo-first Mobile", "Alpine Glass", "Cobalt Citrus", "Round", "Atmosphere",
       "Landscape and Nature", {"Urbanist", "Urbanist", "Urbanist", "Urbanist"}},
      {"Alpine Explorer", "Alpine Glass", "Alpine Sky", "Round", "Atmosphere",
       "Landscape and Nature", {"Poppins", "Poppins", "Poppins", "Poppins"}},
      {"Review Desk", "Royal Review", "Royal Mist", "Soft", "Hairline",
       "Product Interface Screens", {"Onest", "Onest", "Onest", "Onest"}},
      {"Ops Command", "Butter Console", "Butter Black", "Soft", "Hairline",
       "Product Interface Screens", {"Manrope", "Manrope", "Manrope", "JetBrains Mono"}},
      {"Creative Tool", "Glass Lavender", "Midnight Violet", "Soft", "Glass",
       "Abstract Light and Gradient",
       {"Red Hat Display", "Hanken Grotesk", "Hanken Grotesk", "Geist Mono"}},
      {"Creative Tool", "Volt Condensed", "Volt Black", "Subtle", "Hairline",
       "Product Interface Screens", {"Barlow Condensed", "Barlow", "Barlow", "Barlow Condensed"}},
      {"Creative Tool", "Quiet Graphite", "Ocean Signal", "Subtle", "Hairline",
       "Product Interface Screens", {"Geist", "Geist", "Geist", "Geist Mono"}},
      {"Map Dispatch", "Night Route Review", "Charcoal Ember", "Subtle", "Hairline",
       "Aerial and Map Views",
       {"Instrument Sans", "Instrument Sans", "Instrument Sans", "IBM Plex Mono"}},
      {"Trade Desk", "Green Ledger", "Signal Green", "Soft", "Hairline",
       "Product Interface Screens",
       {"IBM Plex Sans", "IBM Plex Sans", "IBM Plex Sans", "IBM Plex Mono"}},
      {"Aurora Launch", "Mesh Lime", "Graphite Lime", "Soft", "Atmosphere",
       "Abstract Light and Gradient", {"Sora", "Onest", "Onest", "Geist Mono"}},
      {"Clay Playground", "Playful Blocks", "Pop Primary", "Round", "Hard Offset",
       "Flat Vector Illustration", {"Bricolage Grotesque", "DM Sans", "DM Sans", "DM Mono"}},
  };
  // The totals catch a look that was added to the data but not to the list above, which the loop
  // over expected rows would never visit. Creative Tool has three looks and ten other archetypes
  // have one each, hence 13 looks and 11 owners.
  size_t total = 0, owners = 0;
  for (const Archetype& a : tables().archetypes) {
    total += a.Looks.size();
    owners += a.Looks.empty() ? 0 : 1;
  }
  EXPECT_EQ(total, 13u);
  EXPECT_EQ(owners, 11u);
  for (const WantLook& w : want) {
    const Archetype& a = namedArchetype(w.archetype);
    // Compares through the Name member of each look, so the search value is just a string. If
    // namedArchetype found nothing, Looks is empty and the search ends at end() as well.
    auto it = std::ranges::find(a.Looks, std::string(w.name), &Look::Name);
    // Has to be fatal, since the iterator is dereferenced in the lines below.
    ASSERT_NE(it, a.Looks.end()) << w.archetype << " / " << w.name;
    EXPECT_EQ(it->Palette, w.palette) << w.name;
    EXPECT_EQ(it->Roundness, w.roundness) << w.name;
    EXPECT_EQ(it->Elevation, w.elevation) << w.name;
    EXPECT_EQ(it->Imagery, w.imagery) << w.name;
    EXPECT_THAT(it->Fonts, ElementsAreArray(w.fonts)) << w.name;
  }
  const Archetype& tool = namedArchetype("Creative Tool");
  // Guards the index 2 that follows. It also fixes how many looks Creative Tool has, so a fourth
  // one fails here as well as in the totals.
  ASSERT_EQ(tool.Looks.size(), 3u);
  EXPECT_EQ(tool.Looks[2].Traits,
            "compact charcoal panels with hairline borders and one cool accent for selection; "
            "monospace values; no decoration, so the work carries the color");
}

// Reads four archetypes closely, chosen from different kinds and data files. Between them they
// cover no looks, one look and three looks, as well as short and long option lists, so a field
// that is loaded into the wrong member or in the wrong order becomes visible.
TEST(CatalogTest, TellingArchetypeRows) {
  const Archetype& cinematic = namedArchetype("Cinematic Story");
  EXPECT_EQ(cinematic.Kind, "Websites and landing pages");
  EXPECT_EQ(cinematic.Identity,
            "Large atmospheric photography carries the narrative; restrained type lets each scene "
            "breathe like stills from a film.");
  EXPECT_EQ(cinematic.Voice, "Restrained, sparse and sensory; no exclamation marks and no hype.");
  EXPECT_THAT(cinematic.Moods, ElementsAre("dark", "mono", "luxe", "cool"));
  EXPECT_TRUE(cinematic.Looks.empty());
  EXPECT_THAT(cinematic.Imageries,
              ElementsAre("Documentary Place Photography", "People in Context",
                          "Landscape and Nature", "Architecture and Space"));
  EXPECT_THAT(cinematic.Roundness, ElementsAre("Sharp", "Subtle"));
  EXPECT_THAT(cinematic.Elevations, ElementsAre("Flat", "Hairline"));
  // Range is a longer prose text, so only two phrases it has to mention are checked. The rest can
  // be reworded freely.
  EXPECT_THAT(cinematic.Range, HasSubstr("Night City Reel"));
  EXPECT_THAT(cinematic.Range, HasSubstr("Slow Morning"));

  const Archetype& tool = namedArchetype("Creative Tool");
  EXPECT_EQ(tool.Kind, "Web apps and dashboards");
  EXPECT_THAT(tool.Moods, ElementsAre("dark", "neutral", "tech"));
  EXPECT_THAT(namesOf(tool.Looks), ElementsAre("Glass Lavender", "Volt Condensed", "Quiet Graphite"));
  EXPECT_THAT(tool.Imageries,
              ElementsAre("Product Interface Screens", "Abstract Light and Gradient"));
  EXPECT_THAT(tool.Roundness, ElementsAre("Subtle", "Soft"));
  EXPECT_THAT(tool.Elevations, ElementsAre("Hairline", "Floating", "Glass"));

  const Archetype& ledger = namedArchetype("Pocket Ledger");
  EXPECT_EQ(ledger.Kind, "Mobile apps");
  // This row sits at the upper limits that other tests set, with five moods and four roundness
  // presets.
  EXPECT_THAT(ledger.Moods, ElementsAre("neutral", "mono", "cool", "luxe", "warm"));
  EXPECT_THAT(namesOf(ledger.Looks), ElementsAre("Butter Ledger"));
  EXPECT_THAT(ledger.Imageries,
              ElementsAre("Product Interface Screens", "Flat Vector Illustration"));
  EXPECT_THAT(ledger.Roundness, ElementsAre("Subtle", "Soft", "Round", "Pill"));
  EXPECT_THAT(ledger.Elevations, ElementsAre("Flat", "Hairline", "Soft Lift"));

  const Archetype& card = namedArchetype("Bold Color Card");
  EXPECT_EQ(card.Kind, "Business cards and print");
  EXPECT_THAT(card.Moods, ElementsAre("bold", "vivid", "playful"));
  EXPECT_TRUE(card.Looks.empty());
  EXPECT_THAT(card.Imageries, ElementsAre("Flat Vector Illustration", "Risograph Print"));
  EXPECT_THAT(card.Roundness, ElementsAre("Sharp", "Round"));
  // The smallest list allowed: one elevation, which leaves no choice to make.
  EXPECT_THAT(card.Elevations, ElementsAre("Flat"));
}

// Pins the two fixed texts by byte count, opening and a few key phrases rather than in full. Any
// edit to them, even of one character, changes the size and needs the number here to follow.
TEST(CatalogTest, FixedBriefTexts) {
  const Tables& t = tables();
  EXPECT_EQ(t.tokenRoles.size(), 1040u);
  EXPECT_TRUE(t.tokenRoles.starts_with("## Token roles\n\n"));
  // The text is held without a final newline, so whoever joins it with other parts has to add the
  // separator.
  EXPECT_FALSE(t.tokenRoles.ends_with("\n"));
  EXPECT_THAT(t.tokenRoles, HasSubstr("SetVariables"));
  // The quotation marks belong to the text searched for. Note the spelling: the token called
  // surface.primary in the tables is written $surface-primary here, with a hyphen for the dot.
  EXPECT_THAT(t.tokenRoles, HasSubstr("\"$surface-primary\""));

  EXPECT_EQ(t.designQuality.size(), 16002u);
  EXPECT_TRUE(t.designQuality.starts_with("# Design quality\n\n"));
  EXPECT_FALSE(t.designQuality.ends_with("\n"));
  std::vector<std::string> sections;
  for (std::string_view line : base::Split(t.designQuality, "\n")) {
    // Only second-level headings match. A "### " line fails because its third character is a hash
    // and not a blank, and so does the "# " title. Dropping three characters turns "## Edit down"
    // into "Edit down".
    if (line.starts_with("## ")) sections.emplace_back(line.substr(3));
  }
  EXPECT_THAT(sections, ElementsAre("Edit down", "Hierarchy and air", "Platform and task",
                                    "Art direct the hero", "Art direct the app screen", "Content",
                                    "Images", "Color", "Check the render"));
  // These figures must survive a rewrite of the prose. They are searched as exact text, so "85 x
  // 55 mm" would not satisfy "85x55 mm".
  for (const char* figure : {"1080x1350", "1080x1920", "250 px", "340 px", "85x55 mm", "3 mm",
                             "4 mm", "7 pt", "64 to 80 px", "40 to 48 px", "20 to 24 px"}) {
    EXPECT_THAT(t.designQuality, HasSubstr(figure));
  }
}

TEST(CatalogTest, NormalizeFoldsCaseHyphensAndBlanks) {
  EXPECT_EQ(normalize("cinematic-story"), "cinematic story");
  // Three steps show in this one input: letters become lower case, the mixed run of blanks and a
  // tab shrinks to one blank, and the blanks at both ends go away.
  EXPECT_EQ(normalize("  CINEMATIC \t  Story "), "cinematic story");
  EXPECT_EQ(normalize("Photo-first Mobile"), normalize("photo first  mobile"));
  EXPECT_EQ(normalize(""), "");
  // A hyphen counts as a blank, so this input is nothing but blanks and ends up empty, just like
  // the empty string above.
  EXPECT_EQ(normalize(" - "), "");
}

// A copy of the embedded catalog with one file replaced, to check what Load refuses.
class BrokenCatalog {
 public:
  // Copies every file of the real tree and swaps in the given content where the path matches
  // exactly. A path that matches nothing is not an error: the copy is then unchanged, which the
  // last test makes use of.
  BrokenCatalog(std::string_view path, std::string content) {
    const embed::Tree& real = embeddedFiles();
    for (const std::string& p : real.List()) {
      paths_.push_back(p);
      bytes_.push_back(p == path ? content : std::string(*real.Read(p)));
    }
    // A second loop is needed because the entries hold raw pointers into the strings. Taken during
    // the first loop, they could be left dangling when paths_ or bytes_ grows and moves its
    // strings. Neither vector may change after this point.
    for (size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back({paths_[i].c_str(),
                          reinterpret_cast<const unsigned char*>(bytes_[i].data()),
                          bytes_[i].size(), bytes_[i].size(), false});
    }
    tree_ = std::make_unique<embed::Tree>(entries_);
  }
  // The qualification with styles:: is required: inside the class a plain Load would find this
  // member function instead of the free one.
  base::Result<Tables> Load() const { return styles::Load(*tree_); }

 private:
  // These vectors own the bytes that entries_ points to, so they have to live as long as the
  // entries are in use. Members are destroyed in reverse order, so tree_ goes first and the
  // strings last. The unique_ptr also keeps the class from being copied, which would leave a
  // copy's entries pointing into the original's strings.
  std::vector<std::string> paths_, bytes_;
  std::vector<embed::Entry> entries_;
  std::unique_ptr<embed::Tree> tree_;
};

// Returns the real file with the first occurrence of one piece of text changed, so each case
// starts from valid data and breaks a single thing. If the text is not found, the failure names it
// and the file comes back unchanged. An edit to the shipped data that removes such an anchor is
// therefore noticed here.
std::string replaced(std::string_view path, std::string_view from, std::string_view to) {
  std::string text(*embeddedFiles().Read(path));
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Feeds Load one faulty file at a time and checks both that it refuses and that the message leads
// to the spot: the file and, in most cases, the entry or value at fault.
TEST(CatalogTest, LoadRefusesBrokenDataNamingTheFile) {
  struct Case {
    const char* name;
    const char* path;
    std::string content;
    // Each of these has to occur somewhere in the error text, in any order, so the wording around
    // them can change.
    std::vector<std::string> inMessage;
  };
  // Some cases depend on details of the data. Espresso Brass is a real palette, so that case fails
  // only because Creative Tool does not offer it. "cinematic-story" normalizes to the same name as
  // Cinematic Story in the base file, which shows that the check spans files; its message is only
  // required to mention "archetypes". A voice of one blank and a text of one newline both count as
  // empty.
  const Case cases[] = {
      {"not JSON", "palettes.json", "[{", {"palettes.json"}},
      {"lower-case colour", "palettes.json",
       replaced("palettes.json", "\"accent\": \"#966A2C\"", "\"accent\": \"#966a2c\""),
       {"palettes.json", "Espresso Brass", "#966a2c"}},
      {"unknown mood", "palettes.json",
       replaced("palettes.json", "light warm earthy luxe", "light warm earthy grand"),
       {"palettes.json", "grand"}},
      {"unknown roundness", "archetypes/1-base.json",
       replaced("archetypes/1-base.json", "\"Sharp\",", "\"Sharpish\","),
       {"archetypes/1-base.json", "Sharpish"}},
      {"look palette not offered", "archetypes/3-web-apps.json",
       replaced("archetypes/3-web-apps.json", "\"palette\": \"Ocean Signal\"",
                "\"palette\": \"Espresso Brass\""),
       {"archetypes/3-web-apps.json", "Quiet Graphite", "Espresso Brass"}},
      {"look with three fonts", "archetypes/3-web-apps.json",
       replaced("archetypes/3-web-apps.json", "\"Geist\",\n          \"Geist Mono\"",
                "\"Geist Mono\""),
       {"archetypes/3-web-apps.json", "fonts"}},
      {"duplicate archetype across files", "archetypes/7-print.json",
       replaced("archetypes/7-print.json", "\"name\": \"Photo Back Card\"",
                "\"name\": \"cinematic-story\""),
       {"archetypes", "cinematic-story"}},
      {"unknown kind", "archetypes/5-slides.json",
       replaced("archetypes/5-slides.json", "\"kind\": \"Slides and presentations\"",
                "\"kind\": \"Slides\""),
       {"archetypes/5-slides.json", "Slides"}},
      {"missing prose", "archetypes/6-social.json",
       replaced("archetypes/6-social.json", "\"voice\": \"Helpful and snappy; one idea per frame.\"",
                "\"voice\": \" \""),
       {"archetypes/6-social.json", "Carousel Explainer", "voice"}},
      {"empty brief text", "token-roles.md", "\n", {"token-roles.md"}},
  };
  for (const Case& c : cases) {
    // Adds the case name to any failure below, since all cases share the same lines.
    SCOPED_TRACE(c.name);
    BrokenCatalog broken(c.path, c.content);
    auto t = broken.Load();
    // Fatal because error() is only meaningful when there is no value. A case that loads by
    // mistake ends the test, and the cases after it do not run.
    ASSERT_FALSE(t.has_value());
    for (const std::string& part : c.inMessage) EXPECT_THAT(t.error().Text(), HasSubstr(part));
  }
}

// The path "none" matches no file in the tree, so each file is copied as it is.
TEST(CatalogTest, LoadOfAnUnchangedCopySucceeds) {
  // The harness itself must not be what fails the cases above.
  BrokenCatalog same("none", "");
  auto t = same.Load();
  ASSERT_TRUE(t.has_value()) << t.error().Text();
  // Checks that the whole catalog came through the copy, not just that an archetype list of some
  // length was accepted.
  EXPECT_EQ(t->archetypes.size(), 85u);
}

}  // namespace
}  // namespace vantle::styles
