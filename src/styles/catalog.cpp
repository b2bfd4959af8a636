// Loading the catalog folder: options.json (kinds, roundness, elevations, imageries, fonts),
// palettes.json, archetypes/*.json (one file per group, file-name order is catalog order),
// token-roles.md and design-quality.md. Everything a brief relies on is checked here, so a
// broken data file stops the program at its first use of the catalog, naming the file, instead
// of producing a brief that points at options which do not exist.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <utility>

#include "base/strings.h"
#include "json/parse.h"
#include "platform/embed/embed.h"
#include "styles/catalog.h"

namespace vantle::styles {

namespace data {
const embed::Tree& Files();
}

// Gives tables() and tests the same tree, so a test can run Load on exactly what the program
// ships.
const embed::Tree& embeddedFiles() { return data::Files(); }

// Hyphens become blanks before the split, so runs of hyphens and blanks collapse together: "
// Hand-Drawn  Ink" gives "hand drawn ink", and "--" gives "". The pieces are views, so lowered has
// to stay alive through the loop.
std::string normalize(std::string_view s) {
  const std::string lowered = base::ToLower(base::ReplaceAll(s, "-", " "));
  std::string out;
  for (std::string_view piece : base::Fields(lowered)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

// Only assembles the entry and checks nothing; loadPalettes verifies the moods and colours of the
// result.
Palette palette(std::string name, std::string_view moods, std::string surface,
                std::string surface2, std::string inverse, std::string fg, std::string fg2,
                std::string fgInverse, std::string border, std::string accent,
                std::string onAccent) {
  Palette p;
  p.Name = std::move(name);
  for (std::string_view m : base::Fields(moods)) p.Moods.emplace_back(m);
  // Values are paired with kPaletteTokenNames by index, so both must keep the same length and
  // order: index 7 joins "accent.primary" with accent. Swapping two entries here would mislabel
  // colours that still pass every check.
  std::string values[] = {std::move(surface), std::move(surface2), std::move(inverse),
                          std::move(fg),      std::move(fg2),      std::move(fgInverse),
                          std::move(border),  std::move(accent),   std::move(onAccent)};
  p.Tokens.reserve(kPaletteTokenNames.size());
  for (size_t i = 0; i < kPaletteTokenNames.size(); ++i) {
    p.Tokens.push_back({std::string(kPaletteTokenNames[i]), std::move(values[i])});
  }
  return p;
}

std::vector<std::string> paletteOptions(const Tables& t, const Archetype& a) {
  std::vector<std::string> out;
  for (const Palette& p : t.palettes) {
    // One common mood is enough: an archetype tagged dark and luxe is offered a palette tagged
    // luxe and warm.
    const bool shares = std::ranges::any_of(p.Moods, [&](const std::string& pm) {
      return std::ranges::any_of(a.Moods,
                                 [&](const std::string& am) { return base::EqualFold(pm, am); });
    });
    // Load refuses duplicate palette names, but this function also accepts tables built in other
    // ways, so it drops repeats itself.
    if (shares && std::ranges::find(out, p.Name) == out.end()) out.push_back(p.Name);
  }
  // Makes the result independent of file order. Strings compare by byte, so upper-case letters
  // sort before lower-case ones.
  std::ranges::sort(out);
  return out;
}

namespace {

// A defect in one data file; Load turns it into an error naming the file.
struct Defect : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Since this never returns, code after a failed check may rely on the condition, as member() does
// when it dereferences its pointer.
[[noreturn]] void defect(std::string text) { throw Defect(std::move(text)); }

// Typed reads of one JSON entry; `where` says which entry for the message.
struct Entry {
  // A reference, not a copy: an Entry must not outlive the parsed document. The loaders keep root
  // alive for the whole loop.
  const json::Value& v;
  // Starts as a generic label and is replaced once the name is known. A missing name therefore
  // reads "palette: missing "name"", while later messages quote the name.
  std::string where;

  // Checks presence only; the callers check the type.
  const json::Value& member(std::string_view key) const {
    const json::Value* m = v.Find(key);
    if (m == nullptr) defect(where + ": missing \"" + std::string(key) + "\"");
    return *m;
  }
  // Text made only of white space is refused, but accepted text is returned untrimmed, so blanks
  // around it are kept.
  std::string text(std::string_view key) const {
    const json::Value& m = member(key);
    if (!m.IsString() || base::TrimSpace(m.AsString()).empty()) {
      defect(where + ": \"" + std::string(key) + "\" must be a non-empty string");
    }
    return m.AsString();
  }
  // Both bounds are inclusive, and a wrong type and a wrong count share one message. The strings
  // themselves are not checked here; callers compare them with the tables.
  std::vector<std::string> texts(std::string_view key, size_t min, size_t max) const {
    auto list = json::StringList(member(key));
    if (!list || list->size() < min || list->size() > max) {
      defect(where + ": \"" + std::string(key) + "\" must be a list of " + std::to_string(min) +
             " to " + std::to_string(max) + " strings");
    }
    return *list;
  }
  // [["name", "value"], ...]
  std::vector<Token> tokens(std::string_view key) const {
    // An empty list is accepted at this level. Roundness presets refuse it afterwards, while
    // elevations may have no tokens.
    const json::Value& m = member(key);
    if (!m.IsArray()) defect(where + ": \"" + std::string(key) + "\" must be a list");
    std::vector<Token> out;
    for (const json::Value& pair : m.Items()) {
      auto two = json::StringList(pair);
      // The size test has to come before the indexing, which relies on exactly two elements.
      if (!two || two->size() != 2 || (*two)[0].empty() || (*two)[1].empty()) {
        defect(where + ": each token must be [name, value]");
      }
      out.push_back({(*two)[0], (*two)[1]});
    }
    return out;
  }
};

// Hands its argument back so that a loop can check and iterate in one expression.
const json::Value& list(const json::Value& v, std::string_view what) {
  if (!v.IsArray()) defect(std::string(what) + " must be a list");
  return v;
}

// Messages leave out the path because Load puts it in front: a missing file becomes "style catalog
// palettes.json: missing".
json::Value parseFile(const embed::Tree& files, const std::string& path) {
  auto bytes = files.Read(path);
  if (!bytes) defect("missing");
  auto parsed = json::Parse(*bytes);
  if (!parsed) defect(parsed.error().Text());
  return std::move(*parsed);
}

std::string readText(const embed::Tree& files, const std::string& path) {
  auto bytes = files.Read(path);
  if (!bytes) defect("missing");
  std::string text(*bytes);
  // Stored as ordinary text files, ending with a line break the text itself does not have.
  if (text.ends_with('\n')) text.pop_back();
  if (base::TrimSpace(text).empty()) defect("empty");
  return text;
}

// Exact comparison: "dark" is a mood, "Dark" is not.
bool isMood(std::string_view m) { return std::ranges::find(kMoods, m) != kMoods.end(); }

// "#966A2C" passes, "#966a2c" fails on its lower-case digits and "#FFF" on its length. The length
// is tested first, so the index and the iterator offset stay within the text.
bool isColor(std::string_view v) {
  if (v.size() != 7 || v[0] != '#') return false;
  return std::all_of(v.begin() + 1, v.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Names unique after normalisation within one table.
template <class T, class NameOf>
void checkUnique(const std::vector<T>& rows, NameOf nameOf, std::string_view table) {
  // Holds normalised names, so "Soft-Edge" and "soft edge" collide. The message quotes the later
  // row in its original spelling.
  std::set<std::string> seen;
  for (const T& row : rows) {
    if (!seen.insert(normalize(nameOf(row))).second) {
      defect(std::string(table) + ": duplicate name \"" + nameOf(row) + "\"");
    }
  }
}

// Compares exactly, unlike checkUnique: references inside the data files must use the table's own
// spelling, including case and hyphens.
template <class T>
bool hasName(const std::vector<T>& rows, std::string_view name) {
  return std::ranges::any_of(rows, [&](const T& r) { return r.Name == name; });
}

// Fills the tables that looks and archetypes are checked against, so it has to run before both.
void loadOptions(const embed::Tree& files, Tables& t) {
  const json::Value root = parseFile(files, "options.json");
  if (!root.IsObject()) defect("must be an object");

  auto kinds = json::StringList(root.Get("kinds"));
  if (!kinds || kinds->empty()) defect("\"kinds\" must be a list of strings");
  t.kindOrder = *kinds;

  for (const json::Value& v : list(root.Get("roundness"), "\"roundness\"").Items()) {
    Entry e{v, "roundness preset"};
    // The name is read on its own first, so that every later message about this preset can quote
    // it.
    Roundness r{e.text("name"), {}};
    e.where = "roundness \"" + r.Name + "\"";
    r.Tokens = e.tokens("tokens");
    if (r.Tokens.empty()) defect(e.where + ": no tokens");
    t.roundnessPresets.push_back(std::move(r));
  }
  for (const json::Value& v : list(root.Get("elevations"), "\"elevations\"").Items()) {
    Entry e{v, "elevation"};
    Elevation el{e.text("name"), "", {}};
    e.where = "elevation \"" + el.Name + "\"";
    el.Description = e.text("description");
    // May be empty, as it is for Flat; the matching roundness list may not.
    el.Tokens = e.tokens("tokens");
    t.elevations.push_back(std::move(el));
  }
  for (const json::Value& v : list(root.Get("imageries"), "\"imageries\"").Items()) {
    Entry e{v, "imagery"};
    Imagery im{e.text("name"), "", ""};
    e.where = "imagery \"" + im.Name + "\"";
    im.Description = e.text("description");
    im.Sourcing = e.text("sourcing");
    t.imageries.push_back(std::move(im));
  }
  auto fonts = json::StringList(root.Get("fonts"));
  if (!fonts || fonts->empty()) defect("\"fonts\" must be a list of strings");
  t.fonts = *fonts;

  // Each table is checked separately, so the same name may appear in two different tables.
  checkUnique(t.kindOrder, [](const std::string& s) { return s; }, "kinds");
  checkUnique(t.roundnessPresets, [](const Roundness& r) { return r.Name; }, "roundness");
  checkUnique(t.elevations, [](const Elevation& r) { return r.Name; }, "elevations");
  checkUnique(t.imageries, [](const Imagery& r) { return r.Name; }, "imageries");
  checkUnique(t.fonts, [](const std::string& s) { return s; }, "fonts");
}

// The file is a bare list, not an object with keys. Nothing here depends on the other tables.
void loadPalettes(const embed::Tree& files, Tables& t) {
  const json::Value root = parseFile(files, "palettes.json");
  for (const json::Value& v : list(root, "the file").Items()) {
    Entry e{v, "palette"};
    const std::string name = e.text("name");
    e.where = "palette \"" + name + "\"";
    // C++ leaves the evaluation order of these arguments open. If several fields are bad, the one
    // named in the error is not fixed.
    Palette p = palette(name, e.text("moods"), e.text("surface"), e.text("surface2"),
                        e.text("inverse"), e.text("fg"), e.text("fg2"), e.text("fgInverse"),
                        e.text("border"), e.text("accent"), e.text("onAccent"));
    if (p.Moods.empty()) defect(e.where + ": no moods");
    for (const std::string& m : p.Moods) {
      // Because only exact kMoods words get through, loaded moods can later be compared without
      // concern for case.
      if (!isMood(m)) defect(e.where + ": unknown mood \"" + m + "\"");
    }
    for (const Token& tok : p.Tokens) {
      if (!isColor(tok.Value)) {
        defect(e.where + ": " + tok.Name + " \"" + tok.Value + "\" is not #RRGGBB (upper case)");
      }
    }
    t.palettes.push_back(std::move(p));
  }
  checkUnique(t.palettes, [](const Palette& p) { return p.Name; }, "palettes");
}

// Proves that each option a look names exists somewhere in the catalog, so palettes and options
// must already be loaded. Whether the owning archetype offers them is decided later, in
// loadArchetypes.
Look readLook(const json::Value& v, const std::string& owner, const Tables& t) {
  Entry e{v, owner + ": look"};
  Look l;
  l.Name = e.text("name");
  e.where = owner + ": look \"" + l.Name + "\"";
  l.Traits = e.text("traits");
  l.Palette = e.text("palette");
  l.Roundness = e.text("roundness");
  l.Elevation = e.text("elevation");
  l.Imagery = e.text("imagery");
  // Requires exactly four, in the order headings, body, captions, data. The copy below fills a
  // fixed array of four, so a longer list would write past its end and a shorter one would leave
  // empty names.
  const auto fonts = e.texts("fonts", 4, 4);
  std::ranges::copy(fonts, l.Fonts.begin());
  if (!hasName(t.palettes, l.Palette)) defect(e.where + ": unknown palette \"" + l.Palette + "\"");
  if (!hasName(t.roundnessPresets, l.Roundness)) {
    defect(e.where + ": unknown roundness \"" + l.Roundness + "\"");
  }
  if (!hasName(t.elevations, l.Elevation)) {
    defect(e.where + ": unknown elevation \"" + l.Elevation + "\"");
  }
  if (!hasName(t.imageries, l.Imagery)) defect(e.where + ": unknown imagery \"" + l.Imagery + "\"");
  for (const std::string& f : l.Fonts) {
    if (std::ranges::find(t.fonts, f) == t.fonts.end()) {
      defect(e.where + ": unknown font \"" + f + "\"");
    }
  }
  return l;
}

// Appends to the archetypes already loaded and runs once per group file. Names repeated across
// files can be found only after the last one, so Load checks for them.
void loadArchetypes(const embed::Tree& files, const std::string& path, Tables& t) {
  const json::Value root = parseFile(files, path);
  for (const json::Value& v : list(root, "the file").Items()) {
    Entry e{v, "archetype"};
    Archetype a;
    a.Name = e.text("name");
    e.where = "archetype \"" + a.Name + "\"";
    a.Kind = e.text("kind");
    a.Identity = e.text("identity");
    a.Composition = e.text("composition");
    a.Typography = e.text("typography");
    a.Imagery = e.text("imagery");
    a.Range = e.text("range");
    a.Voice = e.text("voice");
    // The upper bounds are the table sizes, since a longer list would have to repeat or invent an
    // entry. They are right only once those tables are filled.
    a.Moods = e.texts("moods", 1, kMoods.size());
    a.Imageries = e.texts("imageries", 1, t.imageries.size());
    a.Roundness = e.texts("roundness", 1, t.roundnessPresets.size());
    a.Elevations = e.texts("elevations", 1, t.elevations.size());
    if (std::ranges::find(t.kindOrder, a.Kind) == t.kindOrder.end()) {
      defect(e.where + ": unknown kind \"" + a.Kind + "\"");
    }
    for (const std::string& m : a.Moods) {
      if (!isMood(m)) defect(e.where + ": unknown mood \"" + m + "\"");
    }
    for (const std::string& n : a.Imageries) {
      if (!hasName(t.imageries, n)) defect(e.where + ": unknown imagery \"" + n + "\"");
    }
    for (const std::string& n : a.Roundness) {
      if (!hasName(t.roundnessPresets, n)) defect(e.where + ": unknown roundness \"" + n + "\"");
    }
    for (const std::string& n : a.Elevations) {
      if (!hasName(t.elevations, n)) defect(e.where + ": unknown elevation \"" + n + "\"");
    }
    // The key is optional, and its absence leaves Looks empty. Passing e.where as owner nests the
    // messages: archetype first, then look, then the defect.
    if (const json::Value* looks = v.Find("looks")) {
      for (const json::Value& l : list(*looks, e.where + ": \"looks\"").Items()) {
        a.Looks.push_back(readLook(l, e.where, t));
      }
    }
    // A look must be something the archetype's own options can express.
    const std::vector<std::string> offered = paletteOptions(t, a);
    auto offers = [](const std::vector<std::string>& list, const std::string& name) {
      return std::ranges::find(list, name) != list.end();
    };
    // The second stage after readLook: a vivid, playful palette exists in the catalog, yet a look
    // of a dark, luxe archetype may not use it. Fonts need no such test, since every archetype
    // offers the whole font list.
    for (const Look& l : a.Looks) {
      const std::string look = e.where + ": look \"" + l.Name + "\"";
      if (!offers(offered, l.Palette)) {
        defect(look + " uses palette \"" + l.Palette +
               "\", which shares no mood with the archetype");
      }
      if (!offers(a.Roundness, l.Roundness) || !offers(a.Elevations, l.Elevation) ||
          !offers(a.Imageries, l.Imagery)) {
        defect(look + " names a roundness, elevation or imagery the archetype does not offer");
      }
    }
    // Look names have to be unique within one archetype only; another archetype may reuse them.
    std::set<std::string> lookNames;
    for (const Look& l : a.Looks) {
      if (!lookNames.insert(normalize(l.Name)).second) {
        defect(e.where + ": duplicate look \"" + l.Name + "\"");
      }
    }
    // The move empties a, so every check that reads it has to come earlier.
    t.archetypes.push_back(std::move(a));
  }
}

}  // namespace

// Runs the loaders in dependency order: options, palettes, then the archetypes that refer to both.
// A defect discards the partly filled tables, so callers get a fully checked catalog or an error.
base::Result<Tables> Load(const embed::Tree& files) {
  Tables t;
  // Names the file being worked on and is set before each step. It is declared outside the try
  // block so that the handler can still read it.
  std::string current;
  try {
    current = "options.json";
    loadOptions(files, t);
    current = "palettes.json";
    loadPalettes(files, t);
    // The order of this list becomes catalog order, because each file's archetypes are appended in
    // turn.
    const std::vector<std::string> groups = files.List("archetypes");
    if (groups.empty()) {
      // Without this the error would still blame palettes.json, the last file read.
      current = "archetypes";
      defect("no archetype files");
    }
    for (const std::string& path : groups) {
      current = path;
      loadArchetypes(files, path, t);
    }
    // A duplicate may span two group files, so the message names the folder.
    current = "archetypes";
    checkUnique(t.archetypes, [](const Archetype& a) { return a.Name; }, "archetypes");
    current = "token-roles.md";
    t.tokenRoles = readText(files, current);
    current = "design-quality.md";
    t.designQuality = readText(files, current);
  } catch (const Defect& d) {
    return base::Failf("style catalog {}: {}", current, d.what());
  }
  return t;
}

// The language runs a local static's initialiser once, even when several threads make the first
// call together: the others wait until parsing ends. Later calls only return the reference.
const Tables& tables() {
  static const Tables loaded = [] {
    auto t = Load(embeddedFiles());
    if (!t) {
      // The files were compiled in from the source tree; broken data is a broken build.
      std::fprintf(stderr, "embedded %s\n", t.error().Text().c_str());
      std::abort();
    }
    // Moves the tables out of the local result; without the move the whole catalog would be
    // copied.
    return std::move(*t);
  }();
  return loaded;
}

}  // namespace vantle::styles
