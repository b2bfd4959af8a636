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
#include <unordered_set>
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

struct GuidKeyHash {
  size_t operator()(const GuidKey& k) const noexcept {
    uint64_t h = static_cast<uint64_t>(k.first) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(k.second);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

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

enum class field : uint8_t {
#define VANTLE_FIGMA_KEY_ENUM(k) k,
  VANTLE_FIGMA_NODE_KEYS(VANTLE_FIGMA_KEY_ENUM)
#undef VANTLE_FIGMA_KEY_ENUM
  count
};

// Which field a member name is. Decoded maps share one pointer per key name, so names are
// remembered by address and length, which is only sound while the bytes they point at stay
// unchanged: one index serves one conversion.
class fieldIndex {
 public:
  // The field of this name, or field::count for a name the conversion does not read.
  field find(std::string_view name);

 private:
  struct slot {
    const char* data = nullptr;
    size_t size = 0;
    field f = field::count;
  };
  std::array<slot, 256> cache_{};
};

// A node change with its members found by field; like Find, the first member of a name wins.
class nodeView {
 public:
  nodeView(const Value& change, fieldIndex& names);
  const Value& change() const { return *change_; }
  // The member, or nullptr when the node change has none.
  const Value* operator[](field k) const { return at_[static_cast<size_t>(k)]; }

 private:
  const Value* change_;
  std::array<const Value*, static_cast<size_t>(field::count)> at_{};
};

// A node change that has a guid, with that guid and its place among its siblings.
struct nodeRef {
  const Value* change;
  GuidKey key;
  std::string_view position;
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
  std::vector<json::Value> convertAll(std::span<const nodeRef> nodes, int level);
  std::optional<json::Value> convert(const nodeRef& node, int level, const layoutParent* parent);
  // Writes the node's members into out; false when the node is left out.
  bool build(const nodeRef& node, int level, const layoutParent* parent, json::Value& out);
  void frame(const nodeRef& ref, const nodeView& node, json::Value& out, int level);
  void place(const nodeView& node, json::Value& out, double w, double h, double boxTop);
  void size(const nodeView& node, json::Value& out, const layoutParent* parent, std::string_view type, double w,
            double h);
  void arc(const nodeView& node, json::Value& out);
  // Counts n occurrences of a warning format.
  void note(std::string_view format, size_t n = 1);

  // ---- style steps ----
  void text(const nodeView& node, json::Value& out, double w, double h);
  // member is field::fillPaints or field::strokePaints.
  std::optional<json::Value> paints(const nodeView& node, field member, double w, double h);
  json::Value image(const Value& paint);
  void stroke(const nodeView& node, json::Value& out, double w, double h);
  json::Value effects(const nodeView& node);
  bool vector(const nodeView& node, json::Value& out, double w, double h);
  // The path text of the blobs that the entries name, cut at maxLayerPathBytes, and the
  // winding rule of the first used entry that has one ("nonzero", "evenodd" or "").
  std::pair<std::string, std::string_view> geometry(const Value* entries);

 private:
  // The children of the node with this key, sorted; empty when it has none.
  std::span<const nodeRef> childrenOf(const GuidKey& key) const;
  // Converts kids at this level, appending the converted ones to out.
  void convertChildren(std::span<const nodeRef> kids, int level, const layoutParent* parent,
                       std::vector<json::Value>& out);

  const File& file_;
  std::unordered_map<GuidKey, const Value*, GuidKeyHash> nodes_;
  std::unordered_map<GuidKey, std::vector<nodeRef>, GuidKeyHash> children_;
  std::vector<nodeRef> roots_;
  std::map<std::string, std::string> used_;
  std::unordered_map<std::string_view, size_t> warn_;
  std::vector<std::string_view> order_;
  std::unordered_set<GuidKey, GuidKeyHash> expand_;
  fieldIndex fields_;
  // One object per level whose members vector is reused for every node built at that level.
  std::vector<json::Value> scratch_;
  int64_t built_ = 0;
  size_t pathBytes_ = 0;
};

// The gradient record of a gradient paint at this opacity in a box of w × h.
json::Value gradient(const Value& paint, double opacity, double w, double h);

// {"horizontal", "vertical"} when either constraint is not Figma's default; nothing otherwise.
std::optional<json::Value> constraints(const nodeView& node);

// A number, a list of four numbers (top-left, top-right, bottom-right, bottom-left), or nothing.
std::optional<json::Value> cornerRadius(const nodeView& node);

// Whole-text Unicode case mapping (full mapping: "ß" becomes "SS").
std::string upperText(std::string_view s);
std::string lowerText(std::string_view s);

}  // namespace vantle::figma
