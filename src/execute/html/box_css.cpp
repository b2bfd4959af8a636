/*
 * Turns one design node into the list of CSS declarations for its element's box. boxDecls gathers
 * the node's members in one pass, takes the few facts it needs about the parent, and appends
 * declarations in numbered steps from position to effects. The helpers before it translate single
 * values such as padding, alignment and paints, and return empty text when there is nothing to
 * declare, which the caller leaves out. Sizes come from the node where they are fixed and from the
 * computed layout boxes where the browser could not work them out. Stroke shadows are held back
 * until the last step, because they must share one declaration with the effects' shadows.
 */
#include "execute/html/box_css.h"

#include <string>
#include <utility>

#include "execute/html/effect_css.h"
#include "execute/paint/box_values.h"
#include "execute/paint/gradient.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/stroke.h"
#include "execute/paint/transform.h"
#include "execute/shapes/shapes.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// These types can need to be the anchor for absolutely placed children, and take their size from
// those children when they have no auto layout.
bool isContainer(std::string_view type) {
  return type == "frame" || type == "group" || type == "ref";
}

// Gives a lasting empty string that a reference can bind to, so boxDecls can choose between a
// member's text and none.
const std::string& noText() {
  static const std::string empty;
  return empty;
}

// A missing or non-numeric value counts as 0, so a node without "x" is placed at the left edge.
double numberOf(const json::Value* v) { return v != nullptr && v->IsNumber() ? v->AsNumber() : 0; }

// Only objects are nodes; a list holding nothing but other values counts as having no children.
bool hasObjectItem(const json::Value& list) {
  for (const json::Value& k : list.Items()) {
    if (k.IsObject()) return true;
  }
  return false;
}

// The members the box reads, found in one pass over the node's members instead of one lookup
// each: most nodes carry few of them, and this runs for every element of every page.
struct boxMembers {
  // Each pointer refers into the node passed to the constructor and is null when that member is
  // missing. The node must therefore outlive this object and stay unchanged meanwhile.
  const json::Value* id = nullptr;
  const json::Value* type = nullptr;
  const json::Value* layout = nullptr;
  const json::Value* layoutPosition = nullptr;
  const json::Value* x = nullptr;
  const json::Value* y = nullptr;
  const json::Value* width = nullptr;
  const json::Value* height = nullptr;
  const json::Value* children = nullptr;
  const json::Value* gap = nullptr;
  const json::Value* padding = nullptr;
  const json::Value* justifyContent = nullptr;
  const json::Value* alignItems = nullptr;
  const json::Value* fill = nullptr;
  const json::Value* stroke = nullptr;
  const json::Value* cornerRadius = nullptr;
  const json::Value* clip = nullptr;
  const json::Value* opacity = nullptr;
  const json::Value* rotation = nullptr;
  const json::Value* flipX = nullptr;
  const json::Value* flipY = nullptr;
  const json::Value* effect = nullptr;

  // A value that is not an object leaves every pointer null, so it reads like a node without
  // members.
  explicit boxMembers(const json::Value& node) {
    if (!node.IsObject()) return;
    for (const auto& [key, value] : node.Members()) {
      if (const json::Value** slot = slotOf(key)) *slot = &value;
    }
  }

 private:
  // The key's length picks the few names worth comparing, and a key of 9 characters, say, is
  // dismissed without any comparison. A new member needs both a field and a line under its exact
  // length, or its pointer stays null.
  const json::Value** slotOf(std::string_view k) {
    switch (k.size()) {
      case 1: return k == "x" ? &x : k == "y" ? &y : nullptr;
      case 2: return k == "id" ? &id : nullptr;
      case 3: return k == "gap" ? &gap : nullptr;
      case 4: return k == "type" ? &type : k == "fill" ? &fill : k == "clip" ? &clip : nullptr;
      case 5:
        return k == "width" ? &width : k == "flipX" ? &flipX : k == "flipY" ? &flipY : nullptr;
      case 6:
        return k == "layout"   ? &layout
               : k == "height" ? &height
               : k == "stroke" ? &stroke
               : k == "effect" ? &effect
                               : nullptr;
      case 7: return k == "opacity" ? &opacity : k == "padding" ? &padding : nullptr;
      case 8: return k == "children" ? &children : k == "rotation" ? &rotation : nullptr;
      case 10: return k == "alignItems" ? &alignItems : nullptr;
      case 12: return k == "cornerRadius" ? &cornerRadius : nullptr;
      case 14:
        return k == "layoutPosition"   ? &layoutPosition
               : k == "justifyContent" ? &justifyContent
                                       : nullptr;
      default: return nullptr;
    }
  }
};

