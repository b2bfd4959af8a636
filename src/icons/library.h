// The icon libraries: their fixed definitions, the decoded form of their embedded data files,
// and the lazy loading that decodes each file once per process. Used by Lookup and Search.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "icons/icon.h"

namespace vantle::icons {

// One library as scripts and documents name it. Several definitions may share a data file
// (the three Material Symbols styles).
struct libraryDef {
  std::string_view key;             // display name; the Library of every icon it yields
  std::string_view file;            // base name of the data file
  std::string_view defaultVariant;  // variant used when the name carries no suffix
  std::span<const std::string_view> aliases;  // further accepted names, in kebab form
};

// The nine definitions in their fixed order; the first is the default library.
std::span<const libraryDef> libraries();

// The definition that name means (empty: the first). Unknown: "unknown icon library %q;
// available: <the nine keys>".
base::Result<const libraryDef*> resolveLibrary(std::string_view name);

// Whether a variant belongs to a definition: for the Material Symbols styles a variant and its
// "-fill" ("rounded", "rounded-fill"); for every other file all of its variants.
bool sameFamily(const libraryDef& def, std::string_view variant);

using AttrMap = decltype(Icon::Attrs);

struct stringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using stringMap = std::unordered_map<std::string, V, stringHash, std::equal_to<>>;

// One icon of a variant: its markup, and its own root attributes when it does not share the
// variant's. An entry of the data file that has neither form keeps the reason in bad and is
// passed over by lookups. The rare parts live apart: tens of thousands of entries stay small.
struct iconEntry {
  struct rare {
    AttrMap attrs;    // the icon's own root attributes
    std::string bad;  // why the entry does not decode; empty when it does
  };
  std::string body;
  std::unique_ptr<const rare> own;  // none: the variant's attributes, and the entry decodes
};

struct variantData {
  AttrMap attrs;  // root attributes shared by the variant's icons; always has viewBox
  stringMap<iconEntry> icons;
};

// One icon name of a library as Search sees it.
struct searchName {
  std::string name;
  std::string hay;    // name and title, "-" and "_" as blanks, lower case
  std::string plain;  // name with "-" and "_" as blanks
  std::vector<uint16_t> variants;  // indexes into libraryData::variantNames, ascending
};

// A decoded data file. Never changed once loaded, so it is read without a lock.
struct libraryData {
  std::string version;
  std::string license;
  std::map<std::string, variantData, std::less<>> variants;  // by name, ascending
  std::vector<std::string> variantNames;                     // the same names, ascending
  stringMap<std::string> aliases;  // old icon name → current name
  stringMap<std::string> colors;   // icon name → brand colour (simple-icons)
  stringMap<std::string> titles;   // icon name → display title (simple-icons)
  stringMap<std::string> byTitle;  // compact(title) → icon name
  std::vector<searchName> names;   // every icon name once
};

// Decodes one gzip-compressed data file. Errors: "read icon library <file>: ..." for a bad
// gzip header, "decode icon library <file>: ..." for damaged compressed data or JSON.
base::Result<std::shared_ptr<const libraryData>> decodeLibrary(std::string_view file,
                                                               std::string_view gz);

// The library of a data file, decoded from the embedded tree on first use and kept for the
// life of the process. One lock serialises the decoding of all files; a library already
// decoded is answered without it. A failure is not kept, so the next call tries again. Error: "open icon library <file>: ..." when the file is not
// embedded, else those of decodeLibrary.
base::Result<const libraryData*> load(std::string_view file);

// The icon's markup and root attributes: a shared entry gets a copy of the variant's
// attributes. Error: "decode icon <key>: ..." for an entry of neither form.
base::Result<Icon> decodeIcon(const variantData& variant, std::string_view key);

// The icon that stem names in lib under definition def: the requested variant first, then the other
// variants of def's family in ascending order; the first variant holding the name (directly, as
// snake_case for Material Symbols, as a brand title for simple-icons, or through an alias) and
// whose entry decodes gives the icon. The weight fetches a Material Symbols weight (when
// enabled) and scales a stroke width. Nothing when no variant gives one.
std::optional<Icon> lookupIn(const libraryDef& def, const libraryData& lib, std::string_view stem,
                             std::string_view variant, double weight);

}  // namespace vantle::icons
