// Fixed layers that scroll away: Present pins a screen's fixed children with CSS "sticky" when
// they flow in the screen's row or column, else with "fixed". A transform or a filter on the
// screen makes the screen, not the viewport, the box that "fixed" layers are pinned to, so
// those layers scroll away with it.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/gofmt.h"
#include "execute/html/effect_css.h"
#include "execute/lint/design_lint.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/transform.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

bool isText(const json::Value& node, std::string_view key, std::string_view want) {
  const json::Value* v = node.Find(key);
  return v != nullptr && v->IsString() && v->AsString() == want;
}

}  // namespace

std::vector<lintFinding> screenLint::unfixed() const {
  std::vector<std::string> reasons;
  if (!cssTransform(screen).empty()) reasons.emplace_back("rotated or flipped");
  for (const decl& d : effectDecls(screen.Get("effect"))) {
    if (d.prop == "filter" || d.prop == "backdrop-filter") {
      reasons.emplace_back("blurred");
      break;
    }
  }
  if (reasons.empty()) return {};
  const bool flex = isFlexNode(screen);
  std::vector<std::string> pinned;
  for (const json::Value& kid : drawn(screen)) {
    if (!isText(kid, "scrollPosition", "fixed")) continue;
    // A child that flows in the screen's row or column is made sticky, which holds.
    if (flex && !isText(kid, "layoutPosition", "absolute")) continue;
    pinned.push_back(base::Quote(layerLabel(kid)));
  }
  if (pinned.empty()) return {};
  return {lintFinding{
      lintFixed,
      fmt::format("in {}, {} {} away with the screen in Present, because the screen is {}; take "
                  "that off the screen, or give it auto layout so its fixed layers stick",
                  base::Quote(name()), listOf(pinned, ", "),
                  pinned.size() == 1 ? "is fixed but scrolls" : "are fixed but scroll",
                  fmt::join(reasons, " and "))}};
}

}  // namespace vantle::execute