// What one node's box needs to know about its parent.
struct parentFacts {
  // False for an element without a parent object; the other fields then keep their defaults too.
  bool present = false;
  bool flex = false;
  bool vertical = false;
  scrollingAxes scrolls = {};
};

// The parent's scrolling is looked up by its id, and a parent that is not in the map counts as not
// scrolling.
parentFacts factsOf(const json::Value& parent, const scrollMap& scrolls) {
  parentFacts p;
  if (!parent.IsObject()) return p;
  p.present = true;
  const std::string layout = schema::Layout(parent);
  p.flex = layout == "horizontal" || layout == "vertical";
  p.vertical = layout == "vertical";
  if (auto it = scrolls.find(schema::StringMember(parent, "id")); it != scrolls.end()) {
    p.scrolls = it->second;
  }
  return p;
}

}  // namespace

// Tells whether the node must be the anchor for children taken out of the flow. Without auto
// layout one exportable child is enough; with it, only a child that asks for "absolute" counts.
// This has to match the position step of boxDecls, or a child would be placed against some element
// further up.
bool hasAbsoluteChild(const json::Value& node) {
  const json::Value* kids = node.Find("children");
  if (kids == nullptr) return false;
  const bool flex = isFlexNode(node);
  for (const json::Value& k : kids->Items()) {
    if (!k.IsObject() || !exportable(k)) continue;
    if (!flex || schema::StringMember(k, "layoutPosition") == "absolute") return true;
  }
  return false;
}

// Uses the shortest form that fits: 8 on all sides gives one value, 8 above and below with 16 at
// the sides gives two, and anything else gives four in CSS order, clockwise from the top. All
// zeros give empty text.
std::string cssPadding(const json::Value& node) {
  const sides p = paddingOf(node);
  if (p.top == 0 && p.right == 0 && p.bottom == 0 && p.left == 0) return {};
  if (p.top == p.right && p.top == p.bottom && p.top == p.left) return px(p.top);
  if (p.top == p.bottom && p.right == p.left) return px(p.top) + " " + px(p.right);
  return px(p.top) + " " + px(p.right) + " " + px(p.bottom) + " " + px(p.left);
}

// "start" and unknown values give an empty view, since packing at the start is what flexbox does
// anyway. Both spellings of the spacing values are accepted.
std::string_view cssJustify(const json::Value& value) {
  const std::string& v = value.AsString();
  if (v == "center") return "center";
  if (v == "end") return "flex-end";
  if (v == "space_between" || v == "space-between") return "space-between";
  if (v == "space_around" || v == "space-around") return "space-around";
  return {};
}

// Unlike cssJustify this has a fallback, because a flex container stretches its children by
// default; the start has to be spelled out.
std::string_view cssAlign(const json::Value& value) {
  const std::string& v = value.AsString();
  if (v == "center") return "center";
  if (v == "end") return "flex-end";
  if (v == "stretch") return "stretch";
  return "flex-start";
}

