/*
 * Builds the text of one svg element from an icon's stored parts, appending them to a single
 * string in a fixed order. Generated attributes pass through one helper that escapes their values,
 * while the extra text and the body are copied raw and must already be well-formed markup.
 */
#include "icons/icon.h"

#include "base/markup.h"
#include "base/strings.h"

namespace vantle::icons {
namespace {

// The name goes out unescaped, so it must be a valid attribute name.
void appendAttr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  // Values come from the icon data, a remote answer or a document's colour.
  base::AppendEscapedAttribute(out, value);
  out += '"';
}

}  // namespace

std::string Icon::SVG(std::string_view color, std::string_view extra, double width,
                      double height) const {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  for (const auto& [name, value] : Attrs) appendAttr(out, name, value);
  if (!Attrs.contains("fill")) out += " fill=\"currentColor\"";
  appendAttr(out, "width", base::PlainNumber(width));
  appendAttr(out, "height", base::PlainNumber(height));
  if (!color.empty()) {
    appendAttr(out, "color", color);
    out += " style=\"color:";
    base::AppendEscapedAttribute(out, color);
    out += '"';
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
