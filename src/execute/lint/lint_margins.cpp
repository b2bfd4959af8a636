// Side margins: the blocks of a screen should start at one left inset. The walk follows the
// screen's spine: full-width bands are looked into and the blocks inside them are compared by
// their distance from the screen's left edge, so a band padded 16 among bands padded 20 shows.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/lint/design_lint.h"
#include "execute/paint/markup.h"
#include "layout/layout.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

// How far off the usual margin a block may be and still be taken for a slip; further off it
// is laid out that way on purpose.
constexpr double maxSlip = 24;

bool marginAbsolute(const json::Value& node) {
  const json::Value* pos = node.Find("layoutPosition");
  return pos != nullptr && pos->IsString() && pos->AsString() == "absolute";
}

// Half away from zero, without a negative zero.
double whole(double v) { return std::round(v) + 0.0; }

}  // namespace

bool instanceContent(const json::Value& node) {
  const json::Value* kids = node.Find("children");
  if (kids == nullptr || !kids->IsArray()) return false;
  return std::ranges::any_of(kids->Items(), [](const json::Value& kid) {
    if (!kid.IsObject()) return false;
    const json::Value* id = kid.Find("id");
    return id != nullptr && id->IsString() && id->AsString().find('/') != std::string::npos;
  });
}

bool screenLint::full(const layout::Box& b) const { return near(b.X, box.X) && near(b.W, box.W); }

bool screenLint::leftmost(const json::Value& kid, const std::vector<json::Value>& kids) const {
  const layout::Box kb = boxOf(kid);
  const std::string id = schema::NodeID(kid);
  for (const json::Value& o : kids) {
    if (schema::NodeID(o) == id) continue;
    const layout::Box ob = boxOf(o);
    if (kb.X - 0.5 > ob.X && kb.Y + kb.H > ob.Y && kb.Y < ob.Y + ob.H) return false;
  }
  return true;
}

std::vector<block> screenLint::spine(const json::Value& n) const {
  std::vector<json::Value> kids = drawn(n);
  std::erase_if(kids, marginAbsolute);
  const std::string lay = schema::Layout(n);
  const json::Value* alignValue = n.Find("alignItems");
  const std::string align =
      alignValue != nullptr && alignValue->IsString() ? alignValue->AsString() : "";
  const layout::Box nb = boxOf(n);
  std::vector<block> out;
  for (size_t i = 0; i < kids.size(); i++) {
    const json::Value& kid = kids[i];
    const layout::Box kb = boxOf(kid);
    if (full(kb)) {
      // A full-width band is never a block itself; an instance's content is the component's.
      if (instanceContent(kid)) continue;
      for (block& b : spine(kid)) out.push_back(std::move(b));
      continue;
    }
    if (lay == "vertical") {
      if (align == "center" || align == "end") {
        // A narrower child of a centred or end-aligned column (a centred button) starts where
        // its width puts it, not at the margin.
        const layout::Sides pad = layout::PaddingSides(n.Get("padding"));
        if (std::fabs(kb.W - (nb.W - pad.Left - pad.Right)) >= 0.5) continue;
      }
    } else if (lay == "horizontal") {
      // A row's content starts with its first child, and only when the row is padded.
      if (i != 0 || std::fabs(kb.X - nb.X) < 0.5) continue;
    } else if (!leftmost(kid, kids)) {
      continue;
    }
    out.push_back(block{kid, kb.X - box.X});
  }
  return out;
}

std::vector<lintFinding> screenLint::margins() const {
  const std::vector<block> blocks = spine(screen);
  std::map<double, int> counts;
  for (const block& b : blocks) counts[whole(b.inset)]++;
  // The usual margin: the most shared inset, the smallest of equals (the map is ordered).
  double mode = 0;
  int most = 0;
  for (const auto& [inset, n] : counts) {
    if (n > most) {
      mode = inset;
      most = n;
    }
  }
  if (most < 2 || mode <= 0) return {};
  std::vector<std::string> flagged;
  for (const block& b : blocks) {
    const double at = whole(b.inset);
    const double off = std::fabs(at - mode);
    const bool edge = b.inset > -0.5 && b.inset < 0.5;
    if (edge || (off >= 1 && off <= maxSlip)) {
      flagged.push_back(fmt::format("{} at {}", base::Quote(layerLabel(b.node)), fnum(at)));
    }
  }
  if (flagged.empty()) return {};
  const std::string m = fnum(mode);
  return {lintFinding{
      lintMargins,
      fmt::format("in {}, content starts {}px from the left but {}; give every block the same "
                  "side margin, best from one padded Body frame (padding: [8, {}, 24, {}]) "
                  "instead of padding each section on its own",
                  base::Quote(name()), m, listOf(flagged, ", "), m, m)}};
}

}  // namespace vantle::execute