// CSS allows a plain colour only in the last layer of a background. A colour higher up is
// therefore written as a gradient from that colour to itself.
std::string css(const paint& p, bool bottom) {
  if (!p.color.empty()) {
    if (bottom) return p.color;
    return "linear-gradient(" + p.color + ", " + p.color + ")";
  }
  if (p.gradient.IsObject()) {
    const std::vector<gradientStop> stops = gradientStops(p.gradient);
    // A gradient without a stop is invalid CSS, which would throw away the other layers of
    // the same background declaration too.
    if (stops.empty()) return {};
    // Stop positions are fractions, so 0.25 becomes 25%.
    std::string list;
    for (const gradientStop& s : stops) {
      if (!list.empty()) list += ", ";
      list += s.color;
      list += ' ';
      list += fnum(s.position * 100);
      list += '%';
    }
    // A linear rotation is shifted by half a turn: 0 becomes 180deg, which in CSS runs from top to
    // bottom. The conic form takes the angle as it is, and the radial form has no use for it.
    const std::string& type = schema::StringMember(p.gradient, "gradientType");
    const double rotation = schema::NumberMember(p.gradient, "rotation");
    if (type == "radial") return "radial-gradient(" + list + ")";
    if (type == "angular") return "conic-gradient(from " + fnum(rotation) + "deg, " + list + ")";
    return "linear-gradient(" + fnum(rotation + 180) + "deg, " + list + ")";
  }
  if (p.image.IsObject()) {
    const std::string url = loadableURL(schema::StringMember(p.image, "url"), false);
    if (url.empty()) return {};
    const std::string& mode = schema::StringMember(p.image, "mode");
    // An unknown or missing mode fills the box and crops the image; "stretch" gives up the image's
    // proportions.
    std::string_view size = mode == "contain"   ? "contain"
                            : mode == "stretch" ? "100% 100%"
                                                : "cover";
    return "url('" + cssString(url) + "') center/" + std::string(size) + " no-repeat";
  }
  return {};
}

// Fills are listed from the bottom up, while CSS wants the top layer first, so [red, gradient]
// comes out as the gradient followed by red. Empty paints are dropped before the loop, which makes
// index 0 the lowest paint that is left.
std::string cssBackground(const json::Value& fill) {
  std::vector<paint> layers;
  if (fill.IsArray()) {
    for (const json::Value& item : fill.Items()) {
      if (paint p = paintOf(item); !p.empty()) layers.push_back(std::move(p));
    }
  } else if (paint p = paintOf(fill); !p.empty()) {
    layers.push_back(std::move(p));
  }
  std::string out;
  // The test comes before the decrement, so the unsigned index visits 0 and an empty list runs no
  // turn.
  for (size_t i = layers.size(); i-- > 0;) {
    std::string layer = css(layers[i], i == 0);
    if (layer.empty()) continue;
    if (!out.empty()) out += ", ";
    out += layer;
  }
  return out;
}

// Works out from the node and its computed size whether it is drawn as a path, then hands over to
// the full form. A caller that already knows the answer can call that one directly.
std::vector<decl> boxDecls(const json::Value& node, const json::Value& parent,
                           const layout::Boxes& boxes, const scrollMap& scrolls) {
  layout::Box box;
  if (auto it = boxes.find(schema::StringMember(node, "id")); it != boxes.end()) box = it->second;
  return boxDecls(node, parent, boxes, scrolls, drawnAsPath(node, box.W, box.H));
}

