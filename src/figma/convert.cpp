// The tree steps of the Figma conversion: indexing and linking the node changes, pages, the
// walk with its level and layer limits, frames and auto layout, placement, sizes, constraints,
// corner radii and ellipse arcs. The style steps are in convert_style.cpp.
#include <algorithm>
#include <bit>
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

nodeKey nodeKeyIndex::find(std::string_view name) {
  static const std::unordered_map<std::string_view, nodeKey> byName = [] {
    std::unordered_map<std::string_view, nodeKey> m;
#define VANTLE_FIGMA_KEY_NAME(k) m.emplace(#k, nodeKey::k);
    VANTLE_FIGMA_NODE_KEYS(VANTLE_FIGMA_KEY_NAME)
#undef VANTLE_FIGMA_KEY_NAME
    return m;
  }();
  // The names of one schema lie side by side, a few bytes from one another: a multiplying
  // hash spreads them over the cache where their low address bits alone would collide.
  uint64_t h = (reinterpret_cast<uintptr_t>(name.data()) + name.size()) * 0x9E3779B97F4A7C15ull;
  slot& s = cache_[(h >> 32) % cache_.size()];
  if (s.data == name.data() && s.size == name.size() && s.data != nullptr) return s.f;
  auto it = byName.find(name);
  s = slot{name.data(), name.size(), it != byName.end() ? it->second : nodeKey::count};
  return s.f;
}

nodeView::nodeView(const Value& change, nodeKeyIndex& names) : change_(&change) {
  for (const Value::Member& m : change.Members()) {
    nodeKey f = names.find(m.key);
    if (f == nodeKey::count) continue;
    const Value*& slot = at_[static_cast<size_t>(f)];
    if (slot == nullptr) slot = &m.value;
  }
}

namespace {

constexpr std::string_view attrNames[] = {
#define VANTLE_FIGMA_ATTR_NAME(k) #k,
    VANTLE_FIGMA_OUT_KEYS(VANTLE_FIGMA_ATTR_NAME)
#undef VANTLE_FIGMA_ATTR_NAME
};
static_assert(std::size(attrNames) == static_cast<size_t>(attr::count));
// take() relies on this: members in attr order are in a generic object's order.
static_assert(std::ranges::is_sorted(attrNames));

size_t guidHash(const GuidKey& k) {
  uint64_t h = static_cast<uint64_t>(k.first) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(k.second);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h ^ (h >> 32));
}

// Byte order (string_view compares as unsigned char); a missing position is "" and sorts
// first; ties keep file order. Sibling lists are mostly short, and often already in order.
void sortByPosition(std::span<uint32_t> list, const std::vector<nodeRef>& refs) {
  auto before = [&refs](uint32_t x, uint32_t y) { return refs[x].position() < refs[y].position(); };
  if (std::is_sorted(list.begin(), list.end(), before)) return;
  if (list.size() > 32) {
    std::stable_sort(list.begin(), list.end(), before);
    return;
  }
  for (size_t i = 1; i < list.size(); i++) {
    uint32_t n = list[i];
    size_t j = i;
    for (; j > 0 && before(n, list[j - 1]); j--) list[j] = list[j - 1];
    list[j] = n;
  }
}

}  // namespace

json::Value nodeOut::take() {
  std::vector<json::Member> members;
  members.reserve(static_cast<size_t>(std::popcount(present_)));
  for (uint64_t left = present_; left != 0; left &= left - 1) {
    size_t i = static_cast<size_t>(std::countr_zero(left));
    // Made in place: a key made first and then moved in would be copied twice.
    json::Member& m = members.emplace_back();
    m.first.assign(attrNames[i]);
    m.second = std::move(values_[i]);
  }
  present_ = 0;
  return json::Value::Object(std::move(members));
}

void nodeOut::clear() {
  for (uint64_t left = present_; left != 0; left &= left - 1) {
    values_[static_cast<size_t>(std::countr_zero(left))] = json::Value();
  }
  present_ = 0;
}

