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

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

// Maps s through an ICU whole-string case mapping of the root locale; invalid bytes become
// U+FFFD. Falls back to the per-character mapping where ICU cannot take the text.
template <class Map>
std::string mapCase(std::string_view s, Map map, std::string (*fallback)(std::string_view)) {
  if (s.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 4)) return fallback(s);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = 0;
  std::u16string wide(s.size() + 1, u'\0');
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &n, s.data(), static_cast<int32_t>(s.size()),
                       0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return fallback(s);
  wide.resize(static_cast<size_t>(n));

  // Full case mapping can lengthen the text (ß → SS); ask again with the size ICU names.
  std::u16string mapped(wide.size() + 16, u'\0');
  err = U_ZERO_ERROR;
  int32_t m = map(mapped.data(), static_cast<int32_t>(mapped.size()), wide.data(), static_cast<int32_t>(wide.size()),
                  "", &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    mapped.assign(static_cast<size_t>(m) + 1, u'\0');
    err = U_ZERO_ERROR;
    m = map(mapped.data(), static_cast<int32_t>(mapped.size()), wide.data(), static_cast<int32_t>(wide.size()), "",
            &err);
  }
  if (U_FAILURE(err)) return fallback(s);
  mapped.resize(static_cast<size_t>(m));

  std::string out(mapped.size() * 3 + 1, '\0');
  int32_t k = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &k, mapped.data(), static_cast<int32_t>(mapped.size()),
              &err);
  if (U_FAILURE(err)) return fallback(s);
  out.resize(static_cast<size_t>(k));
  return out;
}

json::Value numberList(std::initializer_list<double> values) {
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

void converter::text(const nodeView& node, json::Value& out, double w, double h) {
  std::string_view chars = str(get(node[field::textData], "characters"));
  std::string_view textCase = str(node[field::textCase]);
  if (textCase == "LOWER") out.Set("content", lowerText(chars));
  else if (textCase == "UPPER") out.Set("content", upperText(chars));
  else out.Set("content", chars);

  double fs = fnum(node[field::fontSize]);
  if (!(fs > 0)) fs = 12;
  out.Set("fontSize", tidy(fs));

  if (const Value* font = node[field::fontName]; font != nullptr && font->IsMap()) {
    if (std::string_view family = str(font->Find("family")); !family.empty()) out.Set("fontFamily", family);
    FontStyle style = fontStyle(str(font->Find("style")));
    out.Set("fontWeight", std::to_string(style.weight));
    if (style.italic) out.Set("fontStyle", "italic");
  }

  // Line height as a multiple of the font size.
  if (const Value* lh = node[field::lineHeight]; lh != nullptr && lh->IsMap()) {
    std::string_view units = str(lh->Find("units"));
    double value = fnum(lh->Find("value"));
    if (units == "PIXELS") out.Set("lineHeight", tidy(value / fs));
    else if (units == "PERCENT") out.Set("lineHeight", tidy(value / 100));
    else if (units == "RAW") out.Set("lineHeight", tidy(value));
  }
  // Letter spacing in pixels.
  if (const Value* ls = node[field::letterSpacing]; ls != nullptr && ls->IsMap()) {
    std::string_view units = str(ls->Find("units"));
    double value = fnum(ls->Find("value"));
    if (units == "PIXELS") out.Set("letterSpacing", tidy(value));
    else if (units == "PERCENT") out.Set("letterSpacing", tidy(value / 100 * fs));
  }

  std::string_view align = str(node[field::textAlignHorizontal]);
  if (align == "LEFT") out.Set("textAlign", "left");
  else if (align == "CENTER") out.Set("textAlign", "center");
  else if (align == "RIGHT") out.Set("textAlign", "right");
  else if (align == "JUSTIFIED") out.Set("textAlign", "justify");

  std::string_view vertical = str(node[field::textAlignVertical]);
  if (vertical == "TOP") out.Set("textAlignVertical", "top");
  else if (vertical == "CENTER") out.Set("textAlignVertical", "middle");
  else if (vertical == "BOTTOM") out.Set("textAlignVertical", "bottom");

  std::string_view decoration = str(node[field::textDecoration]);
  if (decoration == "UNDERLINE") out.Set("underline", true);
  else if (decoration == "STRIKETHROUGH") out.Set("strikethrough", true);

  std::string_view growth = str(node[field::textAutoResize]);
  out.Set("textGrowth", growth == "HEIGHT"             ? "fixed-width"
                        : growth == "WIDTH_AND_HEIGHT" ? "auto"
                                                       : "fixed-width-height");

  auto fill = paints(node, field::fillPaints, w, h);
  out.Set("fill", fill ? std::move(*fill) : json::Value("#000000"));

  if (const Value* table = get(node[field::textData], "styleOverrideTable");
      table != nullptr && table->IsList() && table->Size() > 0) {
    note(warnMixedText);
  }
}

std::optional<json::Value> converter::paints(const nodeView& node, field member, double w, double h) {
  std::vector<json::Value> values;
  if (const Value* list = node[member]; list != nullptr) {
    for (const Value& item : list->Items()) {
      if (!item.IsMap() || isFalse(item.Find("visible"))) continue;
      double opacity = fnumOr(item.Find("opacity"), 1);
      std::string_view type = str(item.Find("type"));
      if (type == "IMAGE") {
        values.push_back(image(item));
      } else if (type == "SOLID") {
        values.emplace_back(colorHex(item.Find("color"), opacity));
      } else if (isGradient(type)) {
        values.push_back(gradient(item, opacity, w, h));
        if (type == "GRADIENT_DIAMOND") note(warnDiamond);
      } else {
        note(warnUnsupportedFill);
      }
    }
  }
  if (values.empty()) return std::nullopt;
  if (values.size() == 1) return std::move(values[0]);
  return json::Value::Array(std::move(values));
}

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
      std::string_view mode = scale == "FIT" ? "contain" : scale == "STRETCH" ? "stretch" : "cover";
      if (scale == "TILE") note(warnTiled);
      json::Value out = json::Value::Object();
      out.Set("type", "image");
      out.Set("url", "figma-image:" + hash);
      out.Set("mode", mode);
      return out;
    }
  }
  note(warnNoImage);
  return json::Value("#D9D9D9");
}

