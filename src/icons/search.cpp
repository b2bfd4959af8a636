/*
 * Ranks icon names against the words of a query. The query is normalised into lowercase words, the
 * libraries to search are chosen, and each name that holds all the words becomes a scored hit.
 * Hits only point into the loaded data and the local family tables; strings are copied once the
 * list is sorted and cut.
 */
#include "icons/search.h"

#include <algorithm>

#include "base/strings.h"
#include "icons/library.h"

namespace vantle::icons {
namespace {

struct hit {
  int score;
  const searchName* name;
  const libraryDef* def;
  const libraryData* lib;
  const std::vector<bool>* family;
};

}  // namespace

std::vector<Match> Search(std::string_view query, std::string_view library, int limit) {
  std::string q(query);
  std::replace(q.begin(), q.end(), '-', ' ');
  std::replace(q.begin(), q.end(), '_', ' ');
  const std::string lowered = base::ToLower(q);
  const std::vector<std::string_view> words = base::Fields(lowered);
  if (words.empty()) return {};
  std::string joined;
  for (std::string_view w : words) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }

  std::vector<const libraryDef*> defs;
  if (!library.empty()) {
    auto def = resolveLibrary(library);
    if (!def) return {};
    defs.push_back(*def);
  } else {
    for (const libraryDef& d : libraries()) {
      // Several libraries can share one data file; the first one listed stands for it, so its
      // icons are not found twice.
      const bool seen = std::any_of(defs.begin(), defs.end(),
                                    [&](const libraryDef* o) { return o->file == d.file; });
      if (!seen) defs.push_back(&d);
    }
  }

  std::vector<std::vector<bool>> families;
  // Hits keep pointers to the elements, so the vector must not reallocate; each library adds at
  // most one.
  families.reserve(defs.size());
  std::vector<hit> hits;
  for (const libraryDef* def : defs) {
    auto lib = load(def->file);
    if (!lib) continue;  // a damaged file leaves its library out
    std::vector<bool>& family = families.emplace_back();
    for (const std::string& v : (*lib)->variantNames) family.push_back(sameFamily(*def, v));
    for (const searchName& n : (*lib)->names) {
      // Variant numbers index the family table; a name with no variant in this library's family is
      // skipped.
      if (std::none_of(n.variants.begin(), n.variants.end(), [&](uint16_t v) { return family[v]; })) {
        continue;
      }
      const bool all = std::all_of(words.begin(), words.end(), [&](std::string_view w) {
        return n.hay.find(w) != std::string::npos;
      });
      if (!all) continue;
      // For "arrow right", "arrow right circle" scores 2 and "circle arrow right" 1, as does a
      // match through the title alone.
      const int score = n.plain == joined ? 3 : n.plain.starts_with(joined) ? 2 : 1;
      hits.push_back({score, &n, def, *lib, &family});
    }
  }

  std::sort(hits.begin(), hits.end(), [](const hit& a, const hit& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.name->name.size() != b.name->name.size()) return a.name->name.size() < b.name->name.size();
    if (a.def->key != b.def->key) return a.def->key < b.def->key;
    // The name as last key keeps ties in a fixed order, which the cut below relies on.
    return a.name->name < b.name->name;
  });
  if (limit <= 0) limit = 20;
  if (hits.size() > static_cast<size_t>(limit)) hits.resize(static_cast<size_t>(limit));

  std::vector<Match> out;
  out.reserve(hits.size());
  for (const hit& h : hits) {
    Match m{.Library = std::string(h.def->key), .Name = h.name->name, .Variants = {}};
    for (uint16_t v : h.name->variants) {
      if ((*h.family)[v]) m.Variants.push_back(h.lib->variantNames[v]);
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace vantle::icons
