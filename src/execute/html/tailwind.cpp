/*
 * Turns one CSS declaration into one Tailwind class by table lookup. The first table is asked for
 * an exact property and value, the second for the property alone, and whatever neither settles is
 * written out as the bare declaration in brackets. Each step falls through to the next, so their
 * order decides the result. The tables are built on first use and only read afterwards.
 */
#include "execute/html/tailwind.h"

#include <map>
#include <string_view>

namespace vantle::execute {
namespace {

using valueClasses = std::map<std::string_view, std::string_view, std::less<>>;

// Property → exact value → named class.
const std::map<std::string_view, valueClasses, std::less<>>& namedClasses() {
  // Values match as whole strings: min-width "0" is found, "0px" is not. The views point at string
  // literals, so they stay valid as long as the table does.
  static const std::map<std::string_view, valueClasses, std::less<>> table = {
      {"flex-direction", {{"column", "flex-col"}}},
      {"flex", {{"1 1 0", "flex-1"}}},
      {"flex-shrink", {{"0", "shrink-0"}}},
      {"min-width", {{"0", "min-w-0"}}},
      {"min-height", {{"0", "min-h-0"}}},
      {"align-self", {{"stretch", "self-stretch"}}},
      {"position", {{"absolute", "absolute"}, {"relative", "relative"}}},
      {"overflow", {{"hidden", "overflow-hidden"}}},
      {"white-space", {{"pre", "whitespace-pre"}, {"pre-wrap", "whitespace-pre-wrap"}}},
      {"justify-content",
       {{"center", "justify-center"},
        {"flex-end", "justify-end"},
        {"space-between", "justify-between"},
        {"space-around", "justify-around"}}},
      {"align-items",
       {{"flex-start", "items-start"},
        {"center", "items-center"},
        {"flex-end", "items-end"},
        {"stretch", "items-stretch"}}},
      {"text-align",
       {{"left", "text-left"},
        {"center", "text-center"},
        {"right", "text-right"},
        {"justify", "text-justify"}}},
      {"width", {{"100%", "w-full"}, {"fit-content", "w-fit"}}},
      {"overflow-wrap", {{"break-word", "break-words"}}},
      {"display", {{"flex", "flex"}, {"block", "block"}, {"inline-block", "inline-block"}}},
      {"height", {{"100%", "h-full"}}},
  };
  return table;
}

// Both color and font-size map to "text", so the value has to tell them apart. colourOnly keeps
// values such as currentColor out of text-[...], where the property would be unclear.
struct prefixRule {
  std::string_view prefix;
  bool colourOnly;  // only for values that are colours
};

// Property → prefix of its arbitrary-value class.
const std::map<std::string_view, prefixRule, std::less<>>& prefixes() {
  static const std::map<std::string_view, prefixRule, std::less<>> table = {
      {"gap", {"gap", false}},
      {"top", {"top", false}},
      {"left", {"left", false}},
      {"color", {"text", true}},
      {"width", {"w", false}},
      {"height", {"h", false}},
      {"opacity", {"opacity", false}},
      {"padding", {"p", false}},
      {"font-size", {"text", false}},
      {"background", {"bg", true}},
      {"font-weight", {"font", false}},
      {"line-height", {"leading", false}},
      {"border-radius", {"rounded", false}},
      {"letter-spacing", {"tracking", false}},
  };
  return table;
}

// Looks only at how the value starts; "rgb" also covers rgba(). Words such as transparent and
// functions such as linear-gradient() count as no colour.
bool isColour(std::string_view v) { return v.starts_with('#') || v.starts_with("rgb"); }

// Spaces become underscores, as class names cannot hold them.
std::string encode(std::string_view v) {
  std::string out(v);
  for (char& c : out) {
    if (c == ' ') c = '_';
  }
  return out;
}

}  // namespace

std::string tailwindClass(const decl& d) {
  // This lookup must come first, because width and height are in both tables: width 100% gives
  // w-full here and would give w-[100%] below.
  if (auto p = namedClasses().find(d.prop); p != namedClasses().end()) {
    if (auto v = p->second.find(d.val); v != p->second.end()) return std::string(v->second);
  }
  if (auto r = prefixes().find(d.prop); r != prefixes().end()) {
    // A background of linear-gradient(...) stops here and ends as
    // [background:linear-gradient(...)].
    if (!r->second.colourOnly || isColour(d.val)) {
      return std::string(r->second.prefix) + "-[" + encode(d.val) + "]";
    }
  }
  // Family names may carry double quotes. Single quotes mean the same in CSS and do not end a
  // double-quoted class attribute: "Inter Tight" becomes 'Inter_Tight'.
  if (d.prop == "font-family") {
    std::string v = d.val;
    for (char& c : v) {
      if (c == '"') c = '\'';
    }
    return "[font-family:" + encode(v) + "]";
  }
  return "[" + d.prop + ":" + encode(d.val) + "]";
}

}  // namespace vantle::execute
