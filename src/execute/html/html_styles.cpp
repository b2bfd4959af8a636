/*
 * Turns the text of a "style" attribute into members of a JSON node. parseStyleText splits it into
 * a map, from which applyInlineStyles copies a fixed set of properties in a fixed order, either as
 * text or through parsePx or parseDecimal. A number that can't be read leaves the node's member as
 * it was.
 */
#include "execute/html/html_styles.h"

#include <charconv>
#include <cmath>

#include "base/gofmt.h"
#include "base/strings.h"

namespace vantle::execute {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether s is [sign] (digits [. digits*] | . digits) [(e|E) [sign] digits].
bool decimalShape(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" don't.
  if (intDigits + fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

styleDecls parseStyleText(std::string_view style) {
  styleDecls out;
  for (std::string_view piece : base::Split(style, ";")) {
    base::CutResult kv = base::Cut(piece, ":");
    if (!kv.found) continue;
    out[std::string(base::TrimSpace(kv.before))] = std::string(base::TrimSpace(kv.after));
  }
  return out;
}

base::Result<double> parseDecimal(std::string_view v) {
  // The shape is checked first because from_chars would accept "inf" and "nan". It also rules out
  // empty input, so front() below has a character to read.
  if (!decimalShape(v)) return std::unexpected(base::Errorf("invalid number {}", base::Quote(v)));
  // from_chars takes a leading minus but not a plus.
  std::string_view digits = v.front() == '+' ? v.substr(1) : v;
  double out = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(out)) {
    return std::unexpected(base::Errorf("number out of range {}", base::Quote(v)));
  }
  return out;
}

base::Result<double> parsePx(std::string_view v) {
  v = base::TrimSpace(v);
  if (v.ends_with("px")) v.remove_suffix(2);
  // Trimmed again for a blank before the unit: "12 px" leaves "12 " once the suffix is gone.
  return parseDecimal(base::TrimSpace(v));
}

void applyInlineStyles(json::Value& node, const styleDecls& decls) {
  auto text = [&](std::string_view property, std::string_view member) {
    if (auto it = decls.find(property); it != decls.end()) node.Set(member, it->second);
  };
  auto number = [&](std::string_view property, std::string_view member,
                    base::Result<double> (*read)(std::string_view)) {
    auto it = decls.find(property);
    if (it == decls.end()) return;
    if (auto n = read(it->second)) node.Set(member, *n);
  };
  text("background-color", "fill");
  // Runs after background-color, so color wins the fill when both are declared.
  text("color", "fill");
  number("font-size", "fontSize", parsePx);
  text("font-weight", "fontWeight");
  number("border-radius", "cornerRadius", parsePx);
  number("width", "width", parsePx);
  number("height", "height", parsePx);
  text("text-align", "textAlign");
  number("opacity", "opacity", parseDecimal);
}

}  // namespace vantle::execute
