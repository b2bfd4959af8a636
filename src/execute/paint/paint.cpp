/*
 * Reduces a fill value to one paint and decides which texts count as colours. paintOf calls itself
 * on list entries, and colour texts pass through cssColor before they reach a paint. A rejected
 * colour gives an empty paint, which in a list lets the layer beneath show. Gradients and images
 * are carried along as document objects, and firstColor reads a gradient's stops only when asked.
 */
#include "execute/paint/paint.h"

#include <algorithm>

#include "base/strings.h"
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

namespace {

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hexDigit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A paint whose colour is text, when text is a colour; an empty paint otherwise.
paint colourPaint(const std::string& text) {
  // Blanks around the text pass cssColor and stay in the stored colour.
  return cssColor(text) ? paint{.color = text} : paint{};
}

}  // namespace

bool cssColor(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  if (text.front() == '#') {
    const std::string_view hex = text.substr(1);
    const size_t n = hex.size();
    return (n == 3 || n == 4 || n == 6 || n == 8) && std::all_of(hex.begin(), hex.end(), hexDigit);
  }
  size_t name = 0;
  while (name < text.size() && letter(text[name])) ++name;
  if (name == 0) return false;
  if (name == text.size()) return true;  // a keyword
  static constexpr std::string_view functions[] = {"rgb", "rgba", "hsl", "hsla", "hwb", "lab",
                                                   "lch", "oklab", "oklch", "color"};
  const std::string fn = base::AsciiToLower(text.substr(0, name));
  if (std::find(std::begin(functions), std::end(functions), fn) == std::end(functions)) return false;
  // The two tests need different characters, so the text holds at least "(" and ")" after the name
  // and the length taken below cannot go under zero: "rgb(1)" gives 6 - 3 - 2 = 1.
  if (text[name] != '(' || text.back() != ')') return false;
  const std::string_view inside = text.substr(name + 1, text.size() - name - 2);
  // Quotes, colons, semicolons and further parentheses are left out of the set, so "rgb(url(x))"
  // fails at its inner "(".
  return std::all_of(inside.begin(), inside.end(), [](char c) {
    return letter(c) || digit(c) || c == '.' || c == '+' || c == '-' || c == '%' || c == ',' ||
           c == '/' || c == ' ' || c == '\t';
  });
}

paint paintOf(const json::Value& fill) {
  if (fill.IsString()) return colourPaint(fill.AsString());
  if (fill.IsObject()) {
    if (const json::Value* e = fill.Find("enabled"); e != nullptr && e->IsBool() && !e->AsBool()) {
      return {};
    }
    const json::Value* type = fill.Find("type");
    if (type == nullptr || type->IsNull() || (type->IsString() && type->AsString() == "color")) {
      const json::Value* c = fill.Find("color");
      return c != nullptr && c->IsString() ? colourPaint(c->AsString()) : paint{};
    }
    // Taken without looking at its stops, so a gradient without a usable colour still covers the
    // layers beneath.
    if (type->IsString() && type->AsString() == "gradient") return paint{.gradient = fill};
    if (type->IsString() && type->AsString() == "image") return paint{.image = fill};
    return {};
  }
  if (fill.IsArray()) {
    const std::vector<json::Value>& items = fill.Items();
    // The list runs from bottom to top, so it is searched from the end; an empty result, nested
    // lists included, moves on to the entry below.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (paint p = paintOf(*it); !p.empty()) return p;
    }
  }
  return {};
}

}  // namespace vantle::execute