json::Value gradient(const Value& paint, double opacity, double w, double h) {
  std::vector<json::Value> colors;
  if (const Value* stops = paint.Find("stops"); stops != nullptr) {
    for (const Value& stop : stops->Items()) {
      json::Value c = json::Value::Object();
      if (stop.IsMap()) {
        c.Set("color", colorHex(stop.Find("color"), opacity));
        c.Set("position", tidy(fnum(stop.Find("position"))));
      } else {
        c.Set("color", colorHex(nullptr, opacity));
        c.Set("position", 0);
      }
      colors.push_back(std::move(c));
    }
  }
  json::Value out = json::Value::Object();
  out.Set("type", "gradient");
  out.Set("gradientType", "linear");
  out.Set("colors", json::Value::Array(std::move(colors)));

  auto inverse = invert(readMatrix(paint.Find("transform")));
  if (!inverse) return out;
  // The point of the node's box (in pixels) that a point of the gradient's space stands for.
  auto at = [&](double x, double y) {
    auto [px, py] = inverse->apply(x, y);
    return std::pair<double, double>{px * w, py * h};
  };
  std::string_view type = str(paint.Find("type"));
  if (type == "GRADIENT_LINEAR") {
    auto [x1, y1] = at(0, 0.5);
    auto [x2, y2] = at(1, 0.5);
    out.Set("rotation", tidy(degrees(std::atan2(-(x2 - x1), y2 - y1))));
  } else if (type == "GRADIENT_ANGULAR") {
    out.Set("gradientType", "angular");
    auto [cx, cy] = at(0.5, 0.5);
    auto [ex, ey] = at(1, 0.5);
    out.Set("rotation", tidy(degrees(std::atan2(ex - cx, -(ey - cy)))));
  } else {
    out.Set("gradientType", "radial");
  }
  return out;
}

