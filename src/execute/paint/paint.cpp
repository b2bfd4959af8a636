#include "execute/paint/paint.h"

#include "execute/paint/gradient.h"

namespace vantle::execute {

bool paint::empty() const { return color.empty() && gradient.IsNull() && image.IsNull(); }

std::string paint::firstColor() const {
  if (!color.empty()) return color;
  if (!gradient.IsNull()) {
    std::vector<gradientStop> stops = gradientStops(gradient);
    if (!stops.empty()) return std::move(stops.front().color);
  }
  return {};
}

paint paintOf(const json::Value& fill) {
  if (fill.IsString()) return paint{.color = fill.AsString()};
  if (fill.IsObject()) {
    if (const json::Value* e = fill.Find("enabled"); e != nullptr && e->IsBool() && !e->AsBool()) {
      return {};
    }
    const json::Value* type = fill.Find("type");
    if (type == nullptr || type->IsNull() || (type->IsString() && type->AsString() == "color")) {
      const json::Value* c = fill.Find("color");
      return c != nullptr && c->IsString() ? paint{.color = c->AsString()} : paint{};
    }
    if (type->IsString() && type->AsString() == "gradient") return paint{.gradient = fill};
    if (type->IsString() && type->AsString() == "image") return paint{.image = fill};
    return {};
  }
  if (fill.IsArray()) {
    const std::vector<json::Value>& items = fill.Items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (paint p = paintOf(*it); !p.empty()) return p;
    }
  }
  return {};
}

}  // namespace vantle::execute
