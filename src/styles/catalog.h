// The design-style catalog as data: archetypes, palettes and the shared option tables
// (roundness, elevation, imagery, fonts). The catalog ships as JSON and Markdown files compiled
// into the program; they are parsed once on first use into immutable tables that every reader
// shares without locks. Internal to `styles`: other components use styles.h.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantle::embed {
class Tree;
}

namespace vantle::styles {

// A named value: a colour "#RRGGBB" in palettes, a radius in pixels in roundness presets, a
// short free-form description in elevations.
struct Token {
  std::string Name;
  std::string Value;
};

struct Palette {
  std::string Name;
  std::vector<std::string> Moods;
  // Always nine, in the order of kPaletteTokenNames.
  std::vector<Token> Tokens;

  // One line for option lists: "brown accent #966A2C on a light ground".
  std::string Summary() const;
};

// The nine palette token names, in their fixed order.
inline constexpr std::array<std::string_view, 9> kPaletteTokenNames{
    "surface.primary",    "surface.secondary",    "surface.inverse",
    "foreground.primary", "foreground.secondary", "foreground.inverse",
    "border.subtle",      "accent.primary",       "accent.contrast"};

// Builds a palette: moods is one string of blank-separated mood words; the nine colours become
// the nine tokens in the order of kPaletteTokenNames.
Palette palette(std::string name, std::string_view moods, std::string surface,
                std::string surface2, std::string inverse, std::string fg, std::string fg2,
                std::string fgInverse, std::string border, std::string accent,
                std::string onAccent);

struct Roundness {
  std::string Name;
  std::vector<Token> Tokens;
};

struct Elevation {
  std::string Name;
  std::string Description;
  std::vector<Token> Tokens;  // empty for the flat styles
};

struct Imagery {
  std::string Name;
  std::string Description;  // what the pictures show and how they feel
  std::string Sourcing;     // how an agent obtains them with the system's own tools
};

// A ready combination of options carrying one dressing of an archetype. The option members
// name entries of the matching tables.
struct Look {
  std::string Name;
  std::string Traits;
  std::string Palette;
  std::string Roundness;
  std::string Elevation;
  std::string Imagery;
  std::array<std::string, 4> Fonts;  // headings, body, captions, data
};

struct Archetype {
  std::string Name;
  std::string Kind;
  std::string Identity;
  std::string Composition;
  std::string Typography;
  std::string Imagery;
  std::string Range;
  std::string Voice;
  std::vector<std::string> Moods;
  std::vector<Look> Looks;
  // Option lists, in the archetype's own order.
  std::vector<std::string> Imageries;
  std::vector<std::string> Roundness;
  std::vector<std::string> Elevations;
};

// The whole catalog.
struct Tables {
  std::vector<Archetype> archetypes;  // catalog order: the group files in file-name order
  std::vector<Palette> palettes;
  std::vector<Roundness> roundnessPresets;
  std::vector<Elevation> elevations;
  std::vector<Imagery> imageries;
  std::vector<std::string> fonts;
  std::vector<std::string> kindOrder;  // the six kind labels in display order
  std::string tokenRoles;              // the "Token roles" section of every brief
  std::string designQuality;           // the "Design quality" section of every brief
};

// The eight parameters of a brief, in order.
inline constexpr std::array<std::string_view, 8> paramOrder{
    "colorPalette", "roundness", "elevation", "decorativeImagery",
    "headings",     "body",      "captions",  "data"};

// The 13 mood words archetypes and palettes are tagged with.
inline constexpr std::array<std::string_view, 13> kMoods{
    "light", "dark",    "warm",    "cool", "earthy", "luxe", "neutral",
    "vivid", "mono",    "playful", "tech", "soft",   "bold"};

// The catalog compiled into the program, parsed on first use. Broken data is a defect of the
// build: the program stops with a message naming the file.
const Tables& tables();

// Parses and checks a catalog folder (the embedded one, or a test's). Errors name the file and
// the entry at fault.
base::Result<Tables> Load(const embed::Tree& files);

// The embedded catalog folder.
const embed::Tree& embeddedFiles();

// Lower case, hyphens as blanks, runs of white space as one blank, no blanks at the ends. Names
// of every table are compared in this form.
std::string normalize(std::string_view s);

// The names of the palettes sharing at least one mood with the archetype (moods compared
// ignoring case), each once, sorted by byte value.
std::vector<std::string> paletteOptions(const Tables& t, const Archetype& a);

// Colour reading for palette summaries. Chroma is max - min of the channels (not saturation).
struct HSL {
  double Hue = 0;     // degrees, [0, 360)
  double Chroma = 0;  // [0, 1]
  double Light = 0;   // [0, 1]
};
HSL hsl(std::string_view hex);               // hex is "#RRGGBB"
std::string colorFamily(const HSL& c);       // "red", "olive", "gray", ...
std::string colorFamily(std::string_view hex);
std::string groundTone(std::string_view hex);  // a colour word, or "light"/"dark" for greys

}  // namespace vantle::styles
