/*
 * Turns a node's JSON and the layout's boxes into a size, an offset inside the parent and plain
 * paint values. The geometry functions look boxes up by node id and fall back to the node's own
 * members, reading 0 for one that is missing or not a number. The paint functions take one fill or
 * a list, which they walk in order until the first hit.
 */
#include "execute/draw_place.h"

#include "schema/node.h"

namespace vantle::execute {
namespace {

double member(const json::Value& node, std::string_view key) {
  const json::Value* v = node.Find(key);
  return v != nullptr && v->IsNumber() ? v->AsNumber() : 0;
}

std::string fillType(const json::Value& fill) {
  const json::Value* t = fill.Find("type");
  return t != nullptr && t->IsString() ? t->AsString() : std::string();
}

}  // namespace

std::pair<double, double> drawSize(const json::Value& node, const layout::Boxes& boxes) {
  if (auto it = boxes.find(schema::NodeID(node)); it != boxes.end()) {
    return {it->second.W, it->second.H};
  }
  return {member(node, "width"), member(node, "height")};
}

std::pair<double, double> drawOffset(const json::Value& parent, const json::Value& child,
                                     const layout::Boxes& boxes) {
  const std::string lay = schema::Layout(parent);
  const json::Value* pos = child.Find("layoutPosition");
  const bool absolute = pos != nullptr && pos->IsString() && pos->AsString() == "absolute";
  if ((lay == "vertical" || lay == "horizontal") && !absolute) {
    auto p = boxes.find(schema::NodeID(parent));
    auto c = boxes.find(schema::NodeID(child));
    if (p != boxes.end() && c != boxes.end()) {
      // Both boxes are measured from the same origin, so a parent at X 100 and a child at X 130
      // give 30.
      return {c->second.X - p->second.X, c->second.Y - p->second.Y};
    }
  }
  return {member(child, "x"), member(child, "y")};
}

std::string solidColour(const json::Value& fill) {
  // A "$" variable counts as no colour, so a list goes on to its next fill.
  if (fill.IsString()) return fill.AsString().starts_with('$') ? std::string() : fill.AsString();
  if (fill.IsObject()) {
    std::string t = fillType(fill);
    // A fill without a type is still tried as a solid one.
    if (!t.empty() && t != "solid" && t != "color") return {};
    return solidColour(fill.Get("color"));
  }
  for (const json::Value& f : fill.Items()) {
    if (std::string c = solidColour(f); !c.empty()) return c;
  }
  return {};
}

std::string imageURL(const json::Value& fill) {
  if (fill.IsObject()) {
    const json::Value* u = fill.Find("url");
    return u != nullptr && u->IsString() ? u->AsString() : std::string();
  }
  for (const json::Value& f : fill.Items()) {
    if (std::string u = imageURL(f); !u.empty()) return u;
  }
  return {};
}

bool otherPaint(const json::Value& fill) {
  if (fill.IsObject()) {
    std::string t = fillType(fill);
    // An untyped object is not other paint, which matches solidColour.
    return !t.empty() && t != "solid" && t != "color" && t != "image";
  }
  for (const json::Value& f : fill.Items()) {
    if (otherPaint(f)) return true;
  }
  return false;
}

}  // namespace vantle::execute
