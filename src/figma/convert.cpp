// The tree steps of the Figma conversion: indexing and linking the node changes, pages, the
// walk with its level and layer limits, frames and auto layout, placement, sizes, constraints,
// corner radii and ellipse arcs. The style steps are in convert_style.cpp.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "figma/converter.h"

namespace vantle::figma {

namespace {

bool isFrameKind(std::string_view type) {
  return type == "FRAME" || type == "SYMBOL" || type == "COMPONENT" || type == "COMPONENT_SET" ||
         type == "INSTANCE" || type == "SECTION" || type == "SLIDE";
}

bool isVectorKind(std::string_view type) {
  return type == "VECTOR" || type == "STAR" || type == "REGULAR_POLYGON" || type == "BOOLEAN_OPERATION";
}

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

json::Value numberList(std::initializer_list<double> values) {
  std::vector<json::Value> items;
  items.reserve(values.size());
  for (double v : values) items.emplace_back(v);
  return json::Value::Array(std::move(items));
}

}  // namespace

base::Result<Result> Convert(const File& file) {
  converter c(file);
  std::vector<Page> pages = c.pages();
  if (pages.empty()) return base::Fail(base::Errorw(ErrNotFigma, "{}: it holds no layers", ErrNotFigma));
  Result r;
  r.Pages = std::move(pages);
  r.Images = c.takeUsed();
  r.Warnings = c.warnings();
  return r;
}

field fieldIndex::find(std::string_view name) {
  static const std::unordered_map<std::string_view, field> byName = [] {
    std::unordered_map<std::string_view, field> m;
#define VANTLE_FIGMA_KEY_NAME(k) m.emplace(#k, field::k);
    VANTLE_FIGMA_NODE_KEYS(VANTLE_FIGMA_KEY_NAME)
#undef VANTLE_FIGMA_KEY_NAME
    return m;
  }();
  slot& s = cache_[(reinterpret_cast<uintptr_t>(name.data()) >> 3 ^ name.size()) % cache_.size()];
  if (s.data == name.data() && s.size == name.size() && s.data != nullptr) return s.f;
  auto it = byName.find(name);
  s = slot{name.data(), name.size(), it != byName.end() ? it->second : field::count};
  return s.f;
}

nodeView::nodeView(const Value& change, fieldIndex& names) : change_(&change) {
  for (const Value::Member& m : change.Members()) {
    field f = names.find(m.key);
    if (f == field::count) continue;
    const Value*& slot = at_[static_cast<size_t>(f)];
    if (slot == nullptr) slot = &m.value;
  }
}

converter::converter(const File& file) : file_(file) {
  // Index, keeping each change's parent guid for the linking pass.
  std::vector<std::pair<nodeRef, std::optional<GuidKey>>> all;
  all.reserve(file.NodeChanges.size());
  nodes_.reserve(file.NodeChanges.size());
  for (const Value& change : file.NodeChanges) {
    auto key = guidOf(change.Find("guid"));
    if (!key) continue;
    nodes_.insert_or_assign(*key, &change);
    const Value* parentIndex = change.Find("parentIndex");
    all.emplace_back(nodeRef{&change, *key, str(get(parentIndex, "position"))}, guidOf(get(parentIndex, "guid")));
  }
  for (const auto& [n, parent] : all) {
    if (parent && *parent != n.key && nodes_.contains(*parent)) {
      children_[*parent].push_back(n);
    } else {
      roots_.push_back(n);
    }
  }
  // Byte order (string_view compares as unsigned char); a missing position is "" and sorts
  // first; ties keep file order.
  for (auto& [key, list] : children_) {
    std::stable_sort(list.begin(), list.end(),
                     [](const nodeRef& x, const nodeRef& y) { return x.position < y.position; });
  }
}

std::span<const nodeRef> converter::childrenOf(const GuidKey& key) const {
  auto it = children_.find(key);
  if (it == children_.end()) return {};
  return it->second;
}

std::vector<Page> converter::pages() {
  std::vector<nodeRef> canvases;
  std::vector<nodeRef> loose;
  for (const nodeRef& root : roots_) {
    std::string_view type = str(root.change->Find("type"));
    if (type == "DOCUMENT") {
      for (const nodeRef& kid : childrenOf(root.key)) {
        if (str(kid.change->Find("type")) == "CANVAS") canvases.push_back(kid);
      }
    } else if (type == "CANVAS") {
      canvases.push_back(root);
    } else {
      loose.push_back(root);
    }
  }
  std::vector<Page> out;
  for (const nodeRef& canvas : canvases) {
    std::string_view name = str(canvas.change->Find("name"));
    if (name == "Internal Only Canvas") continue;
    out.push_back(Page{std::string(name), convertAll(childrenOf(canvas.key), 0)});
  }
  if (!loose.empty()) out.push_back(Page{"Figma import", convertAll(loose, 0)});
  return out;
}

std::vector<std::string> converter::warnings() const {
  std::vector<std::string> out;
  out.reserve(order_.size());
  for (std::string_view format : order_) {
    std::string text(format);
    size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(warn_.at(format)));
    out.push_back(std::move(text));
  }
  return out;
}

