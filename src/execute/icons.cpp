/*
 * Provides an icon set in which no search finds anything, as one shared instance built on first
 * use.
 */
#include "execute/icons.h"

namespace vantle::execute {

namespace {

class emptyIconSet final : public IconSet {
 public:
  std::vector<IconMatch> Search(std::string_view, std::string_view, int) const override { return {}; }
};

}  // namespace

std::shared_ptr<IconSet> NoIcons() {
  static const auto none = std::make_shared<emptyIconSet>();
  return none;
}

}  // namespace vantle::execute
