/*
 * Finds the svg element in a markup string with regular expressions, copies two root attributes,
 * and accepts the inner markup only if a small hand-written scanner can walk it from end to end.
 * The scanner works from lists of allowed element and attribute names, so a name that is not
 * listed is refused. A refusal at any stage gives the same empty result, with no partial icon.
 */
#include "icons/parse_svg.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/strings.h"

namespace vantle::icons {
namespace {

constexpr std::string_view kElements[] = {"path", "circle", "ellipse",  "rect",
                                          "line", "polyline", "polygon", "g"};

// Geometry, paint and transform: nothing that names another resource or runs anything.
constexpr std::string_view kAttributes[] = {
    "d", "x", "y", "width", "height", "cx", "cy", "r", "rx", "ry", "x1", "y1", "x2", "y2",
    "points", "pathLength",
    "fill", "fill-rule", "fill-opacity", "stroke", "stroke-width", "stroke-linecap",
    "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset",
    "stroke-opacity", "opacity", "clip-rule", "color", "vector-effect", "paint-order",
    "shape-rendering",
    "transform"};

template <size_t N>
bool listed(const std::string_view (&list)[N], std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(char c) { return isAlpha(c) || (c >= '0' && c <= '9') || c == '-' || c == ':'; }

// A value that would reach outside the icon: an entity or a url() reference.
bool badValue(std::string_view v) {
  // An entity could spell "url(" in a form that the search below does not see, so "&" is refused
  // outright.
  if (v.find_first_of("&<") != std::string_view::npos) return true;
  const std::string lower = base::AsciiToLower(v);
  // The search goes on after a "url" without a parenthesis, since another may follow: "curl
  // url(#a)" is refused at the second one. White space before the "(" makes no difference.
  for (size_t at = lower.find("url"); at != std::string::npos; at = lower.find("url", at + 3)) {
    size_t i = at + 3;
    while (i < lower.size() && isSpace(lower[i])) ++i;
    if (i < lower.size() && lower[i] == '(') return true;
  }
  return false;
}

// True when body is only allowed elements with allowed attributes, properly nested, with
// nothing but white space between tags.
bool plainShapes(std::string_view body) {
  // Names of the elements still open, innermost last, as views into body.
  std::vector<std::string_view> open;
  size_t i = 0;
  const size_t n = body.size();
  // Gives an empty name, without moving i, when no letter stands there. Neither list holds an
  // empty name, so the caller then refuses the body.
  auto name = [&]() {
    const size_t start = i;
    if (i < n && isAlpha(body[i])) {
      while (i < n && isNameChar(body[i])) ++i;
    }
    return body.substr(start, i - start);
  };
  auto skipSpace = [&] {
    while (i < n && isSpace(body[i])) ++i;
  };
  while (i < n) {
    if (isSpace(body[i])) {
      ++i;
      continue;
    }
    if (body[i] != '<') return false;  // text, entities
    ++i;
    if (i < n && body[i] == '/') {
      ++i;
      const std::string_view tag = name();
      skipSpace();
      // open.empty() has to be tested before open.back(), which needs an element: a stray "</g>"
      // stops there.
      if (i >= n || body[i] != '>' || open.empty() || open.back() != tag) return false;
      open.pop_back();
      ++i;
      continue;
    }
    const std::string_view tag = name();  // "<!" and "<?" give no name
    if (!listed(kElements, tag)) return false;
    for (;;) {
      // If skipSpace does not move i, the next attribute touches what precedes it, as in
      // x="1"y="2", and the body is refused.
      const size_t before = i;
      skipSpace();
      if (i >= n) return false;
      if (body[i] == '>') {
        open.push_back(tag);
        ++i;
        break;
      }
      if (body[i] == '/') {
        if (i + 1 >= n || body[i + 1] != '>') return false;
        // A self-closed element is never pushed, as no closing tag will come for it.
        i += 2;
        break;
      }
      if (i == before) return false;  // attributes are set apart by white space
      const std::string_view attr = name();
      if (!listed(kAttributes, attr)) return false;
      skipSpace();
      if (i >= n || body[i] != '=') return false;
      ++i;
      skipSpace();
      if (i >= n || (body[i] != '"' && body[i] != '\'')) return false;
      const char quote = body[i++];
      const size_t end = body.find(quote, i);
      if (end == std::string_view::npos || badValue(body.substr(i, end - i))) return false;
      i = end + 1;
    }
  }
  // An element left open, as in "<g><path/>", is still on the stack here.
  return open.empty();
}

}  // namespace

std::optional<Icon> parseSVG(std::string_view markup) {
  static const re2::RE2 root(R"re((?s)<svg\b([^>]*)>(.*)</svg>)re");
  static const re2::RE2 attr(R"re(([\w:-]+)\s*=\s*"([^"]*)")re");
  re2::StringPiece head, body;
  if (!re2::RE2::PartialMatch(re2::StringPiece(markup.data(), markup.size()), root, &head, &body)) {
    return std::nullopt;
  }
  Icon icon;
  re2::StringPiece name, value;
  // Each match is cut off the front of head, which is what ends the loop. When an attribute is
  // repeated, the last value stays.
  while (re2::RE2::FindAndConsume(&head, attr, &name, &value)) {
    if (name == "viewBox" || name == "fill") icon.Attrs.insert_or_assign(std::string(name), std::string(value));
  }
  const std::string_view inner = base::TrimSpace(std::string_view(body.data(), body.size()));
  if (!icon.Attrs.contains("viewBox") || inner.empty() || !plainShapes(inner)) return std::nullopt;
  icon.Body = std::string(inner);
  return icon;
}

}  // namespace vantle::icons
