#include "icons/icon.h"

#include <charconv>
#include <cmath>

namespace vantle::icons {
namespace {

// The shortest decimal text that reads back as v, never with an exponent.
std::string shortest(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

// The colour comes from the document: it must not end the attribute it stands in.
std::string attrText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string Icon::SVG(std::string_view color, std::string_view extra, double width,
                      double height) const {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  for (const auto& [name, value] : Attrs) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
  }
  if (!Attrs.contains("fill")) out += " fill=\"currentColor\"";
  out += " width=\"" + shortest(width) + "\" height=\"" + shortest(height) + "\"";
  if (!color.empty()) {
    const std::string c = attrText(color);
    out += " color=\"" + c + "\" style=\"color:" + c + "\"";
  }
  if (!extra.empty()) {
    out += ' ';
    out += extra;
  }
  out += '>';
  out += Body;
  out += "</svg>";
  return out;
}

}  // namespace vantle::icons
