// The state and steps of one conversion (see convert.h). The tree steps (convert.cpp) walk
// the node changes and place and size each node; the style steps (convert_style.cpp) write
// text, paints, strokes, effects and vector outlines. Internal to the figma component.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "figma/convert.h"
#include "figma/convert_values.h"
#include "figma/value.h"
#include "json/value.h"

namespace vantle::figma {

// Warning formats; "%d" is replaced by the count when the conversion ends.
inline constexpr std::string_view warnTooDeep = "%d layers nested too deep were left out";
inline constexpr std::string_view warnTooMany = "%d layers beyond the first 100000 were left out";
inline constexpr std::string_view warnNoOutline = "%d vector layers had no outline and were left out";
inline constexpr std::string_view warnUnsupported =
    "%d layers of an unsupported kind (stickies, widgets, tables, ...) were left out";
inline constexpr std::string_view warnPlainCopies =
    "%d component instances were imported as plain copies, without overrides";
inline constexpr std::string_view warnNoComponent =
    "%d component instances had no component in this file and are empty";
inline constexpr std::string_view warnWrap =
    "%d auto layout frames wrap in Figma; Vantle does not wrap, so they run in one line";
inline constexpr std::string_view warnMixedText = "%d text layers mix several styles; each uses its first style";
inline constexpr std::string_view warnDiamond = "%d diamond gradients were imported as radial";
inline constexpr std::string_view warnUnsupportedFill = "%d fills of an unsupported kind (video, emoji) were left out";
inline constexpr std::string_view warnTiled = "%d tiled images were imported stretched to cover";
inline constexpr std::string_view warnNoImage =
    "%d image fills had no image file (a pasted selection carries none) and became gray";

// The members of a node change that the conversion reads. A node change holds a few dozen
// members and the steps ask for as many by name, most of them missing: looking each up in
// one pass over the members beats searching the members for every name.
#define VANTLE_FIGMA_NODE_KEYS(X) \
  X(arcData) X(borderBottomWeight) X(borderLeftWeight) X(borderRightWeight) X(borderStrokeWeightsIndependent) \
  X(borderTopWeight) X(cornerRadius) X(effects) X(fillGeometry) X(fillPaints) X(fontName) X(fontSize) \
  X(frameMaskDisabled) X(horizontalConstraint) X(letterSpacing) X(lineHeight) X(name) X(opacity) \
  X(rectangleBottomLeftCornerRadius) X(rectangleBottomRightCornerRadius) X(rectangleCornerRadiiIndependent) \
  X(rectangleTopLeftCornerRadius) X(rectangleTopRightCornerRadius) X(size) X(stackChildAlignSelf) \
  X(stackChildPrimaryGrow) X(stackCounterAlignItems) X(stackCounterSizing) X(stackHorizontalPadding) \
  X(stackMode) X(stackPaddingBottom) X(stackPaddingRight) X(stackPositioning) X(stackPrimaryAlignItems) \
  X(stackPrimarySizing) X(stackSpacing) X(stackVerticalPadding) X(stackWrap) X(strokeAlign) X(strokeCap) \
  X(strokeGeometry) X(strokeJoin) X(strokePaints) X(strokeWeight) X(symbolData) X(textAlignHorizontal) \
  X(textAlignVertical) X(textAutoResize) X(textCase) X(textData) X(textDecoration) X(transform) X(type) \
  X(verticalConstraint) X(visible)

enum class nodeKey : uint8_t {
#define VANTLE_FIGMA_KEY_ENUM(k) k,
  VANTLE_FIGMA_NODE_KEYS(VANTLE_FIGMA_KEY_ENUM)
#undef VANTLE_FIGMA_KEY_ENUM
  count
};

// Which key a member name is. Decoded maps share one pointer per key name, so names are
// remembered by address and length, which is only sound while the bytes they point at stay
// unchanged: one index serves one conversion.
class nodeKeyIndex {
 public:
  // The key of this name, or nodeKey::count for a name the conversion does not read.
  nodeKey find(std::string_view name);

 private:
  struct slot {
    const char* data = nullptr;
    size_t size = 0;
    nodeKey f = nodeKey::count;
  };
  std::array<slot, 256> cache_{};
};

// A node change with its members found by key; like Find, the first member of a name wins.
class nodeView {
 public:
  nodeView(const Value& change, nodeKeyIndex& names);
  const Value& change() const { return *change_; }
  // The member, or nullptr when the node change has none.
  const Value* operator[](nodeKey k) const { return at_[static_cast<size_t>(k)]; }