json::Value converter::word(literal w) {
  // Open addressing by the literal's address. The code holds far fewer literals than the
  // table has places, so the table never fills; were it full, the word would just be made.
  size_t mask = words_.size() - 1;
  size_t i = (reinterpret_cast<uintptr_t>(w.text.data()) * 0x9E3779B97F4A7C15ull >> 32) & mask;
  for (size_t probes = 0; probes < words_.size(); probes++, i = (i + 1) & mask) {
    wordSlot& s = words_[i];
    if (s.text == w.text.data()) return s.value;
    if (s.text == nullptr) {
      s.text = w.text.data();
      s.value = json::Value(w.text);
      return s.value;
    }
  }
  return json::Value(w.text);
}

uint32_t converter::intern(const GuidKey& key) {
  size_t mask = table_.size() - 1;
  for (size_t i = guidHash(key) & mask;; i = (i + 1) & mask) {
    uint32_t at = table_[i];
    if (at != 0) {
      if (guids_[at - 1].key == key) return at - 1;
      continue;
    }
    guids_.push_back(guidEntry{key});
    table_[i] = static_cast<uint32_t>(guids_.size());
    // At most half full, so that probes stay short and always meet an empty place.
    if (2 * guids_.size() > table_.size()) {
      table_.assign(2 * table_.size(), 0);
      mask = table_.size() - 1;
      for (size_t g = 0; g < guids_.size(); g++) {
        size_t j = guidHash(guids_[g].key) & mask;
        while (table_[j] != 0) j = (j + 1) & mask;
        table_[j] = static_cast<uint32_t>(g + 1);
      }
    }
    return static_cast<uint32_t>(guids_.size() - 1);
  }
}

uint32_t converter::lookup(const GuidKey& key) const {
  size_t mask = table_.size() - 1;
  for (size_t i = guidHash(key) & mask;; i = (i + 1) & mask) {
    uint32_t at = table_[i];
    if (at == 0) return noGuid;
    if (guids_[at - 1].key == key) return at - 1;
  }
}

converter::converter(const File& file) : file_(file), scratch_(static_cast<size_t>(maxConvertDepth) + 1) {
  // Room for each change's own guid at most half full; parents that no change has make the
  // table grow. Fresh memory costs a page fault per page, so the index is kept to a few small
  // arrays.
  size_t n = file.NodeChanges.size();
  size_t cap = 16;
  while (cap < 2 * n) cap *= 2;
  table_.assign(cap, 0);
  guids_.reserve(n);
  refs_.reserve(n);

  // Index, keeping each change's parent guid for the linking pass.
  std::vector<uint32_t> parents;
  parents.reserve(n);
  GuidKey lastParent{};
  uint32_t lastParentAt = noGuid;
  // The changes lie far from one another in memory, and each would wait for its members,
  // then for its guid and parent index maps: the members are asked for eight changes ahead,
  // the maps four ahead. The guid and the parent index come near the front of a change.
  std::span<const Value> changes = file.NodeChanges;
  constexpr size_t ahead = 8;
  constexpr size_t front = 4;
  for (size_t c = 0; c < changes.size(); c++) {
    const Value& change = changes[c];
    if (c + ahead < changes.size()) changes[c + ahead].Prefetch(front * sizeof(Value::Member));
    if (c + ahead / 2 < changes.size()) {
      std::span<const Value::Member> soon = changes[c + ahead / 2].Members();
      for (size_t k = 0; k < soon.size() && k < front; k++) soon[k].value.Prefetch();
    }
    auto [guid, parentIndex] = change.FindEach<2>({"guid", "parentIndex"});
    auto key = guidOf(guid);
    if (!key) continue;
    uint32_t self = intern(*key);
    guids_[self].present = 1;
    std::string_view position = str(get(parentIndex, "position"));
    refs_.push_back(nodeRef{&change, position.data(), static_cast<uint32_t>(position.size()), self});
    // Siblings mostly follow one another in the file: their parent is looked up once.
    auto parent = guidOf(get(parentIndex, "guid"));
    if (!parent) {
      parents.push_back(noGuid);
    } else {
      if (*parent != lastParent || lastParentAt == noGuid) {
        lastParent = *parent;
        lastParentAt = intern(*parent);
      }
      parents.push_back(lastParentAt);
    }
  }

  // Children are grouped by parent in file order: count, place, then sort each group.
  for (size_t i = 0; i < refs_.size(); i++) {
    uint32_t p = parents[i];
    if (p != noGuid && p != refs_[i].guid && guids_[p].present) {
      guids_[p].kids++;
    } else {
      parents[i] = noGuid;
      roots_.push_back(static_cast<uint32_t>(i));
    }
  }
  uint32_t at = 0;
  for (guidEntry& g : guids_) {
    g.kidsBegin = at;
    at += g.kids;
    g.kids = 0;
  }
  kids_.resize(at);
  for (size_t i = 0; i < refs_.size(); i++) {
    if (parents[i] == noGuid) continue;
    guidEntry& g = guids_[parents[i]];
    kids_[g.kidsBegin + g.kids] = static_cast<uint32_t>(i);
    g.kids++;
  }
  for (const guidEntry& g : guids_) {
    if (g.kids > 1) sortByPosition(std::span(kids_).subspan(g.kidsBegin, g.kids), refs_);
  }
}