void converter::note(std::string_view format, size_t n) {
  if (n == 0) return;
  auto [it, fresh] = warn_.try_emplace(format, 0);
  if (fresh) order_.push_back(format);
  it->second += n;
}

std::vector<json::Value> converter::convertAll(std::span<const nodeRef> nodes, int level) {
  std::vector<json::Value> out;
  convertChildren(nodes, level, nullptr, out);
  return out;
}

// Each kid goes through convert, but kids that convert would turn away without looking at
// them (too deep, or past the layer limit) are counted together: a list shared by many
// parents (repeated guids, instances) must not cost its length once per parent.
void converter::convertChildren(std::span<const nodeRef> kids, int level, const layoutParent* parent,
                                std::vector<json::Value>& out) {
  if (level > maxConvertDepth) {
    note(warnTooDeep, kids.size());
    return;
  }
  out.reserve(kids.size());
  for (size_t i = 0; i < kids.size(); i++) {
    if (built_ >= maxConvertNodes) {
      size_t rest = kids.size() - i;
      built_ += static_cast<int64_t>(rest);
      note(warnTooMany, rest);
      return;
    }
    if (auto v = convert(kids[i], level, parent)) out.push_back(std::move(*v));
  }
}

std::optional<json::Value> converter::convert(const nodeRef& node, int level, const layoutParent* parent) {
  if (level > maxConvertDepth) {
    note(warnTooDeep);
    return std::nullopt;
  }
  if (++built_ > maxConvertNodes) {
    note(warnTooMany);
    return std::nullopt;
  }
  // The members are gathered in an object kept for this level, whose room stays from node to
  // node, and leave it in one block of their final count: a hundred thousand nodes would
  // otherwise each regrow their members or keep room they never use.
  while (scratch_.size() <= static_cast<size_t>(level)) scratch_.push_back(json::Value::Object());
  json::Value out = scratch_[static_cast<size_t>(level)];  // shares the kept object
  std::vector<json::Member>& members = out.Members();
  members.clear();
  if (!build(node, level, parent, out)) {
    members.clear();
    return std::nullopt;
  }
  json::Value done = json::Value::Object(
      std::vector<json::Member>(std::make_move_iterator(members.begin()), std::make_move_iterator(members.end())));
  members.clear();
  return done;
}

bool converter::build(const nodeRef& node, int level, const layoutParent* parent, json::Value& out) {
  const nodeView n(*node.change, fields_);
  out.Set("name", json::Value(str(n[field::name])));
  auto [w, h] = figma::size(n.change());
  double boxTop = 0;
  std::string_view type = str(n[field::type]);

  if (isFrameKind(type)) {
    out.Set("type", "frame");
    frame(node, n, out, level);
    if (type == "SYMBOL") out.Set("reusable", true);
  } else if (type == "GROUP") {
    out.Set("type", "group");
    std::vector<json::Value> kids;
    convertChildren(childrenOf(node.key), level + 1, nullptr, kids);
    out.Set("children", json::Value::Array(std::move(kids)));
  } else if (type == "TEXT") {
    out.Set("type", "text");
    text(n, out, w, h);
  } else if (type == "RECTANGLE" || type == "ROUNDED_RECTANGLE") {
    out.Set("type", "rectangle");
    if (auto r = cornerRadius(n)) out.Set("cornerRadius", std::move(*r));
  } else if (type == "ELLIPSE") {
    out.Set("type", "ellipse");
    arc(n, out);
  } else if (type == "LINE") {
    // A horizontal segment through the middle of a box as tall as the stroke.
    h = std::max(fnum(n[field::strokeWeight]), 1.0);
    out.Set("type", "path");
    std::string mid = num(h / 2);
    out.Set("geometry", "M0 " + mid + "L" + num(w) + " " + mid);
    out.Set("viewBox", numberList({0, 0, tidy(w), tidy(h)}));
    boxTop = -h / 2;
  } else if (isVectorKind(type)) {
    if (!vector(n, out, w, h)) {
      note(warnNoOutline);
      return false;
    }
  } else {
    note(warnUnsupported);
    return false;
  }

  place(n, out, w, h, boxTop);
  size(n, out, parent, type, w, h);
  if (isFalse(n[field::visible])) out.Set("visible", false);
  if (const Value* o = n[field::opacity]; o != nullptr && o->IsNumber() && fnum(o) < 1) {
    out.Set("opacity", tidy(fnum(o)));
  }
  if (type != "TEXT") {
    if (auto fill = paints(n, field::fillPaints, w, h)) out.Set("fill", std::move(*fill));
  }
  stroke(n, out, w, h);
  if (json::Value fx = effects(n); fx.Size() > 0) out.Set("effect", std::move(fx));
  if (parent == nullptr) {
    if (auto c = constraints(n)) out.Set("constraints", std::move(*c));
  }
  return true;
}

