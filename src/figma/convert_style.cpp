// The style steps of the Figma conversion: text and typography, fill and stroke paints
// (colours, gradients, images), stroke widths, shadows and blurs, and vector outlines.
#include <unicode/ustring.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "base/strings.h"
#include "figma/converter.h"

namespace vantle::figma {

namespace {

double styleDegrees(double radians) { return radians * 180 / std::numbers::pi; }

// Maps s through an ICU whole-string case mapping of the root locale; invalid bytes become
// U+FFFD. Falls back to the per-character mapping where ICU cannot take the text.
template <class Map>
std::string mapCase(std::string_view s, Map map, std::string (*fallback)(std::string_view)) {
  // The UTF-16 buffer's length of s.size() + 1 is cast to int32_t below; stopping at a quarter of
  // that range keeps it well inside.
  if (s.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 4)) return fallback(s);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = 0;
  // UTF-16 never needs more units than the UTF-8 has bytes (four bytes make two units, an invalid
  // byte at most one U+FFFD), so this buffer is large enough without a sizing call.
  std::u16string wide(s.size() + 1, u'\0');
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &n, s.data(), static_cast<int32_t>(s.size()),
                       0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return fallback(s);
  wide.resize(static_cast<size_t>(n));

  // Full case mapping can lengthen the text (ß → SS); ask again with the size ICU names.
  std::u16string mapped(wide.size() + 16, u'\0');
  // ICU functions return at once when err already holds a failure, so it is reset before each
  // call. The "" names the root locale; a null would take the process's default, and under a
  // Turkish one i would become İ.
  err = U_ZERO_ERROR;
  int32_t m = map(mapped.data(), static_cast<int32_t>(mapped.size()), wide.data(), static_cast<int32_t>(wide.size()),
                  "", &err);
  // m is the full length needed even when the buffer is too small. Seventeen ß make 17 units and a
  // buffer of 33 but need 34, so the second call runs with 35. Sixteen need exactly 32 and fit:
  // the missing terminator is only a warning, which U_FAILURE passes over.
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    mapped.assign(static_cast<size_t>(m) + 1, u'\0');
    err = U_ZERO_ERROR;
    m = map(mapped.data(), static_cast<int32_t>(mapped.size()), wide.data(), static_cast<int32_t>(wide.size()), "",
            &err);
  }
  if (U_FAILURE(err)) return fallback(s);
  mapped.resize(static_cast<size_t>(m));

  // A UTF-16 unit takes at most three UTF-8 bytes (a surrogate pair takes four for two units), so
  // one call is enough.
  std::string out(mapped.size() * 3 + 1, '\0');
  int32_t k = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &k, mapped.data(), static_cast<int32_t>(mapped.size()),
              &err);
  if (U_FAILURE(err)) return fallback(s);
  out.resize(static_cast<size_t>(k));
  return out;
}

json::Value styleNumbers(std::initializer_list<double> values) {
  std::vector<json::Value> items;
  items.reserve(values.size());
  for (double v : values) items.emplace_back(v);
  return json::Value::Array(std::move(items));
}

bool isGradient(std::string_view type) {
  return type == "GRADIENT_LINEAR" || type == "GRADIENT_RADIAL" || type == "GRADIENT_ANGULAR" ||
         type == "GRADIENT_DIAMOND";
}

}  // namespace

std::string upperText(std::string_view s) { return mapCase(s, u_strToUpper, base::ToUpper); }
std::string lowerText(std::string_view s) { return mapCase(s, u_strToLower, base::ToLower); }

