/*
 * Turns a gradient object into SVG in two steps: gradientStops picks the usable colours and their
 * positions, then gradientDef writes them as stop elements inside a radial or linear gradient.
 */
#include "execute/paint/gradient.h"

#include <fmt/format.h>

#include "execute/paint/markup.h"
#include "execute/paint/paint.h"

namespace vantle::execute {

std::vector<gradientStop> gradientStops(const json::Value& gradient) {
  std::vector<gradientStop> stops;
  const json::Value* colors = gradient.Find("colors");
  if (colors == nullptr || !colors->IsArray()) return stops;
  const std::vector<json::Value>& items = colors->Items();
  const size_t n = items.size();
  for (size_t i = 0; i < n; ++i) {
    const json::Value& item = items[i];
    const json::Value* c = item.Find("color");
    if (c == nullptr || !c->IsString() || !cssColor(c->AsString())) continue;
    // Uses the index in the full list, so skipping the middle of three colours still leaves the
    // others at 0 and 1. A single colour needs its own case because 0/0 is not a number.
    double pos = n == 1 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1);
    if (const json::Value* p = item.Find("position"); p != nullptr && p->IsNumber()) {
      pos = p->AsNumber();
    }
    stops.push_back({c->AsString(), pos});
  }
  return stops;
}

std::string gradientDef(std::string_view id, const json::Value& gradient) {
  std::string stops;
  for (const gradientStop& s : gradientStops(gradient)) {
    // Offsets are rounded to two decimals by fnum: the second of four colours, at 1/3, is written
    // as 0.33.
    stops += fmt::format("<stop offset=\"{}\" stop-color=\"{}\"/>", fnum(s.position), esc(s.color));
  }
  const json::Value* type = gradient.Find("gradientType");
  // A missing or unknown gradientType falls through to the linear form.
  if (type != nullptr && type->IsString() && type->AsString() == "radial") {
    return fmt::format("<radialGradient id=\"{}\">{}</radialGradient>", id, stops);
  }
  return fmt::format(
      "<linearGradient id=\"{}\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\" "
      "gradientTransform=\"rotate({} .5 .5)\">{}</linearGradient>",
      id, fnum(gradient.Get("rotation").AsNumber()), stops);
}

}  // namespace vantle::execute