std::span<const uint32_t> converter::childrenOf(uint32_t guid) const {
  const guidEntry& g = guids_[guid];
  return std::span(kids_).subspan(g.kidsBegin, g.kids);
}

std::vector<Page> converter::pages() {
  std::vector<uint32_t> canvases;
  std::vector<uint32_t> loose;
  for (uint32_t root : roots_) {
    const nodeRef& ref = refs_[root];
    std::string_view type = str(ref.change->Find("type"));
    if (type == "DOCUMENT") {
      for (uint32_t kid : childrenOf(ref.guid)) {
        if (str(refs_[kid].change->Find("type")) == "CANVAS") canvases.push_back(kid);
      }
    } else if (type == "CANVAS") {
      canvases.push_back(root);
    } else {
      loose.push_back(root);
    }
  }
  std::vector<Page> out;
  for (uint32_t canvas : canvases) {
    const nodeRef& ref = refs_[canvas];
    std::string_view name = str(ref.change->Find("name"));
    if (name == "Internal Only Canvas") continue;
    out.push_back(Page{std::string(name), convertAll(childrenOf(ref.guid), 0)});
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

std::vector<json::Value> converter::convertAll(std::span<const uint32_t> nodes, int level) {
  std::vector<json::Value> out;
  convertChildren(nodes, level, nullptr, out);
  return out;
}

// Each kid goes through convert, but kids that convert would turn away without looking at
// them (too deep, or past the layer limit) are counted together: a list shared by many
// parents (repeated guids, instances) must not cost its length once per parent.
void converter::convertChildren(std::span<const uint32_t> kids, int level, const layoutParent* parent,
                                std::vector<json::Value>& out) {
  if (level > maxConvertDepth) {
    note(warnTooDeep, kids.size());
    return;
  }
  out.reserve(kids.size());
  for (size_t i = 0; i < kids.size(); i++) {
    // A node change's members, and then the maps and lists they hold, lie in blocks of their
    // own that the conversion would wait for one by one: the members are asked for two
    // siblings ahead, and the blocks they point to one sibling ahead.
    if (i + 2 < kids.size()) refs_[kids[i + 2]].change->Prefetch(1024);
    if (i + 1 < kids.size()) {
      for (const Value::Member& m : refs_[kids[i + 1]].change->Members()) m.value.Prefetch();
    }
    if (built_ >= maxConvertNodes) {
      size_t rest = kids.size() - i;
      built_ += static_cast<int64_t>(rest);
      note(warnTooMany, rest);
      return;
    }
    if (auto v = convert(refs_[kids[i]], level, parent)) out.push_back(std::move(*v));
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
  // The members are gathered in the builder kept for this level (deeper levels build the
  // children meanwhile) and leave it as one object of their final count.
  nodeOut& out = scratch_[static_cast<size_t>(level)];
  if (!build(node, level, parent, out)) {
    out.clear();
    return std::nullopt;
  }
  return out.take();
}

bool converter::build(const nodeRef& node, int level, const layoutParent* parent, nodeOut& out) {
  const nodeView n(*node.change, fields_);
  out.set(attr::name, json::Value(str(n[nodeKey::name])));
  auto [w, h] = sizeOf(n[nodeKey::size]);
  double boxTop = 0;
  bool strokeAsFill = false;
  std::string_view type = str(n[nodeKey::type]);

  if (isFrameKind(type)) {
    out.set(attr::type, word("frame"));
    frame(node, n, out, level);
    if (type == "SYMBOL") out.set(attr::reusable, true);
  } else if (type == "GROUP") {
    out.set(attr::type, word("group"));
    std::vector<json::Value> kids;
    convertChildren(childrenOf(node.guid), level + 1, nullptr, kids);
    out.set(attr::children, json::Value::Array(std::move(kids)));
  } else if (type == "TEXT") {
    out.set(attr::type, word("text"));
    text(n, out, w, h);
  } else if (type == "RECTANGLE" || type == "ROUNDED_RECTANGLE") {
    out.set(attr::type, word("rectangle"));
    if (auto r = cornerRadius(n)) out.set(attr::cornerRadius, std::move(*r));
  } else if (type == "ELLIPSE") {
    out.set(attr::type, word("ellipse"));
    arc(n, out);
  } else if (type == "LINE") {
    // A horizontal segment through the middle of a box as tall as the stroke.
    h = std::max(fnum(n[nodeKey::strokeWeight]), 1.0);
    out.set(attr::type, word("path"));
    std::string mid = num(h / 2);
    out.set(attr::geometry, "M0 " + mid + "L" + num(w) + " " + mid);
    out.set(attr::viewBox, numberList({0, 0, tidy(w), tidy(h)}));
    boxTop = -h / 2;
  } else if (isVectorKind(type)) {
    if (!vector(n, out, w, h, strokeAsFill)) {
      note(warnNoOutline);
      return false;
    }
  } else {
    note(warnUnsupported);
    return false;
  }

  place(n, out, w, h, boxTop);
  size(n, out, parent, type, w, h);
  if (isFalse(n[nodeKey::visible])) out.set(attr::visible, false);
  if (const Value* o = n[nodeKey::opacity]; o != nullptr && o->IsNumber() && fnum(o) < 1) {
    out.set(attr::opacity, tidy(fnum(o)));
  }
  if (type != "TEXT") {
    if (auto fill = paints(n, nodeKey::fillPaints, w, h)) out.set(attr::fill, std::move(*fill));
  }
  stroke(n, out, w, h, strokeAsFill);
  if (auto fx = effects(n)) out.set(attr::effect, std::move(*fx));
  if (parent == nullptr) {
    if (auto c = constraints(n)) out.set(attr::constraints, std::move(*c));
  }
  return true;
}

void converter::frame(const nodeRef& ref, const nodeView& n, nodeOut& out, int level) {
  std::span<const uint32_t> kids = childrenOf(ref.guid);
  uint32_t expanding = noGuid;
  if (str(n[nodeKey::type]) == "INSTANCE" && kids.empty()) {
    // Filled from its component; the expanding mark stops a component that holds instances of
    // itself.
    auto component = guidOf(get(n[nodeKey::symbolData], "symbolID"));
    uint32_t c = component ? lookup(*component) : noGuid;
    if (c != noGuid && guids_[c].present && !guids_[c].expanding) {
      guids_[c].expanding = 1;
      expanding = c;
      kids = childrenOf(c);
      note(warnPlainCopies);
    } else {
      note(warnNoComponent);
    }
  }

  std::string_view mode = str(n[nodeKey::stackMode]);
  literal layout = mode == "VERTICAL"     ? literal("vertical")
                   : mode == "HORIZONTAL" ? literal("horizontal")
                                          : literal("none");
  bool laidOut = layout.text != "none";
  out.set(attr::layout, word(layout));
  out.set(attr::clip, !(isTrue(n[nodeKey::frameMaskDisabled]) || str(n[nodeKey::type]) == "SECTION"));
  if (auto r = cornerRadius(n)) out.set(attr::cornerRadius, std::move(*r));

  if (laidOut) {
    if (double gap = fnum(n[nodeKey::stackSpacing]); gap != 0) out.set(attr::gap, tidy(gap));
    double left = fnum(n[nodeKey::stackHorizontalPadding]);
    double top = fnum(n[nodeKey::stackVerticalPadding]);
    const Value* r = n[nodeKey::stackPaddingRight];
    const Value* b = n[nodeKey::stackPaddingBottom];
    double right = r != nullptr && r->IsNumber() ? fnum(r) : left;
    double bottom = b != nullptr && b->IsNumber() ? fnum(b) : top;
    if (top != 0 || right != 0 || bottom != 0 || left != 0) {
      out.set(attr::padding, numberList({tidy(top), tidy(right), tidy(bottom), tidy(left)}));
    }

    std::string_view primary = str(n[nodeKey::stackPrimaryAlignItems]);
    literal justify = "start";
    if (primary == "CENTER") justify = "center";
    else if (primary == "MAX") justify = "end";
    else if (primary == "SPACE_BETWEEN") justify = "space_between";
    else if (primary == "SPACE_EVENLY") justify = "space_around";  // the document has no evenly spaced value
    out.set(attr::justifyContent, word(justify));

    std::string_view counter = str(n[nodeKey::stackCounterAlignItems]);
    if (counter == "MIN" || counter == "BASELINE") out.set(attr::alignItems, word("start"));
    else if (counter == "CENTER") out.set(attr::alignItems, word("center"));
    else if (counter == "MAX") out.set(attr::alignItems, word("end"));

    if (str(n[nodeKey::stackWrap]) == "WRAP") note(warnWrap);
  }

  layoutParent parent{layout.text};
  std::vector<json::Value> converted;
  convertChildren(kids, level + 1, laidOut ? &parent : nullptr, converted);
  out.set(attr::children, json::Value::Array(std::move(converted)));
  if (expanding != noGuid) guids_[expanding].expanding = 0;
}

void converter::place(const nodeView& node, nodeOut& out, double w, double h, double boxTop) {
  Matrix m = readMatrix(node[nodeKey::transform]);
  // The document keeps the unrotated box around the same centre.
  auto [cx, cy] = m.apply(w / 2, boxTop + h / 2);
  out.set(attr::x, tidy(cx - w / 2));
  out.set(attr::y, tidy(cy - h / 2));
  double angle = std::atan2(m.b, m.a);
  if (m.a * m.d - m.b * m.c < 0) {
    angle = std::atan2(-m.b, -m.a);
    out.set(attr::flipX, true);
  }
  if (double rotation = tidy(degrees(angle)); rotation != 0) out.set(attr::rotation, rotation);
}

void converter::size(const nodeView& node, nodeOut& out, const layoutParent* parent, std::string_view type,
                     double w, double h) {
  if (type == "GROUP") return;
  if (type == "TEXT") {
    const json::Value* growth = out.find(attr::textGrowth);
    if (growth != nullptr && growth->AsString() == "auto") return;
  }
  json::Value width(tidy(w));
  json::Value height(tidy(h));
  if (type == "FRAME" || type == "SYMBOL" || type == "INSTANCE" || type == "COMPONENT") {
    auto hugs = [&node](nodeKey member) {
      std::string_view v = str(node[member]);
      return v == "RESIZE_TO_FIT" || v == "RESIZE_TO_FIT_WITH_IMPLICIT_SIZE";
    };
    std::string_view mode = str(node[nodeKey::stackMode]);
    if (mode == "HORIZONTAL") {
      if (hugs(nodeKey::stackPrimarySizing)) width = word("fit_content");
      if (hugs(nodeKey::stackCounterSizing)) height = word("fit_content");
    } else if (mode == "VERTICAL") {
      if (hugs(nodeKey::stackPrimarySizing)) height = word("fit_content");
      if (hugs(nodeKey::stackCounterSizing)) width = word("fit_content");
    }
  }
  if (parent != nullptr) {
    if (str(node[nodeKey::stackPositioning]) == "ABSOLUTE") {
      out.set(attr::layoutPosition, word("absolute"));
    } else {
      bool vertical = parent->layout == "vertical";
      json::Value& main = vertical ? height : width;
      json::Value& cross = vertical ? width : height;
      if (fnum(node[nodeKey::stackChildPrimaryGrow]) > 0) main = word("fill_container");
      if (str(node[nodeKey::stackChildAlignSelf]) == "STRETCH") cross = word("fill_container");
    }
  }
  out.set(attr::width, std::move(width));
  out.set(attr::height, std::move(height));
}

void converter::arc(const nodeView& node, nodeOut& out) {
  const Value* data = node[nodeKey::arcData];
  if (data == nullptr || !data->IsMap()) return;
  double start = fnum(data->Find("startingAngle"));
  double end = fnum(data->Find("endingAngle"));
  double sweep = degrees(end - start);
  if (sweep != 0 && std::fabs(sweep) < 359.99) {
    out.set(attr::startAngle, tidy(degrees(start)));
    out.set(attr::sweepAngle, tidy(sweep));
  }
  if (double inner = fnum(data->Find("innerRadius")); inner > 0) out.set(attr::innerRadius, tidy(inner));
}

std::optional<json::Value> converter::constraints(const nodeView& node) {
  std::string_view h = str(node[nodeKey::horizontalConstraint]);
  std::string_view v = str(node[nodeKey::verticalConstraint]);
  literal horizontal = h == "MAX"       ? literal("right")
                       : h == "CENTER"  ? literal("center")
                       : h == "STRETCH" ? literal("left_right")
                       : h == "SCALE"   ? literal("scale")
                                        : literal("");
  literal vertical = v == "MAX"       ? literal("bottom")
                     : v == "CENTER"  ? literal("center")
                     : v == "STRETCH" ? literal("top_bottom")
                     : v == "SCALE"   ? literal("scale")
                                      : literal("");
  if (horizontal.text.empty() && vertical.text.empty()) return std::nullopt;
  return orderedObject(2)
      .add("horizontal", word(horizontal.text.empty() ? literal("left") : horizontal))
      .add("vertical", word(vertical.text.empty() ? literal("top") : vertical))
      .done();
}

std::optional<json::Value> cornerRadius(const nodeView& node) {
  if (isTrue(node[nodeKey::rectangleCornerRadiiIndependent])) {
    double tl = fnum(node[nodeKey::rectangleTopLeftCornerRadius]);
    double tr = fnum(node[nodeKey::rectangleTopRightCornerRadius]);
    double br = fnum(node[nodeKey::rectangleBottomRightCornerRadius]);
    double bl = fnum(node[nodeKey::rectangleBottomLeftCornerRadius]);
    if (tl == 0 && tr == 0 && br == 0 && bl == 0) return std::nullopt;
    return numberList({tidy(tl), tidy(tr), tidy(br), tidy(bl)});
  }
  if (double r = fnum(node[nodeKey::cornerRadius]); r > 0) return json::Value(tidy(r));
  return std::nullopt;
}

}  // namespace vantle::figma
