// Touching blocks and edge-to-edge cards.
//
// Two neighbours of a row or a column that sit flush fuse into one shape unless they look like
// one (same paint, same extent along the shared edge), and a rounded card spanning the screen's
// full width has its corners cut into the screen's sides.
#include <cmath>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "execute/lint/design_lint.h"
#include "execute/paint/box_values.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/paint.h"
#include "execute/paint/stroke.h"
#include "json/write.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

// A missing or non-string layoutPosition counts as flowed, so only the exact text "absolute" takes
// a node out of the neighbour checks.
bool absolute(const json::Value& node) {
  const json::Value* pos = node.Find("layoutPosition");
  return pos != nullptr && pos->IsString() && pos->AsString() == "absolute";
}

// A value in its default printed form: text as it is.
std::string plain(const json::Value& v) {
  // Text goes out without JSON quotes, so an image url ./a.png yields the key "image ./a.png".
  if (v.IsString()) return v.AsString();
  if (v.IsNull()) return "<nil>";
  return json::Write(v).value_or("");
}

}  // namespace

// Recurses through layered fills: a list shows as soon as one of its layers does. An object is
// judged by its enabled flag alone, so its colour or gradient stops are not looked at here.
bool visibleFill(const json::Value& fill) {
  if (fill.IsObject()) {
    const json::Value* enabled = fill.Find("enabled");
    return !(enabled != nullptr && enabled->IsBool() && !enabled->AsBool());
  }
  if (fill.IsArray()) {
    for (const json::Value& layer : fill.Items()) {
      if (visibleFill(layer)) return true;
    }
    return false;
  }
  if (!fill.IsString()) return false;
  const std::string s = base::ToLower(base::TrimSpace(fill.AsString()));
  if (s.empty() || s == "none" || s == "transparent") return false;
  if (!s.starts_with('#')) return true;
  // Alpha is read from the length: nine characters is #rrggbbaa and five is #rgba. "#ffffff00" and
  // "#fff0" are therefore invisible, while "#ffffff80" is half transparent and still shows.
  if (s.size() == 9 && s.ends_with("00")) return false;
  if (s.size() == 5 && s.ends_with('0')) return false;
  return true;
}

// The key is what meet compares to decide whether two surfaces look alike. A visible fill wins
// over a stroke, and false in the second member means the node paints no surface of its own, which
// sends inks on to its children.
std::pair<std::string, bool> paintKey(const json::Value& node) {
  const std::string type = schema::NodeType(node);
  if (type == "icon" || type == "text" || type == "group" || type == "boolean") return {"", false};
  const json::Value fill = node.Get("fill");
  if (visibleFill(fill)) {
    const paint p = paintOf(fill);
    if (!p.color.empty()) return {base::ToLower(p.color), true};
    if (p.image.IsObject()) return {"image " + plain(p.image.Get("url")), true};
    // Any other paint is this node's own. The capital letter keeps the key from ever equalling
    // a colour key (lower case) or an image key.
    return {fmt::format("Paint {}", fmt::ptr(node.Identity())), true};
  }
  const nodeStroke stroke = strokeOf(node);
  // One side with a width above zero is enough. A stroke of {"top":0} gives no key, {"top":2}
  // does.
  if (stroke.ok && (stroke.width.top > 0 || stroke.width.right > 0 ||
                    stroke.width.bottom > 0 || stroke.width.left > 0)) {
    // Lower-cased just like a fill colour, so a #FF0000 outline and a #ff0000 fill get the same
    // key.
    return {base::ToLower(stroke.color), true};
  }
  return {"", false};
}

bool roundedAllRound(const json::Value& node) {
  const std::vector<double> radii = cornerRadii(node);
  if (radii.empty()) return false;
  for (double r : radii) {
    // Written as a negated comparison so that a NaN radius fails too.
    if (!(r > 0)) return false;
  }
  return true;
}

// Collects the surfaces that show along one side of n. An unpainted node is looked through: its
// children that reach that same side are searched in turn, each against its own box. The result is
// empty when nothing painted lies on the edge.
std::vector<namedInk> screenLint::inks(const json::Value& n, int side) const {
  const layout::Box nb = boxOf(n);
  // A painted node is the surface itself, so its children are not searched and the finding names
  // the node, not what it holds.
  if (auto [key, ok] = paintKey(n); ok) return {namedInk{{nb, std::move(key)}, n}};
  std::vector<namedInk> out;
  for (const json::Value& k : drawn(n)) {
    if (absolute(k)) continue;
    const layout::Box kb = boxOf(k);
    bool onEdge = false;
    switch (side) {
      case sideTop:
        onEdge = near(kb.Y, nb.Y);
        break;
      case sideRight:
        onEdge = near(kb.X + kb.W, nb.X + nb.W);
        break;
      case sideBottom:
        onEdge = near(kb.Y + kb.H, nb.Y + nb.H);
        break;
      case sideLeft:
        onEdge = near(kb.X, nb.X);
        break;
      default:
        break;
    }
    // With the right side asked for, a child from x 0 to 50 in a wrapper 100 wide ends well short
    // of 100 and is dropped with everything inside it.
    if (!onEdge) continue;
    for (namedInk& i : inks(k, side)) out.push_back(std::move(i));
  }
  return out;
}

