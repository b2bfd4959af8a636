// Reading values out of Figma node changes, and the pure helpers of the node conversion:
// rounding, number text for path data, transforms, colours, font styles and path commands.
//
// Figma's data is untrusted: every read tolerates a missing or mistyped member (it reads as
// none, "", 0 or false), every number that is not finite reads as 0, and every conversion of
// a double to an integer saturates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "figma/value.h"

namespace vantle::figma {

// ---- reading members ----

// Follows nested maps from v by these keys; nullptr as soon as a step is not a map or lacks
// the key (v itself may be nullptr).
inline const Value* get(const Value* v) { return v; }
template <class... Keys>
const Value* get(const Value* v, std::string_view key, Keys... rest) {
  if (v == nullptr || !v->IsMap()) return nullptr;
  return get(v->Find(key), rest...);
}
template <class... Keys>
const Value* get(const Value& v, std::string_view key, Keys... rest) {
  return get(&v, key, rest...);
}

// The string, or "" for none and anything else.
inline std::string_view str(const Value* v) { return v != nullptr ? v->AsString() : std::string_view(); }

// The number, or 0 for none, anything else, NaN and the infinities.
double fnum(const Value* v);

// The number, or fallback when v is none or not a number; NaN and the infinities read as 0.
double fnumOr(const Value* v, double fallback);

// True only for the boolean true / the boolean false (a missing member is neither).
inline bool isTrue(const Value* v) { return v != nullptr && v->IsBool() && v->AsBool(); }
inline bool isFalse(const Value* v) { return v != nullptr && v->IsBool() && !v->AsBool(); }

// The whole number toward zero, saturated to the int64 range; 0 for NaN.
int64_t saturate(double d);

// ---- identities and sizes ----

// A node's guid as its two numbers (sessionID, localID), each truncated and saturated.
using GuidKey = std::pair<int64_t, int64_t>;

// The guid of a map {sessionID, localID} (missing members are 0); nothing for anything else.
std::optional<GuidKey> guidOf(const Value* v);

// The text "sessionID:localID" of a guid map, or "" for anything that is not a map.
std::string guidKey(const Value* v);

// A node's width and height: "size" → "x" and "y", each at least 0.
std::pair<double, double> size(const Value& node);

// The same of the node's "size" member itself (nullptr: none).
std::pair<double, double> sizeOf(const Value* size);

// ---- numbers ----

// Rounded to 2 decimals, halves away from zero; 0 for NaN and the infinities.
double tidy(double v);

// Rounded to 3 decimals, halves away from zero, as the shortest decimal text that reads back
// to it, never with an exponent ("12.5", "3"); "0" for NaN and the infinities.
std::string num(double v);

// ---- transforms ----

// An affine transform: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  std::pair<double, double> apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

// Figma's transform map (m00 m01 m02 / m10 m11 m12); missing members are 0, and anything
// that is not a map is the identity.
Matrix readMatrix(const Value* v);

// The inverse, or nothing when the determinant's magnitude is below 1e-12.
std::optional<Matrix> invert(const Matrix& m);

// ---- paints and text ----

// "#RRGGBB", or "#RRGGBBAA" when the alpha byte (a × opacity) is below 255. Channels come
// from the map's r, g, b (0 when missing) and a (1 when missing), clamped to 0..1.
std::string colorHex(const Value* color, double opacity);

// The bytes that colorHex writes, as 0xRRGGBBAA (the alpha byte always included).
uint32_t colorBytes(const Value* color, double opacity);

// colorHex's text of colorBytes' bytes.
std::string colorHex(uint32_t rgba);

// The weight and slant that a font style name such as "SemiBold Italic" names.
struct FontStyle {
  int weight = 400;
  bool italic = false;
};
FontStyle fontStyle(std::string_view style);

// ---- vector outlines ----

// The longest path text one vector layer gets: longer outlines are cut at a command boundary.
inline constexpr size_t maxLayerPathBytes = size_t{1} << 20;

// Appends the path text of one commands blob to out, command by command, stopping at an
// unknown command byte, at a command whose operands run past the end, or before a command
// that would take out past limit bytes. False when it stopped early for the limit.
bool appendPathData(std::string& out, std::string_view blob, size_t limit = maxLayerPathBytes);

// The path text of one commands blob, cut at maxLayerPathBytes.
std::string pathData(std::string_view blob);

}  // namespace vantle::figma