// Writes the content, typography and fill of a text node. The font size is settled before line
// height and letter spacing, which are worked out from it; w and h serve only the gradients among
// the paints. Line-height and spacing units that no branch names write no member.
void converter::text(const nodeView& node, nodeOut& out, double w, double h) {
  std::string_view chars = str(get(node[nodeKey::textData], "characters"));
  std::string_view textCase = str(node[nodeKey::textCase]);
  if (textCase == "LOWER") out.set(attr::content, lowerText(chars));
  else if (textCase == "UPPER") out.set(attr::content, upperText(chars));
  else out.set(attr::content, chars);

  double fs = fnum(node[nodeKey::fontSize]);
  // Written as a negated test so that a NaN is replaced too; it also keeps the pixel line height
  // below from dividing by zero.
  if (!(fs > 0)) fs = 12;
  out.set(attr::fontSize, tidy(fs));

  if (const Value* font = node[nodeKey::fontName]; font != nullptr && font->IsMap()) {
    if (std::string_view family = str(font->Find("family")); !family.empty()) {
      out.set(attr::fontFamily, repeated(family));
    }
    FontStyle style = fontStyle(str(font->Find("style")));
    out.set(attr::fontWeight, fontWeight(style.weight));
    if (style.italic) out.set(attr::fontStyle, word("italic"));
  }

  // Line height as a multiple of the font size.
  if (const Value* lh = node[nodeKey::lineHeight]; lh != nullptr && lh->IsMap()) {
    std::string_view units = str(lh->Find("units"));
    double value = fnum(lh->Find("value"));
    // 24 pixels at font size 16 give 1.5, and so do 150 percent at any size.
    if (units == "PIXELS") out.set(attr::lineHeight, tidy(value / fs));
    else if (units == "PERCENT") out.set(attr::lineHeight, tidy(value / 100));
    else if (units == "RAW") out.set(attr::lineHeight, tidy(value));
  }
  // Letter spacing in pixels.
  if (const Value* ls = node[nodeKey::letterSpacing]; ls != nullptr && ls->IsMap()) {
    std::string_view units = str(ls->Find("units"));
    double value = fnum(ls->Find("value"));
    // Percent is relative to the font size: 2 percent at size 20 is 0.4 pixels.
    if (units == "PIXELS") out.set(attr::letterSpacing, tidy(value));
    else if (units == "PERCENT") out.set(attr::letterSpacing, tidy(value / 100 * fs));
  }

  std::string_view align = str(node[nodeKey::textAlignHorizontal]);
  if (align == "LEFT") out.set(attr::textAlign, word("left"));
  else if (align == "CENTER") out.set(attr::textAlign, word("center"));
  else if (align == "RIGHT") out.set(attr::textAlign, word("right"));
  else if (align == "JUSTIFIED") out.set(attr::textAlign, word("justify"));

  std::string_view vertical = str(node[nodeKey::textAlignVertical]);
  if (vertical == "TOP") out.set(attr::textAlignVertical, word("top"));
  else if (vertical == "CENTER") out.set(attr::textAlignVertical, word("middle"));
  else if (vertical == "BOTTOM") out.set(attr::textAlignVertical, word("bottom"));

  std::string_view decoration = str(node[nodeKey::textDecoration]);
  if (decoration == "UNDERLINE") out.set(attr::underline, true);
  else if (decoration == "STRIKETHROUGH") out.set(attr::strikethrough, true);

  std::string_view growth = str(node[nodeKey::textAutoResize]);
  out.set(attr::textGrowth, word(growth == "HEIGHT"             ? literal("fixed-width")
                                 : growth == "WIDTH_AND_HEIGHT" ? literal("auto")
                                                                : literal("fixed-width-height")));

  auto fill = paints(node, nodeKey::fillPaints, w, h);
  out.set(attr::fill, fill ? std::move(*fill) : word("#000000"));

  if (const Value* table = get(node[nodeKey::textData], "styleOverrideTable");
      table != nullptr && table->IsList() && table->Size() > 0) {
    note(warnMixedText);
  }
}

json::Value converter::fontWeight(int weight) {
  switch (weight) {
    case 100: return word("100");
    case 200: return word("200");
    case 300: return word("300");
    case 400: return word("400");
    case 500: return word("500");
    case 600: return word("600");
    case 700: return word("700");
    case 800: return word("800");
    case 900: return word("900");
    default: return json::Value(std::to_string(weight));
  }
}

// A cache with one entry per slot: the hash picks the slot, and a different text found there is
// overwritten. The IsString test matters for empty text, which a slot that holds no string could
// otherwise seem to match.
json::Value converter::repeated(std::string_view text) {
  json::Value& slot = repeated_[std::hash<std::string_view>{}(text) % repeated_.size()];
  if (slot.AsString() != text || !slot.IsString()) slot = json::Value(text);
  return slot;
}