// With svg set, background and stroke are left out, because the drawing inside the element paints
// them.
std::vector<decl> boxDecls(const json::Value& node, const json::Value& parent,
                           const layout::Boxes& boxes, const scrollMap& scrolls, bool svg) {
  std::vector<decl> out;
  out.reserve(12);
  const boxMembers m(node);
  const std::string& id = m.id != nullptr ? m.id->AsString() : noText();
  const std::string& type = m.type != nullptr ? m.type->AsString() : noText();
  const parentFacts up = factsOf(parent, scrolls);
  const bool container = isContainer(type);
  // The node's layout as schema::Layout reads it: a frame without one is a row.
  const std::string& layoutName = m.layout != nullptr ? m.layout->AsString() : noText();
  // Empty text counts like a missing member: a frame falls back to "horizontal", a group or ref to
  // "none". The view may point into the node, which outlives this call.
  const std::string_view layout = !layoutName.empty() ? std::string_view(layoutName)
                                  : type == "frame"   ? std::string_view("horizontal")
                                                      : std::string_view("none");
  const bool flex = layout == "horizontal" || layout == "vertical";
  layout::Box box;
  if (auto it = boxes.find(id); it != boxes.end()) box = it->second;

  // 1. Position: out of the flow under a parent that does not lay out, or when asked to.
  if (up.present && (!up.flex || (m.layoutPosition != nullptr &&
                                  m.layoutPosition->AsString() == "absolute"))) {
    // The offsets are the node's own coordinates, which CSS measures from the nearest positioned
    // ancestor.
    out.push_back({"position", "absolute"});
    out.push_back({"left", px(numberOf(m.x))});
    out.push_back({"top", px(numberOf(m.y))});
  } else if (container && hasAbsoluteChild(node)) {
    // An element that is itself absolute already anchors its children, so only one that stays in
    // the flow needs this.
    out.push_back({"position", "relative"});
  }

  // 2. Size, width axis then height axis.
  bool grow = false;
  // "main" marks the axis along which the parent lays out its children. It is false on both axes
  // when the parent has no auto layout.
  struct axis {
    std::string_view prop;
    const json::Value* member;
    double size;
    bool main;
    bool parentScrolls;
  };
  const axis axes[] = {
      {"width", m.width, box.W, up.flex && !up.vertical, up.scrolls.x},
      {"height", m.height, box.H, up.flex && up.vertical, up.scrolls.y},
  };
  for (const axis& a : axes) {
    // A missing size means the node hugs its content.
    const std::string_view mode = a.member != nullptr ? axisMode(*a.member) : "hug";
    // Filling depends on the parent: share the free space along its main axis, stretch across it,
    // or take 100% when it has no auto layout. Without a parent a percentage would have nothing
    // dependable to refer to, so the computed size is written in pixels.
    if (mode == "fill") {
      if (up.flex) {
        if (a.main) {
          grow = true;
        } else {
          out.push_back({"align-self", "stretch"});
        }
      } else if (up.present) {
        out.push_back({std::string(a.prop), "100%"});
      } else {
        out.push_back({std::string(a.prop), px(a.size)});
      }
    } else if (mode == "fixed") {
      out.push_back({std::string(a.prop), px(a.member->AsNumber())});
      // Flex items shrink by default, so a fixed size would give way once the siblings need more
      // room than the parent has.
      if (a.main) out.push_back({"flex-shrink", "0"});
    } else {
      // A container placing its children by their coordinates takes the box the layout gave
      // it; a text sizes itself from its content.
      if ((container && !flex && m.children != nullptr && hasObjectItem(*m.children)) ||
          (!container && type != "text" && a.size > 0)) {
        // Absolutely placed children add nothing to their parent's size in CSS, so without this
        // the element would collapse. A rectangle has no content to hug either.
        out.push_back({std::string(a.prop), px(a.size)});
      } else if (a.prop == "width" && flex && !up.present) {
        // A flex element with no parent would spread over the whole available width; its height
        // follows the content by itself.
        out.push_back({"width", "fit-content"});
      }
      // In a parent that scrolls along this axis, shrinking children would squeeze themselves into
      // view and leave nothing to scroll.
      if (a.main && a.parentScrolls) out.push_back({"flex-shrink", "0"});
    }
  }

  // 3. Grow along the parent's main axis.
  if (grow) {
    // A basis of 0 shares out the space without regard to content, so siblings that fill come out
    // equal. The zero minimum below lifts the flexbox rule that an item is never smaller than its
    // content.
    out.push_back({"flex", "1 1 0"});
    out.push_back({up.vertical ? "min-height" : "min-width", "0"});
  }

  // 4. Auto layout as flexbox. Without it children sit at their coordinates, so neither gap
  // nor padding would mean anything.
  if (flex) {
    out.push_back({"display", "flex"});
    if (layout == "vertical") out.push_back({"flex-direction", "column"});
    if (double gap = numberOf(m.gap); gap > 0) out.push_back({"gap", px(gap)});
    if (m.padding != nullptr) {
      if (std::string padding = cssPadding(node); !padding.empty()) {
        out.push_back({"padding", std::move(padding)});
      }
    }
    if (m.justifyContent != nullptr) {
      if (std::string_view j = cssJustify(*m.justifyContent); !j.empty()) {
        out.push_back({"justify-content", std::string(j)});
      }
    }
    // A missing member is passed as a null value, which ends in the fallback "flex-start".
    out.push_back({"align-items", std::string(cssAlign(m.alignItems != nullptr ? *m.alignItems
                                                                               : json::Value()))});
  }

  // 5. Background. Text and icons take their fill as a colour; SVG paints its own.
  if (type != "text" && type != "icon" && !svg && m.fill != nullptr) {
    if (std::string bg = cssBackground(*m.fill); !bg.empty()) {
      out.push_back({"background", std::move(bg)});
    }
  }

  // 6. Stroke, inside the box: an outline pulled in by its width, or, when the sides differ,
  // one inset shadow per side (joined with the effects' shadows below).
  std::string insets;
  if (!svg && m.stroke != nullptr) {
    if (const nodeStroke s = strokeOf(node); s.ok) {
      const sides& w = s.width;
      if (w.top == w.right && w.top == w.bottom && w.top == w.left) {
        // An outline is drawn outside the box and takes no room in the layout. With a width of 2
        // the offset of -2 brings it back just inside the edge.
        out.push_back({"outline", px(w.top) + " solid " + s.color});
        out.push_back({"outline-offset", px(-w.top)});
      } else {
        // The sign of the offset picks the side: a positive y darkens the top edge, while a bottom
        // width of 2 needs a y of -2. With no blur or spread the shadow is a solid band.
        auto inset = [&](double x, double y) {
          if (!insets.empty()) insets += ", ";
          insets += "inset " + px(x) + " " + px(y) + " 0 0 " + s.color;
        };
        if (w.top > 0) inset(0, w.top);
        if (w.right > 0) inset(-w.right, 0);
        if (w.bottom > 0) inset(0, -w.bottom);
        if (w.left > 0) inset(w.left, 0);
      }
    }
  }

  // 7. Corners.
  if (type == "ellipse") {
    // Half of each dimension rounds the box into an ellipse, so a corner radius on such a node is
    // ignored.
    out.push_back({"border-radius", "50%"});
  } else if (m.cornerRadius != nullptr) {
    if (std::vector<double> radii = cornerRadii(node); !radii.empty()) {
      std::string r;
      for (double v : radii) {
        if (!r.empty()) r += ' ';
        r += px(v);
      }
      out.push_back({"border-radius", std::move(r)});
    }
  }

  // 8. Clipping; a scrolling frame clips too (the preview's style sheet makes it scroll).
  bool scrolling = false;
  if (!scrolls.empty()) {
    if (auto it = scrolls.find(id); it != scrolls.end()) scrolling = it->second.x || it->second.y;
  }
  // Only a real boolean true clips; scrolling on either axis is enough by itself.
  if ((m.clip != nullptr && m.clip->IsBool() && m.clip->AsBool()) || scrolling) {
    out.push_back({"overflow", "hidden"});
  }

  // 9. Opacity.
  if (m.opacity != nullptr && m.opacity->IsNumber() && m.opacity->AsNumber() < 1) {
    // Values of 1 and above are left out, as full opacity is the default.
    out.push_back({"opacity", fnum(m.opacity->AsNumber())});
  }

  // 10. Rotation and flips about the element's centre.
  if (m.rotation != nullptr || m.flipX != nullptr || m.flipY != nullptr) {
    if (std::string t = cssTransform(node); !t.empty()) {
      out.push_back({"transform", std::move(t)});
    }
  }

  // 11. Effects, with the stroke's inset shadows after the effects' own.
  std::vector<decl> effects;
  if (m.effect != nullptr) effects = effectDecls(*m.effect);
  // A second box-shadow declaration would override the first, so the bands are appended to the
  // effects' list when there is one. CSS paints earlier shadows on top, which keeps the effects
  // above the stroke.
  if (!insets.empty()) {
    bool merged = false;
    for (decl& d : effects) {
      if (d.prop == "box-shadow") {
        d.val += ", " + insets;
        merged = true;
      }
    }
    if (!merged) effects.push_back({"box-shadow", std::move(insets)});
  }
  for (decl& d : effects) out.push_back(std::move(d));
  return out;
}

}  // namespace vantle::execute
