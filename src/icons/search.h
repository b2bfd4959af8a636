// Ranking the icons of the embedded sets by the words of a query.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantle::icons {

// One hit: the library's key, the icon's name and the variants that hold it, ascending.
struct Match {
  std::string Library;
  std::string Name;
  std::vector<std::string> Variants;

  friend bool operator==(const Match&, const Match&) = default;
};

// The icons whose name (and brand title) holds every word of the query ("-" and "_" count as
// blanks; letter case is ignored), best first: a name equal to the words, then one starting
// with them, then the rest; shorter names first within each; then by library key and name.
// library limits the search to one library (an unknown one finds nothing); empty searches every
// data file once (Material Symbols as "Material Symbols Outlined"). A limit of 0 or less means
// 20. A query without words finds nothing.
std::vector<Match> Search(std::string_view query, std::string_view library, int limit);

}  // namespace vantle::icons