// The packed colour plus 1 is the key, so no colour has key 0, not even the one packed as 0. The
// multiplication spreads similar colours over the slots; on a clash the newer colour replaces the
// older, and key - 1 gives the packed bytes back for the hex text.
json::Value converter::color(const Value* c, double opacity) {
  uint64_t key = uint64_t{colorBytes(c, opacity)} + 1;
  colorSlot& s = colors_[(key * 0x9E3779B97F4A7C15ull >> 32) % colors_.size()];
  if (s.key != key) {
    s.key = key;
    s.value = json::Value(colorHex(static_cast<uint32_t>(key - 1)));
  }
  return s.value;
}

// Returns nothing when no entry converts, the bare value for one, and an array in list order for
// more.
std::optional<json::Value> converter::paints(const nodeView& node, nodeKey member, double w, double h) {
  // Most lists hold one visible paint: it needs no array, and no list to gather it in.
  json::Value first;
  std::vector<json::Value> values;
  size_t count = 0;
  auto add = [&](json::Value v) {
    if (count++ == 0) {
      first = std::move(v);
      return;
    }
    // With paints A, B and C, A waits in first; B makes count 2 and moves A into values ahead of
    // itself; C is only appended.
    if (count == 2) values.push_back(std::move(first));
    values.push_back(std::move(v));
  };
  if (const Value* list = node[member]; list != nullptr) {
    for (const Value& item : list->Items()) {
      if (!item.IsMap()) continue;
      auto [typeOf, colorOf, opacityOf, visible] = item.FindEach<4>({"type", "color", "opacity", "visible"});
      // A paint without "visible" is shown; only an explicit false hides it.
      if (isFalse(visible)) continue;
      double opacity = fnumOr(opacityOf, 1);
      std::string_view type = str(typeOf);
      if (type == "IMAGE") {
        // The paint's opacity is not passed on: image fills and the gray that replaces them are
        // written without it.
        add(image(item));
      } else if (type == "SOLID") {
        add(color(colorOf, opacity));
      } else if (isGradient(type)) {
        add(gradient(item, opacity, w, h));
        if (type == "GRADIENT_DIAMOND") note(warnDiamond);
      } else {
        note(warnUnsupportedFill);
      }
    }
  }
  if (count == 0) return std::nullopt;
  if (count == 1) return first;
  return json::Value::Array(std::move(values));
}

// Looks the image up by its hash in lowercase hex, the form of the keys in file_.Images: the bytes
// 01 ab ff become "01abff".
json::Value converter::image(const Value& paint) {
  std::string_view raw = get(paint, "image", "hash") != nullptr ? get(paint, "image", "hash")->AsBytes() : "";
  static constexpr char hex[] = "0123456789abcdef";
  std::string hash;
  hash.reserve(raw.size() * 2);
  for (unsigned char c : raw) {
    hash.push_back(hex[c >> 4]);
    hash.push_back(hex[c & 15]);
  }
  if (!hash.empty()) {
    auto it = file_.Images.find(hash);
    if (it != file_.Images.end() && !it->second.empty()) {
      if (!used_.contains(hash)) used_.emplace(hash, it->second);
      std::string_view scale = str(paint.Find("imageScaleMode"));
      literal mode = scale == "FIT" ? literal("contain") : scale == "STRETCH" ? literal("stretch") : literal("cover");
      if (scale == "TILE") note(warnTiled);
      return orderedObject(3)
          .add("mode", word(mode))
          .add("type", word("image"))
          .add("url", "figma-image:" + hash)
          .done();
    }
  }
  // Reached when the paint has no hash, when the file has no image under it, or when that image is
  // empty.
  note(warnNoImage);
  return word("#D9D9D9");
}