void converter::stroke(const nodeView& node, json::Value& out, double w, double h) {
  // vector() marks a node whose only outline is its stroke's: the stroke paint fills it.
  bool asFill = false;
  if (const json::Value* marker = out.Find("_strokeAsFill"); marker != nullptr) {
    asFill = marker->AsBool();
    out.Erase("_strokeAsFill");
  }
  auto paint = paints(node, field::strokePaints, w, h);
  if (!paint) return;
  if (asFill) {
    out.Set("fill", std::move(*paint));
    return;
  }
  double weight = fnum(node[field::strokeWeight]);
  if (weight <= 0) return;
  out.Set("stroke", std::move(*paint));
  if (isTrue(node[field::borderStrokeWeightsIndependent])) {
    json::Value sides = json::Value::Object();
    sides.Set("top", tidy(fnum(node[field::borderTopWeight])));
    sides.Set("right", tidy(fnum(node[field::borderRightWeight])));
    sides.Set("bottom", tidy(fnum(node[field::borderBottomWeight])));
    sides.Set("left", tidy(fnum(node[field::borderLeftWeight])));
    out.Set("strokeWidth", std::move(sides));
  } else {
    out.Set("strokeWidth", tidy(weight));
  }

  std::string_view cap = str(node[field::strokeCap]);
  if (cap == "ROUND") out.Set("strokeLinecap", "round");
  else if (cap == "SQUARE") out.Set("strokeLinecap", "square");

  std::string_view join = str(node[field::strokeJoin]);
  if (join == "ROUND") out.Set("strokeLinejoin", "round");
  else if (join == "BEVEL") out.Set("strokeLinejoin", "bevel");

  std::string_view align = str(node[field::strokeAlign]);
  if (align == "INSIDE") out.Set("strokeLinealignment", "inside");
  else if (align == "CENTER") out.Set("strokeLinealignment", "center");
  else if (align == "OUTSIDE") out.Set("strokeLinealignment", "outside");
}

json::Value converter::effects(const nodeView& node) {
  json::Value out = json::Value::Array();
  const Value* list = node[field::effects];
  if (list == nullptr) return out;
  for (const Value& item : list->Items()) {
    if (!item.IsMap() || isFalse(item.Find("visible"))) continue;
    std::string_view type = str(item.Find("type"));
    json::Value fx = json::Value::Object();
    if (type == "DROP_SHADOW" || type == "INNER_SHADOW") {
      fx.Set("type", "shadow");
      fx.Set("shadowType", type == "DROP_SHADOW" ? "outer" : "inner");
      json::Value offset = json::Value::Object();
      offset.Set("x", tidy(fnum(get(item, "offset", "x"))));
      offset.Set("y", tidy(fnum(get(item, "offset", "y"))));
      fx.Set("offset", std::move(offset));
      fx.Set("blur", tidy(fnum(item.Find("radius"))));
      fx.Set("spread", tidy(fnum(item.Find("spread"))));
      fx.Set("color", colorHex(item.Find("color"), 1));
    } else if (type == "FOREGROUND_BLUR" || type == "BACKGROUND_BLUR") {
      fx.Set("type", type == "FOREGROUND_BLUR" ? "blur" : "background_blur");
      fx.Set("radius", tidy(fnum(item.Find("radius"))));
    } else {
      continue;
    }
    out.Push(std::move(fx));
  }
  return out;
}

bool converter::vector(const nodeView& node, json::Value& out, double w, double h) {
  // Past the conversion's budget of path text, outlines are no longer written.
  if (pathBytes_ >= maxConvertPathBytes) return false;
  auto [d, rule] = geometry(node[field::fillGeometry]);
  bool strokeAsFill = false;
  if (d.empty()) {
    d = geometry(node[field::strokeGeometry]).first;
    if (d.empty()) return false;
    strokeAsFill = true;
  } else if (rule == "evenodd") {
    out.Set("fillRule", "evenodd");
  }
  pathBytes_ += d.size();
  out.Set("geometry", std::move(d));
  if (strokeAsFill) out.Set("_strokeAsFill", true);
  out.Set("type", "path");
  out.Set("viewBox", numberList({0, 0, tidy(w), tidy(h)}));
  return true;
}

std::pair<std::string, std::string_view> converter::geometry(const Value* entries) {
  std::string d;
  std::string_view rule;
  if (entries == nullptr) return {d, rule};
  for (const Value& item : entries->Items()) {
    int64_t index = saturate(fnum(get(item, "commandsBlob")));
    if (index < 0 || static_cast<uint64_t>(index) >= file_.Blobs.size()) continue;
    if (rule.empty()) {
      std::string_view winding = str(get(item, "windingRule"));
      if (winding == "NONZERO") rule = "nonzero";
      else if (winding == "ODD" || winding == "EVENODD") rule = "evenodd";
    }
    // A layer's outline is cut at its size limit, as at an unknown command.
    if (!appendPathData(d, file_.Blobs[static_cast<size_t>(index)], maxLayerPathBytes)) break;
  }
  return {std::move(d), rule};
}

}  // namespace vantle::figma
