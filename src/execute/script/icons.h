// What scripts can search of the icon sets. The sets themselves live outside the script engine,
// which searches whichever IconSet its options name (none: an empty set).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::execute {

// One icon found: the key of its library, its name and the names of its variants.
struct IconMatch {
  std::string library;
  std::string name;
  std::vector<std::string> variants;

  friend bool operator==(const IconMatch&, const IconMatch&) = default;
};

class IconSet {
 public:
  virtual ~IconSet() = default;
  // Matches of the query's words, best first, in every library or the one library names; a
  // limit of 0 or less means 20. An empty query finds nothing.
  virtual std::vector<IconMatch> Search(std::string_view query, std::string_view library,
                                        int limit) const = 0;
};

// The set searched while no icon sets are installed: it holds no icons.
std::shared_ptr<IconSet> NoIcons();

// The icon sets compiled into the program (Search of icons).
std::shared_ptr<IconSet> EmbeddedIcons();

}  // namespace vantle::execute