json::Value converter::gradient(const Value& paint, double opacity, double w, double h) {
  std::vector<json::Value> colors;
  if (const Value* stops = paint.Find("stops"); stops != nullptr) {
    colors.reserve(stops->Size());
    for (const Value& stop : stops->Items()) {
      orderedObject c(2);
      if (stop.IsMap()) {
        c.add("color", color(stop.Find("color"), opacity));
        c.add("position", tidy(fnum(stop.Find("position"))));
      } else {
        // A stop that is not a map still counts as a stop: it becomes black at position 0, with
        // the paint's opacity.
        c.add("color", color(nullptr, opacity));
        c.add("position", 0);
      }
      colors.push_back(c.done());
    }
  }
  orderedObject out(4);
  out.add("colors", json::Value::Array(std::move(colors)));

  // The paint's transform leads from the node's unit box to the gradient's space, so finding where
  // the gradient lies on the node takes the inverse.
  auto inverse = invert(readMatrix(paint.Find("transform")));
  std::string_view type = str(paint.Find("type"));
  // A transform that flattens the plane has no inverse and hence no direction: whatever its type,
  // the gradient becomes linear without a rotation.
  if (!inverse) {
    out.add("gradientType", word("linear"));
    out.add("type", word("gradient"));
    return out.done();
  }
  // The point of the node's box (in pixels) that a point of the gradient's space stands for.
  auto at = [&](double x, double y) {
    // Scaling to pixels must come before an angle is taken: the unit box's diagonal lies at 45
    // degrees, but on a 200 by 100 box it lies at about 27.
    auto [px, py] = inverse->apply(x, y);
    return std::pair<double, double>{px * w, py * h};
  };
  if (type == "GRADIENT_LINEAR") {
    // The gradient runs from (0, 0.5) to (1, 0.5) in its own space. Rotation 0 points down and
    // grows clockwise: with an identity transform on a 200 by 100 box the line goes from (0, 50)
    // to (200, 50), and atan2(-200, 0) gives -90.
    auto [x1, y1] = at(0, 0.5);
    auto [x2, y2] = at(1, 0.5);
    out.add("gradientType", word("linear"));
    out.add("rotation", tidy(styleDegrees(std::atan2(-(x2 - x1), y2 - y1))));
  } else if (type == "GRADIENT_ANGULAR") {
    // Here 0 points up: on the same box the centre is (100, 50) and the edge (200, 50), so the
    // rotation is 90.
    auto [cx, cy] = at(0.5, 0.5);
    auto [ex, ey] = at(1, 0.5);
    out.add("gradientType", word("angular"));
    out.add("rotation", tidy(styleDegrees(std::atan2(ex - cx, -(ey - cy)))));
  } else {
    out.add("gradientType", word("radial"));
  }
  out.add("type", word("gradient"));
  return out.done();
}

void converter::stroke(const nodeView& node, nodeOut& out, double w, double h, bool strokeAsFill) {
  auto paint = paints(node, nodeKey::strokePaints, w, h);
  if (!paint) return;
  // The outline is then already the stroke's own shape, so the stroke paint becomes its fill and
  // no width, cap or join follows; the weight is not looked at.
  if (strokeAsFill) {
    out.set(attr::fill, std::move(*paint));
    return;
  }
  double weight = fnum(node[nodeKey::strokeWeight]);
  if (weight <= 0) return;
  out.set(attr::stroke, std::move(*paint));
  if (isTrue(node[nodeKey::borderStrokeWeightsIndependent])) {
    out.set(attr::strokeWidth, orderedObject(4)
                                   .add("bottom", tidy(fnum(node[nodeKey::borderBottomWeight])))
                                   .add("left", tidy(fnum(node[nodeKey::borderLeftWeight])))
                                   .add("right", tidy(fnum(node[nodeKey::borderRightWeight])))
                                   .add("top", tidy(fnum(node[nodeKey::borderTopWeight])))
                                   .done());
  } else {
    out.set(attr::strokeWidth, tidy(weight));
  }

  std::string_view cap = str(node[nodeKey::strokeCap]);
  if (cap == "ROUND") out.set(attr::strokeLinecap, word("round"));
  else if (cap == "SQUARE") out.set(attr::strokeLinecap, word("square"));

  std::string_view join = str(node[nodeKey::strokeJoin]);
  if (join == "ROUND") out.set(attr::strokeLinejoin, word("round"));
  else if (join == "BEVEL") out.set(attr::strokeLinejoin, word("bevel"));

  std::string_view align = str(node[nodeKey::strokeAlign]);
  if (align == "INSIDE") out.set(attr::strokeLinealignment, word("inside"));
  else if (align == "CENTER") out.set(attr::strokeLinealignment, word("center"));
  else if (align == "OUTSIDE") out.set(attr::strokeLinealignment, word("outside"));
}

