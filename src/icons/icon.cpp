#include "icons/icon.h"

#include "base/strings.h"

namespace vantle::icons {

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
  out += " width=\"" + base::PlainNumber(width) + "\" height=\"" + base::PlainNumber(height) + "\"";
  if (!color.empty()) {
    const std::string c = base::EscapeMarkup(color);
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