// Returns the text for the first offending pair, or "" when there is none, so two neighbours add
// at most one entry however many surfaces they hold. With vertical set, as lies above bs and the
// shared edge runs along x; otherwise it runs along y.
std::string screenLint::meet(const std::vector<namedInk>& as, const std::vector<namedInk>& bs,
                             bool vertical) const {
  auto spans = [&](const layout::Box& b) { return near(b.X, box.X) && near(b.W, box.W); };
  for (const namedInk& a : as) {
    for (const namedInk& b : bs) {
      const layout::Box& ab = a.box;
      const layout::Box& bb = b.box;
      const double lo = vertical ? std::max(ab.X, bb.X) : std::max(ab.Y, bb.Y);
      const double hi =
          vertical ? std::min(ab.X + ab.W, bb.X + bb.W) : std::min(ab.Y + ab.H, bb.Y + bb.H);
      // The overlap is measured along the shared edge. Surfaces at y 100 to 200 and y 0 to 100
      // give lo = 100 and hi = 100, so they share no length.
      if (hi - lo < 0.5) continue;  // a corner at most
      if (vertical && spans(ab) && spans(bb)) continue;  // full-width bands
      const bool sameExtent =
          vertical ? near(ab.X, bb.X) && near(ab.W, bb.W) : near(ab.Y, bb.Y) && near(ab.H, bb.H);
      // Both halves matter: two white blocks 368 and 300 wide still make a stepped shape, and are
      // reported.
      if (sameExtent && a.paint == b.paint) continue;  // one block
      return fmt::format("{} touches {}", base::Quote(layerLabel(a.node)),
                         base::Quote(layerLabel(b.node)));
    }
  }
  return "";
}

std::vector<lintFinding> screenLint::touching() const {
  std::vector<std::string> pairs;
  auto check = [&](const json::Value& n) {
    if (!isFlexNode(n)) return;
    const bool column = schema::Layout(n) == "vertical";
    std::vector<json::Value> kids;
    for (json::Value& k : drawn(n)) {
      // Absolute children go before pairing, so one that sits between two flowed children in the
      // list does not hide that those two are neighbours.
      if (!absolute(k)) kids.push_back(std::move(k));
    }
    for (size_t i = 1; i < kids.size(); i++) {
      const json::Value& a = kids[i - 1];
      const json::Value& b = kids[i];
      const layout::Box ab = boxOf(a);
      const layout::Box bb = boxOf(b);
      const double space = column ? bb.Y - (ab.Y + ab.H) : bb.X - (ab.X + ab.W);
      // The absolute value bounds overlap as well as gap: a space of 0.4 or -0.4 goes on to meet,
      // while 0.5 or -10 does not.
      if (std::fabs(space) >= 0.5) continue;
      // Each neighbour is asked for the edge that faces the other: bottom against top in a column,
      // right against left in a row.
      std::string hit = meet(inks(a, column ? sideBottom : sideRight),
                             inks(b, column ? sideTop : sideLeft), column);
      if (!hit.empty()) pairs.push_back(std::move(hit));
    }
  };
  check(screen);
  walk([&](const json::Value& child, const json::Value&) { check(child); });
  if (pairs.empty()) return {};
  return {lintFinding{
      lintTouching,
      fmt::format("in {}, {} with no space between them; give their parent a gap (gap: 16) or "
                  "pad the side between them so blocks never sit flush",
                  base::Quote(name()), listOf(pairs, "; "))}};
}

namespace {

// Walks the stored tree depth first and appends quoted labels to cards. Instances are skipped
// whole, and a child without an entry in boxes is still entered.
void findCards(const json::Value& node, const layout::Box& sb, const layout::Boxes& boxes,
               std::vector<std::string>& cards) {
  const json::Value* kids = node.Find("children");
  if (kids == nullptr || !kids->IsArray()) return;
  for (const json::Value& c : kids->Items()) {
    if (!c.IsObject() || schema::NodeType(c) == "ref") continue;
    auto at = boxes.find(schema::NodeID(c));
    if (at != boxes.end()) {
      const layout::Box& b = at->second;
      // The height test leaves out a block as tall as the screen. The y position plays no part.
      if (roundedAllRound(c) && visibleFill(c.Get("fill")) && near(b.X, sb.X) &&
          near(b.W, sb.W) && !near(b.H, sb.H)) {
        cards.push_back(base::Quote(layerLabel(c)));
        // A reported card is not entered, so full-width cards nested in it add nothing to the
        // list.
        continue;
      }
    }
    findCards(c, sb, boxes, cards);
  }
}

}  // namespace

std::vector<lintFinding> edgeToEdgeCards(const json::Value& screen, const layout::Box& sb,
                                         const layout::Boxes& boxes) {
  std::vector<std::string> cards;
  findCards(screen, sb, boxes, cards);
  if (cards.empty()) return {};
  // Counts cards rather than distinct labels, so two cards both called "Card" still take the
  // plural wording.
  const bool one = cards.size() == 1;
  return {lintFinding{
      lintEdgeToEdge,
      fmt::format("{} {} rounded corners but {} {} edge to edge, so the rounding cuts into the "
                  "screen's sides; put {} inside the screen's padded content (16\u201320px each "
                  "side) like the rest, or drop {} cornerRadius for a full-bleed band",
                  listOf(cards, ", "), one ? "has" : "have", one ? "spans" : "span",
                  base::Quote(layerLabel(screen)), one ? "it" : "them", one ? "its" : "their")}};
}

}  // namespace vantle::execute