 private:
  const Value* change_;
  std::array<const Value*, static_cast<size_t>(nodeKey::count)> at_{};
};

// A node change that has a guid, with the place of that guid in the converter's index and its
// place among its siblings. Kept for every node change for the whole conversion, so kept small.
struct nodeRef {
  const Value* change;
  const char* positionData;
  uint32_t positionSize;
  uint32_t guid;

  std::string_view position() const { return {positionData, positionSize}; }
};

// The members a converted node can have, in the byte order of their names, which is the order
// of a generic object's members.
#define VANTLE_FIGMA_OUT_KEYS(X) \
  X(alignItems) X(children) X(clip) X(constraints) X(content) X(cornerRadius) X(effect) X(fill) X(fillRule) \
  X(flipX) X(fontFamily) X(fontSize) X(fontStyle) X(fontWeight) X(gap) X(geometry) X(height) X(innerRadius) \
  X(justifyContent) X(layout) X(layoutPosition) X(letterSpacing) X(lineHeight) X(name) X(opacity) X(padding) \
  X(reusable) X(rotation) X(startAngle) X(strikethrough) X(stroke) X(strokeLinealignment) X(strokeLinecap) \
  X(strokeLinejoin) X(strokeWidth) X(sweepAngle) X(textAlign) X(textAlignVertical) X(textGrowth) X(type) \
  X(underline) X(viewBox) X(visible) X(width) X(x) X(y)

enum class attr : uint8_t {
#define VANTLE_FIGMA_ATTR_ENUM(k) k,
  VANTLE_FIGMA_OUT_KEYS(VANTLE_FIGMA_ATTR_ENUM)
#undef VANTLE_FIGMA_ATTR_ENUM
  count
};

// The members of the node being built, one place per attr. Setting a member replaces it, as
// on an object; take() then makes the object in one go: the members are already in order
// and get one block of their final size, where keeping an object sorted as members arrive
// would shift them about for each one.
class nodeOut {
 public:
  nodeOut() = default;
  nodeOut(const nodeOut&) = delete;
  nodeOut& operator=(const nodeOut&) = delete;

  void set(attr a, json::Value v) {
    values_[static_cast<size_t>(a)] = std::move(v);
    present_ |= bit(a);
  }
  // The member, or nullptr when it is not set.
  const json::Value* find(attr a) const {
    return (present_ & bit(a)) != 0 ? &values_[static_cast<size_t>(a)] : nullptr;
  }
  // A generic object of the members set; leaves this empty.
  json::Value take();
  // Drops the members set.
  void clear();

 private:
  static uint64_t bit(attr a) { return uint64_t{1} << static_cast<unsigned>(a); }

  std::array<json::Value, static_cast<size_t>(attr::count)> values_;
  uint64_t present_ = 0;
};
static_assert(static_cast<size_t>(attr::count) <= 64);

// A small generic object made from members added in their order, in one block of their
// count: setting members one by one would regrow the block (and shift members that come in
// out of order). Members added out of order still come out right, only slower.
class orderedObject {
 public:
  explicit orderedObject(size_t n) { members_.reserve(n); }
  orderedObject& add(std::string_view key, json::Value v) {
    json::Member& m = members_.emplace_back();
    m.first.assign(key);
    m.second = std::move(v);
    return *this;
  }
  json::Value done() { return json::Value::Object(std::move(members_)); }

 private:
  std::vector<json::Member> members_;
};

// A string literal, the kind of text that converter::word shares: its address names it.
struct literal {
  template <size_t N>
  consteval literal(const char (&s)[N]) : text(s, N - 1) {}
  std::string_view text;
};

// The auto layout of a converted child's parent: "horizontal" or "vertical".
struct layoutParent {
  std::string_view layout;
};

class converter {
 public:
  // Indexes and links the node changes; file must outlive the converter.
  explicit converter(const File& file);

  // Pages as described in convert.h.
  std::vector<Page> pages();
  // The images that converted fills used (moved out) and the warning sentences.
  std::map<std::string, std::string> takeUsed() { return std::move(used_); }
  std::vector<std::string> warnings() const;

  // ---- tree steps ----
  // nodes: indexes into refs_.
  std::vector<json::Value> convertAll(std::span<const uint32_t> nodes, int level);
  std::optional<json::Value> convert(const nodeRef& node, int level, const layoutParent* parent);
  // Writes the node's members into out; false when the node is left out.
  bool build(const nodeRef& node, int level, const layoutParent* parent, nodeOut& out);
  void frame(const nodeRef& ref, const nodeView& node, nodeOut& out, int level);
  void place(const nodeView& node, nodeOut& out, double w, double h, double boxTop);
  void size(const nodeView& node, nodeOut& out, const layoutParent* parent, std::string_view type, double w,
            double h);
  void arc(const nodeView& node, nodeOut& out);
  // Counts n occurrences of a warning format.
  void note(std::string_view format, size_t n = 1);
  // The string value of a literal, made once per conversion and shared by every node that
  // uses it: strings are immutable, so the sharing is not seen, and most of what a node holds
  // are such words.
  json::Value word(literal w);

