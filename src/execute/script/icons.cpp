/*
 * Supplies the two icon sets a script search can run against: one that finds nothing, and one that
 * forwards to the compiled-in search and repacks its matches in the order received.
 */
#include "execute/script/icons.h"

#include "icons/search.h"

namespace vantle::execute {

namespace {

class emptyIconSet final : public IconSet {
 public:
  std::vector<IconMatch> Search(std::string_view, std::string_view, int) const override { return {}; }
};

class embeddedIconSet final : public IconSet {
 public:
  std::vector<IconMatch> Search(std::string_view query, std::string_view library, int limit) const override {
    std::vector<IconMatch> out;
    // The non-const reference lets each match's strings be moved out instead of copied.
    for (icons::Match& m : icons::Search(query, library, limit)) {
      out.push_back({std::move(m.Library), std::move(m.Name), std::move(m.Variants)});
    }
    return out;
  }
};

}  // namespace

std::shared_ptr<IconSet> NoIcons() {
  // Created on first use, then shared by later callers.
  static const auto none = std::make_shared<emptyIconSet>();
  return none;
}

std::shared_ptr<IconSet> EmbeddedIcons() {
  static const auto embedded = std::make_shared<embeddedIconSet>();
  return embedded;
}

}  // namespace vantle::execute
