/*
 * Turns a text style into CSS text. TextDecls builds the ordered list, drawing on px for lengths
 * and FontStack for the family, and copies weight and style as given. The containment test happens
 * later, when declString joins the list, so code reading the list directly sees values that have
 * not been through it.
 */
#include "render/text_css.h"

#include <charconv>
#include <cmath>

#include "base/gofmt.h"
#include "base/strings.h"

namespace vantle::render {

namespace {

std::string_view withoutQuotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string px(double v) {
  // -0.0004 scales to -0.4 and rounds to -0.0, which compares equal to 0, so the assignment below
  // drops the sign.
  double r = std::round(v * 1000) / 1000;
  if (r == 0) r = 0;  // no "-0px"
  return base::PlainNumber(r) + "px";
}

bool ContainedValue(std::string_view value) {
  std::string open;  // the brackets still open, innermost last
  char quote = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Where char is signed, UTF-8 bytes are negative and would pass for control characters without
    // this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
    if (c == '\\') {
      // An escape takes the next character as it is; there must be one.
      if (++i >= value.size()) return false;
      continue;
    }
    // Only the quote that opened a string ends it, so the ";" and braces in url('./a;b{c}!.png')
    // pass.
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        break;
      case '(':
      case '[':
        open.push_back(c);
        break;
      case ')':
      case ']':
        // The empty test must come first, since back() needs a character. "[a)" fails because the
        // innermost open bracket is "[".
        if (open.empty() || open.back() != (c == ')' ? '(' : '[')) return false;
        open.pop_back();
        break;
      case ';':
      case '{':
      case '}':
      case '!':
        return false;
      case '/':
        if (i + 1 < value.size() && value[i + 1] == '*') return false;
        break;
      default:
        break;
    }
  }
  return quote == 0 && open.empty();
}

std::string declString(const std::vector<Decl>& decls) {
  std::string out;
  for (const Decl& d : decls) {
    // Skipping before the separator is added means a dropped declaration leaves no stray ";".
    if (!ContainedValue(d.Val)) continue;
    if (!out.empty()) out += ';';
    out += d.Prop;
    out += ':';
    out += d.Val;
  }
  return out;
}

std::string FontStack(std::string_view families) {
  if (families.empty()) families = "Inter";
  std::string out;
  for (std::string_view entry : base::Split(families, ",")) {
    // Blanks go first, since quotes behind them would not be at the ends.
    std::string_view name = withoutQuotes(base::TrimSpace(entry));
    if (name.empty()) continue;
    base::AppendQuote(out, name);
    out += ", ";
  }
  out += R"(system-ui, -apple-system, "Segoe UI", sans-serif)";
  return out;
}

std::vector<Decl> TextDecls(const layout::TextStyle& style, bool wrap) {
  std::vector<Decl> out;
  // Eight is the most that can be added: six up to letter-spacing, then two when wrapping.
  out.reserve(8);
  out.push_back({"font-family", FontStack(style.Family)});
  out.push_back({"font-size", px(style.Size)});
  out.push_back({"line-height", style.LineHeight > 0 ? px(style.LineHeight) : "normal"});
  if (!style.Weight.empty()) out.push_back({"font-weight", style.Weight});
  if (!style.Style.empty()) out.push_back({"font-style", style.Style});
  if (style.LetterSpacing != 0) out.push_back({"letter-spacing", px(style.LetterSpacing)});
  if (wrap) {
    out.push_back({"white-space", "pre-wrap"});
    out.push_back({"overflow-wrap", "break-word"});
  } else {
    out.push_back({"white-space", "pre"});
  }
  return out;
}

}  // namespace vantle::render