void converter::frame(const nodeRef& ref, const nodeView& n, json::Value& out, int level) {
  std::span<const nodeRef> kids = childrenOf(ref.key);
  std::optional<GuidKey> expanding;
  if (str(n[field::type]) == "INSTANCE" && kids.empty()) {
    // Filled from its component; expand_ stops a component that holds instances of itself.
    auto component = guidOf(get(n[field::symbolData], "symbolID"));
    if (component && nodes_.contains(*component) && !expand_.contains(*component)) {
      expand_.insert(*component);
      expanding = component;
      kids = childrenOf(*component);
      note(warnPlainCopies);
    } else {
      note(warnNoComponent);
    }
  }

  std::string_view mode = str(n[field::stackMode]);
  std::string_view layout = mode == "VERTICAL" ? "vertical" : mode == "HORIZONTAL" ? "horizontal" : "none";
  out.Set("layout", layout);
  out.Set("clip", !(isTrue(n[field::frameMaskDisabled]) || str(n[field::type]) == "SECTION"));
  if (auto r = cornerRadius(n)) out.Set("cornerRadius", std::move(*r));

  if (layout != "none") {
    if (double gap = fnum(n[field::stackSpacing]); gap != 0) out.Set("gap", tidy(gap));
    double left = fnum(n[field::stackHorizontalPadding]);
    double top = fnum(n[field::stackVerticalPadding]);
    const Value* r = n[field::stackPaddingRight];
    const Value* b = n[field::stackPaddingBottom];
    double right = r != nullptr && r->IsNumber() ? fnum(r) : left;
    double bottom = b != nullptr && b->IsNumber() ? fnum(b) : top;
    if (top != 0 || right != 0 || bottom != 0 || left != 0) {
      out.Set("padding", numberList({tidy(top), tidy(right), tidy(bottom), tidy(left)}));
    }

    std::string_view primary = str(n[field::stackPrimaryAlignItems]);
    std::string_view justify = "start";
    if (primary == "CENTER") justify = "center";
    else if (primary == "MAX") justify = "end";
    else if (primary == "SPACE_BETWEEN") justify = "space_between";
    else if (primary == "SPACE_EVENLY") justify = "space_around";  // the document has no evenly spaced value
    out.Set("justifyContent", justify);

    std::string_view counter = str(n[field::stackCounterAlignItems]);
    if (counter == "MIN" || counter == "BASELINE") out.Set("alignItems", "start");
    else if (counter == "CENTER") out.Set("alignItems", "center");
    else if (counter == "MAX") out.Set("alignItems", "end");

    if (str(n[field::stackWrap]) == "WRAP") note(warnWrap);
  }

  layoutParent parent{layout};
  std::vector<json::Value> converted;
  convertChildren(kids, level + 1, layout != "none" ? &parent : nullptr, converted);
  out.Set("children", json::Value::Array(std::move(converted)));
  if (expanding) expand_.erase(*expanding);
}

void converter::place(const nodeView& node, json::Value& out, double w, double h, double boxTop) {
  Matrix m = readMatrix(node[field::transform]);
  // The document keeps the unrotated box around the same centre.
  auto [cx, cy] = m.apply(w / 2, boxTop + h / 2);
  out.Set("x", tidy(cx - w / 2));
  out.Set("y", tidy(cy - h / 2));
  double angle = std::atan2(m.b, m.a);
  if (m.a * m.d - m.b * m.c < 0) {
    angle = std::atan2(-m.b, -m.a);
    out.Set("flipX", true);
  }
  if (double rotation = tidy(degrees(angle)); rotation != 0) out.Set("rotation", rotation);
}

