/*
 * Turns a library name, an icon name and a weight into a finished icon. Lookup resolves the
 * definition, loads its data, splits the name into stem and variant and passes them to lookupIn,
 * which tries one variant after another through findName and decodeIcon. Brand colour, fetched
 * weight and stroke scaling are then applied to the icon about to be returned, never to the shared
 * library data. While icons are registered for tests, that set answers instead and the libraries
 * are not consulted.
 */
#include "icons/lookup.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/gofmt.h"
#include "base/strings.h"
#include "icons/library.h"
#include "icons/lookup_testing.h"
#include "icons/names.h"
#include "icons/remote.h"
#include "icons/search.h"

namespace vantle::icons {
namespace {

// Variant suffixes a name may carry, per data file. An empty variant stands for the
// definition's own default variant with "-fill" (the Material Symbols styles).
struct suffix {
  // The part after the last hyphen, without the hyphen.
  std::string_view text;
  std::string_view variant;
};
constexpr suffix kPhosphorSuffixes[] = {{"thin", "thin"}, {"light", "light"},
                                        {"regular", "regular"}, {"bold", "bold"},
                                        {"fill", "fill"},       {"duotone", "duotone"}};
constexpr suffix kTablerSuffixes[] = {{"filled", "filled"}, {"fill", "filled"}, {"outline", "outline"}};
constexpr suffix kHeroSuffixes[] = {{"solid", "solid"}, {"mini", "mini"}, {"micro", "micro"},
                                    {"outline", "outline"}};
constexpr suffix kMaterialSuffixes[] = {{"fill", ""}, {"filled", ""}};

// A file without a table yields an empty span, so its names are never split and a trailing "-fill"
// stays part of the stem.
std::span<const suffix> suffixesOf(std::string_view file) {
  if (file == "phosphor") return kPhosphorSuffixes;
  if (file == "tabler") return kTablerSuffixes;
  if (file == "heroicons") return kHeroSuffixes;
  if (file == "material") return kMaterialSuffixes;
  return {};
}

// The stem and the variant a name asks for: a known suffix wins, then phosphor's weight,
// then the default variant.
std::pair<std::string, std::string> splitVariant(const libraryDef& def, std::string_view name,
                                                 double weight) {
  std::string n = kebab(name);
  // Only the last word is tested, and a leading hyphen does not count, so the stem cannot become
  // empty. With the default variant "rounded", "star-fill" gives "star" and "rounded-fill".
  if (const size_t dash = n.rfind('-'); dash != std::string::npos && dash > 0) {
    const std::string_view tail = std::string_view(n).substr(dash + 1);
    for (const suffix& s : suffixesOf(def.file)) {
      if (s.text != tail) continue;
      std::string variant = s.variant.empty() ? std::string(def.defaultVariant) + "-fill"
                                              : std::string(s.variant);
      // tail points into n, so n is cut only after the comparison is done.
      n.resize(dash);
      return {std::move(n), std::move(variant)};
    }
  }
  // Weights go to the nearest named variant: 300 is light, 400 regular and 500 bold. A suffix has
  // already returned above, so "heart-bold" stays bold at weight 100.
  if (def.file == "phosphor" && weight > 0) {
    const char* v = weight <= 150 ? "thin" : weight <= 350 ? "light" : weight <= 450 ? "regular" : "bold";
    return {std::move(n), v};
  }
  return {std::move(n), std::string(def.defaultVariant)};
}

// The stored name under which the variant holds stem, if any.
std::optional<std::string> findName(const libraryDef& def, const libraryData& lib,
                                    const variantData& vd, std::string_view stem) {
  // Tests presence only; an entry that does not decode still counts here, and lookupIn moves on
  // from it.
  auto has = [&](std::string_view key) { return vd.icons.find(key) != vd.icons.end(); };
  if (has(stem)) return std::string(stem);
  // Stems arrive with hyphens while this file's names use underscores: "filled-only" finds
  // "filled_only".
  if (def.file == "material") {
    std::string snake(stem);
    std::replace(snake.begin(), snake.end(), '-', '_');
    if (has(snake)) return snake;
  }
  if (def.file == "simple-icons") {
    std::string slug = compact(stem);
    if (has(slug)) return slug;
    // Titles are indexed for the whole library, so the name found must still be looked for in this
    // variant.
    if (auto it = lib.byTitle.find(slug); it != lib.byTitle.end() && has(it->second)) {
      return it->second;
    }
  }
  // Aliases come last, so a current name wins over an old one, and they are followed a single
  // step.
  if (auto it = lib.aliases.find(stem); it != lib.aliases.end() && has(it->second)) {
    return it->second;
  }
  return std::nullopt;
}

// value × weight / 400 for a stroke width written as a decimal number.
void scaleStroke(Icon& icon, double weight) {
  auto it = icon.Attrs.find("stroke-width");
  if (it == icon.Attrs.end() || weight <= 0) return;
  double v = 0;
  const std::string& text = it->second;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be a number, so "2px" is left alone. from_chars also accepts "inf" and
  // "nan", hence the finite check.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return;
  // 400 is the neutral weight: a width of 2 becomes 1 at weight 200 and 3 at 600.
  it->second = base::PlainNumber(v * weight / 400);
}

// The stand-in set of lookup_testing.h.
std::mutex testMu;
// Lets lookups skip the mutex while nothing is registered.
std::atomic<bool> testActive{false};
std::map<std::pair<std::string, std::string>, Icon, std::less<>> testIcons;

// Nothing means the real libraries should answer. Once icons are registered, a miss is a not-found
// error and does not fall through. Names are compared exactly, without kebab form, aliases or
// suffixes.
std::optional<base::Result<Icon>> standIn(std::string_view library, std::string_view name) {
  if (!testActive.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard lock(testMu);
  // Reset may have emptied the set between the flag check and taking the lock.
  if (testIcons.empty()) return std::nullopt;
  const std::string key(library.empty() ? "lucide" : library);
  if (auto it = testIcons.find(std::pair{key, std::string(name)}); it != testIcons.end()) {
    return it->second;
  }
  return base::Fail(base::Errorw(ErrNotFound, "{}: {} in {}", ErrNotFound, base::Quote(name), key));
}

}  // namespace

std::optional<Icon> lookupIn(const libraryDef& def, const libraryData& lib, std::string_view stem,
                             std::string_view variant, double weight) {
  std::vector<std::string_view> candidates{variant};
  for (const std::string& v : lib.variantNames) {  // ascending
    // The requested variant is already first in the list and is not tried twice.
    if (v != variant && sameFamily(def, v)) candidates.push_back(v);
  }
  const int w = def.file == "material" ? materialWeight(weight) : 0;
  for (std::string_view candidate : candidates) {
    const auto vd = lib.variants.find(candidate);
    if (vd == lib.variants.end()) continue;
    const auto key = findName(def, lib, vd->second, stem);
    if (!key) continue;
    auto decoded = decodeIcon(vd->second, *key);
    // An undecodable entry does not end the search; the next variant may hold a usable one.
    if (!decoded) continue;
    Icon icon = std::move(*decoded);
    icon.Library = def.key;
    icon.Name = *key;
    icon.Variant = candidate;
    if (auto c = lib.colors.find(*key); c != lib.colors.end()) icon.BrandColor = c->second;
    if (w != 0 && w != 400) {
      // When the fetch gives nothing, the icon keeps the markup and attributes from the data file.
      if (auto remote = materialAt(lib.version, candidate, *key, w)) {
        icon.Body = std::move(remote->Body);
        icon.Attrs = std::move(remote->Attrs);
      }
    }
    // Must follow the replacement above, which would overwrite an already scaled width.
    scaleStroke(icon, weight);
    return icon;
  }
  return std::nullopt;
}

base::Result<Icon> Lookup(std::string_view library, std::string_view name, double weight) {
  if (auto icon = standIn(library, name)) return std::move(*icon);
  const libraryDef* def = TRY(resolveLibrary(library));
  const libraryData* lib = TRY(load(def->file));
  const auto [stem, variant] = splitVariant(*def, name, weight);
  if (auto icon = lookupIn(*def, *lib, stem, variant, weight)) return std::move(*icon);
  // The last word may belong to the icon's own name rather than ask for a variant, so the unsplit
  // name gets a second pass with the default variant. Without a split both are equal and the pass
  // is skipped.
  if (const std::string whole = kebab(name); whole != stem) {
    if (auto icon = lookupIn(*def, *lib, whole, def->defaultVariant, weight)) return std::move(*icon);
  }
  std::string hint;
  // Up to five names, as in "; similar: star, stars"; the hint stays empty when the search finds
  // none.
  for (const Match& m : Search(stem, def->key, 5)) {
    hint += hint.empty() ? "; similar: " : ", ";
    hint += m.Name;
  }
  return base::Fail(base::Errorw(ErrNotFound, "{}: {} in {}{}", ErrNotFound, base::Quote(name),
                                 def->key, hint));
}

namespace testing {

void Register(Icon icon) {
  if (icon.Library.empty()) icon.Library = "lucide";
  std::lock_guard lock(testMu);
  // Copies both names before icon is moved into the map. Registering the same pair again replaces
  // the earlier icon.
  std::pair key{icon.Library, icon.Name};
  testIcons.insert_or_assign(std::move(key), std::move(icon));
  // Set while the lock is held, so the flag and the map change together.
  testActive.store(true, std::memory_order_release);
}

// Later lookups go to the real libraries again.
void Reset() {
  std::lock_guard lock(testMu);
  testIcons.clear();
  testActive.store(false, std::memory_order_release);
}

}  // namespace testing

}  // namespace vantle::icons