  // ---- style steps ----
  void text(const nodeView& node, nodeOut& out, double w, double h);
  // member is nodeKey::fillPaints or nodeKey::strokePaints.
  std::optional<json::Value> paints(const nodeView& node, nodeKey member, double w, double h);
  json::Value image(const Value& paint);
  // strokeAsFill: the node's only outline is its stroke's, which its stroke paint fills.
  void stroke(const nodeView& node, nodeOut& out, double w, double h, bool strokeAsFill);
  std::optional<json::Value> effects(const nodeView& node);
  // False when the node has no outline; strokeAsFill tells whether the outline is the stroke's.
  bool vector(const nodeView& node, nodeOut& out, double w, double h, bool& strokeAsFill);
  // {"horizontal", "vertical"} when either constraint is not Figma's default; nothing otherwise.
  std::optional<json::Value> constraints(const nodeView& node);
  // The text of a font weight (shared, as words are).
  json::Value fontWeight(int weight);
  // A string value of text that many nodes repeat (font families), shared as words are.
  json::Value repeated(std::string_view text);
  // The colour text of colorHex, shared by the paints of one colour.
  json::Value color(const Value* c, double opacity);
  // The gradient record of a gradient paint at this opacity in a box of w × h.
  json::Value gradient(const Value& paint, double opacity, double w, double h);
  // Writes the path text of the blobs that the entries name into path_, cut at
  // maxLayerPathBytes; returns the winding rule of the first used entry that has one
  // ("nonzero", "evenodd" or "").
  std::string_view geometry(const Value* entries);

 private:
  // One distinct guid: whether a node change has it, and where the run of the node changes
  // that name it as their parent starts in kids_ and how long it is.
  struct guidEntry {
    GuidKey key;
    uint32_t kidsBegin = 0;
    uint32_t kids : 30 = 0;
    uint32_t present : 1 = 0;
    uint32_t expanding : 1 = 0;  // an instance is being filled from this component
  };
  static constexpr uint32_t noGuid = UINT32_MAX;

  // The index of this guid in guids_, added when missing.
  uint32_t intern(const GuidKey& key);
  // The index of this guid in guids_, or noGuid.
  uint32_t lookup(const GuidKey& key) const;
  // The children of the node with this guid index, sorted, as indexes into refs_; empty when
  // it has none.
  std::span<const uint32_t> childrenOf(uint32_t guid) const;
  // Converts kids (indexes into refs_) at this level, appending the converted ones to out.
  void convertChildren(std::span<const uint32_t> kids, int level, const layoutParent* parent,
                       std::vector<json::Value>& out);

  const File& file_;
  // Every guid met, as a node's own or as a parent's, and an open-addressing table of their
  // indexes + 1 (0: empty) whose size is a power of two.
  std::vector<guidEntry> guids_;
  std::vector<uint32_t> table_;
  // The node changes that have a guid, in file order; the ones that have a parent in the file
  // grouped by parent (see guidEntry), and the others.
  std::vector<nodeRef> refs_;
  std::vector<uint32_t> kids_;
  std::vector<uint32_t> roots_;
  std::map<std::string, std::string> used_;
  std::unordered_map<std::string_view, size_t> warn_;
  std::vector<std::string_view> order_;
  nodeKeyIndex fields_;
  // One builder per level, reused for every node built at that level (a node's children are
  // built while its own members wait); sized once, so references to them stay valid.
  std::vector<nodeOut> scratch_;
  // Shared words by the literal's address (a power of two of places), and shared colours by
  // their bytes (direct-mapped: a clash just makes the value again).
  struct wordSlot {
    const char* text = nullptr;
    json::Value value;
  };
  std::array<wordSlot, 256> words_;
  struct colorSlot {
    uint64_t key = 0;  // the colour's bytes + 1, 0 for none
    json::Value value;
  };
  std::array<colorSlot, 512> colors_;
  std::array<json::Value, 64> repeated_;
  int64_t built_ = 0;
  size_t pathBytes_ = 0;
  // The path text of the outline being written.
  std::string path_;
};

// A number, a list of four numbers (top-left, top-right, bottom-right, bottom-left), or nothing.
std::optional<json::Value> cornerRadius(const nodeView& node);

// Whole-text Unicode case mapping (full mapping: "ß" becomes "SS").
std::string upperText(std::string_view s);
std::string lowerText(std::string_view s);

}  // namespace vantle::figma