void converter::size(const nodeView& node, json::Value& out, const layoutParent* parent, std::string_view type,
                     double w, double h) {
  if (type == "GROUP") return;
  if (type == "TEXT") {
    const json::Value* growth = out.Find("textGrowth");
    if (growth != nullptr && growth->AsString() == "auto") return;
  }
  json::Value width(tidy(w));
  json::Value height(tidy(h));
  if (type == "FRAME" || type == "SYMBOL" || type == "INSTANCE" || type == "COMPONENT") {
    auto hugs = [&node](field member) {
      std::string_view v = str(node[member]);
      return v == "RESIZE_TO_FIT" || v == "RESIZE_TO_FIT_WITH_IMPLICIT_SIZE";
    };
    std::string_view mode = str(node[field::stackMode]);
    if (mode == "HORIZONTAL") {
      if (hugs(field::stackPrimarySizing)) width = "fit_content";
      if (hugs(field::stackCounterSizing)) height = "fit_content";
    } else if (mode == "VERTICAL") {
      if (hugs(field::stackPrimarySizing)) height = "fit_content";
      if (hugs(field::stackCounterSizing)) width = "fit_content";
    }
  }
  if (parent != nullptr) {
    if (str(node[field::stackPositioning]) == "ABSOLUTE") {
      out.Set("layoutPosition", "absolute");
    } else {
      bool vertical = parent->layout == "vertical";
      json::Value& main = vertical ? height : width;
      json::Value& cross = vertical ? width : height;
      if (fnum(node[field::stackChildPrimaryGrow]) > 0) main = "fill_container";
      if (str(node[field::stackChildAlignSelf]) == "STRETCH") cross = "fill_container";
    }
  }
  out.Set("width", std::move(width));
  out.Set("height", std::move(height));
}

void converter::arc(const nodeView& node, json::Value& out) {
  const Value* data = node[field::arcData];
  if (data == nullptr || !data->IsMap()) return;
  double start = fnum(data->Find("startingAngle"));
  double end = fnum(data->Find("endingAngle"));
  double sweep = degrees(end - start);
  if (sweep != 0 && std::fabs(sweep) < 359.99) {
    out.Set("startAngle", tidy(degrees(start)));
    out.Set("sweepAngle", tidy(sweep));
  }
  if (double inner = fnum(data->Find("innerRadius")); inner > 0) out.Set("innerRadius", tidy(inner));
}

std::optional<json::Value> constraints(const nodeView& node) {
  std::string_view h = str(node[field::horizontalConstraint]);
  std::string_view v = str(node[field::verticalConstraint]);
  std::string_view horizontal = h == "MAX"       ? "right"
                                : h == "CENTER"  ? "center"
                                : h == "STRETCH" ? "left_right"
                                : h == "SCALE"   ? "scale"
                                                 : "";
  std::string_view vertical = v == "MAX"       ? "bottom"
                              : v == "CENTER"  ? "center"
                              : v == "STRETCH" ? "top_bottom"
                              : v == "SCALE"   ? "scale"
                                               : "";
  if (horizontal.empty() && vertical.empty()) return std::nullopt;
  json::Value out = json::Value::Object();
  out.Set("horizontal", horizontal.empty() ? "left" : horizontal);
  out.Set("vertical", vertical.empty() ? "top" : vertical);
  return out;
}

std::optional<json::Value> cornerRadius(const nodeView& node) {
  if (isTrue(node[field::rectangleCornerRadiiIndependent])) {
    double tl = fnum(node[field::rectangleTopLeftCornerRadius]);
    double tr = fnum(node[field::rectangleTopRightCornerRadius]);
    double br = fnum(node[field::rectangleBottomRightCornerRadius]);
    double bl = fnum(node[field::rectangleBottomLeftCornerRadius]);
    if (tl == 0 && tr == 0 && br == 0 && bl == 0) return std::nullopt;
    return numberList({tidy(tl), tidy(tr), tidy(br), tidy(bl)});
  }
  if (double r = fnum(node[field::cornerRadius]); r > 0) return json::Value(tidy(r));
  return std::nullopt;
}

}  // namespace vantle::figma