// Returns nothing rather than an empty array when no effect converts. Hidden entries and types
// that no branch names are skipped without a warning.
std::optional<json::Value> converter::effects(const nodeView& node) {
  const Value* list = node[nodeKey::effects];
  if (list == nullptr) return std::nullopt;
  std::vector<json::Value> out;
  for (const Value& item : list->Items()) {
    if (!item.IsMap() || isFalse(item.Find("visible"))) continue;
    std::string_view type = str(item.Find("type"));
    if (type == "DROP_SHADOW" || type == "INNER_SHADOW") {
      const Value* offset = item.Find("offset");
      // The opacity passed is 1 because a shadow's transparency sits in its colour: black with
      // alpha 0.25 gives #00000040. Missing numbers are written as 0.
      out.push_back(orderedObject(6)
                        .add("blur", tidy(fnum(item.Find("radius"))))
                        .add("color", color(item.Find("color"), 1))
                        .add("offset", orderedObject(2)
                                           .add("x", tidy(fnum(get(offset, "x"))))
                                           .add("y", tidy(fnum(get(offset, "y"))))
                                           .done())
                        .add("shadowType", word(type == "DROP_SHADOW" ? literal("outer") : literal("inner")))
                        .add("spread", tidy(fnum(item.Find("spread"))))
                        .add("type", word("shadow"))
                        .done());
    } else if (type == "FOREGROUND_BLUR" || type == "BACKGROUND_BLUR") {
      out.push_back(orderedObject(2)
                        .add("radius", tidy(fnum(item.Find("radius"))))
                        .add("type", word(type == "FOREGROUND_BLUR" ? literal("blur") : literal("background_blur")))
                        .done());
    }
  }
  if (out.empty()) return std::nullopt;
  return json::Value::Array(std::move(out));
}

// Returns false when the layer gets no outline. The stroke geometry is tried only when the fill
// geometry yields no text; strokeAsFill is set in that case alone, so that the outline can be
// painted with the stroke's paint.
bool converter::vector(const nodeView& node, nodeOut& out, double w, double h, bool& strokeAsFill) {
  // Past the conversion's budget of path text, outlines are no longer written.
  if (pathBytes_ >= maxConvertPathBytes) return false;
  std::string_view rule = geometry(node[nodeKey::fillGeometry]);
  if (path_.empty()) {
    geometry(node[nodeKey::strokeGeometry]);
    if (path_.empty()) return false;
    strokeAsFill = true;
  } else if (rule == "evenodd") {
    out.set(attr::fillRule, word("evenodd"));
  }
  pathBytes_ += path_.size();
  // A copy of the exact size: the text grew in path_, whose room stays for the next outline.
  out.set(attr::geometry, std::string(path_));
  out.set(attr::type, word("path"));
  out.set(attr::viewBox, styleNumbers({0, 0, tidy(w), tidy(h)}));
  return true;
}

// Leaves the outline text in path_, which both calls in vector share, and returns the winding rule
// as a view of a literal, so it does not depend on path_. path_ is cleared before the null test
// because vector judges success by whether it is empty.
std::string_view converter::geometry(const Value* entries) {
  path_.clear();
  std::string_view rule;
  if (entries == nullptr) return rule;
  for (const Value& item : entries->Items()) {
    // A missing index reads as 0 and so names the first blob; saturate brings a huge value such as
    // 1e300 into the integer range, where the test below rejects it.
    int64_t index = saturate(fnum(get(item, "commandsBlob")));
    if (index < 0 || static_cast<uint64_t>(index) >= file_.Blobs.size()) continue;
    // The first entry that has a blob and a known winding decides for the whole outline; entries
    // skipped above have no say.
    if (rule.empty()) {
      std::string_view winding = str(get(item, "windingRule"));
      if (winding == "NONZERO") rule = "nonzero";
      else if (winding == "ODD" || winding == "EVENODD") rule = "evenodd";
    }
    // A layer's outline is cut at its size limit, as at an unknown command.
    if (!appendPathData(path_, file_.Blobs[static_cast<size_t>(index)], maxLayerPathBytes)) break;
  }
  return rule;
}

}  // namespace vantle::figma
