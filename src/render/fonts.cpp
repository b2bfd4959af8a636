/*
 * Turns the text styles of a page into one stylesheet request for the web-font service.
 * FontSet::Add reduces a style to a family and a variant key, Href joins the sorted map into a
 * query, and Links wraps that address in markup. The service settings are shared by the whole
 * process behind a mutex and are read when Href or Links runs, so one set gives another address
 * after SetFontService.
 */
#include "render/fonts.h"

#include <charconv>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "base/gofmt.h"
#include "base/markup.h"
#include "base/strings.h"

namespace vantle::render {

namespace {

std::mutex serviceMu;
FontService& service() {
  static FontService s;
  return s;
}

// Never fetched: they are on every machine, or generic names the browser resolves itself.
const std::unordered_set<std::string_view>& systemFamilies() {
  // Entries must be in lower case, because both lookups lower the name first; one with a capital
  // would never match.
  static const std::unordered_set<std::string_view> names = {
      "system-ui", "-apple-system", "blinkmacsystemfont", "sans-serif", "serif",
      "monospace", "cursive", "fantasy", "ui-sans-serif", "ui-serif",
      "ui-monospace", "ui-rounded", "segoe ui", "arial", "helvetica",
      "helvetica neue", "georgia", "times", "times new roman", "courier",
      "courier new", "menlo", "monaco", "consolas", "sf pro",
      "sf pro text", "sf pro display", "sf mono", "verdana", "tahoma",
      "trebuchet ms", "impact",
  };
  return names;
}

// Each end is stripped on its own, so quotes need not pair up. The result points into s and lives
// no longer than it does.
std::string_view trimQuotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// Synonyms share one key, so a page that uses both "bold" and "700" asks for a single variant.
std::string weightKey(std::string_view weight) {
  if (base::EqualFold(weight, "bold")) return "700";
  if (weight.empty() || base::EqualFold(weight, "normal") || base::EqualFold(weight, "regular")) {
    return "400";
  }
  return std::string(weight);
}

// A URL query component: letters, digits and -_.~ stay, a space becomes "+", every other byte
// is %XX.
std::string queryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // The byte must be unsigned: a negative char would index kHex out of range. "&" is 0x26, so its
  // halves 2 and 6 give "%26".
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

void SetFontService(FontService s) {
  std::lock_guard lock(serviceMu);
  service() = std::move(s);
}

FontService CurrentFontService() {
  std::lock_guard lock(serviceMu);
  // The copy is made before the lock is released, so the caller's strings stay valid whatever is
  // set later.
  return service();
}

std::string PrimaryFamily(std::string_view families) {
  if (families.empty()) return "Inter";
  // Without a comma, find returns npos and substr keeps the whole list. A list such as ", Arial"
  // gives an empty name, not "Inter".
  std::string_view first = families.substr(0, families.find(','));
  return std::string(trimQuotes(base::TrimSpace(first)));
}

bool IsSystemFamily(std::string_view families) {
  return systemFamilies().contains(base::ToLower(PrimaryFamily(families)));
}

void FontSet::Add(const layout::TextStyle& style) {
  std::string family = PrimaryFamily(style.Family);
  // A list of blanks and quotes names no family the service could serve; asking for it would
  // make the service refuse the whole stylesheet.
  if (family.empty()) return;
  if (systemFamilies().contains(base::ToLower(family))) return;
  // The prefix is exactly two characters long, which Href relies on when it cuts it off. A style
  // other than italic, "oblique" included, counts as upright.
  std::string key = base::EqualFold(style.Style, "italic") ? "1," : "0,";
  key += weightKey(style.Weight);
  families_[std::move(family)][std::move(key)] = true;
}

std::string FontSet::Href() const {
  if (families_.empty()) return "";
  std::string out = CurrentFontService().CSSURL;
  out += '?';
  bool first = true;
  // std::map orders both families and keys by bytes.
  for (const auto& [family, keys] : families_) {
    bool italic = false;
    // One family takes one form for all its keys, so the whole list is scanned before the first
    // key is written.
    for (const auto& [key, on] : keys) italic = italic || key.starts_with("1,");
    if (!first) out += '&';
    first = false;
    out += "family=";
    out += queryEscape(family);
    out += italic ? ":ital,wght@" : ":wght@";
    bool firstKey = true;
    for (const auto& [key, on] : keys) {
      if (!firstKey) out += ';';
      firstKey = false;
      // Without italics each key starts with "0,", so "0,700" becomes "700".
      out += italic ? std::string_view(key) : std::string_view(key).substr(2);
    }
  }
  out += "&display=block";
  return out;
}

std::string FontSet::Links() const {
  // An empty set must not leave preconnect tags for hosts the page never uses, so this is settled
  // first.
  const std::string href = Href();
  if (href.empty()) return "";
  const FontService s = CurrentFontService();
  return "<link rel=\"preconnect\" href=\"" + base::EscapeMarkup(s.Origin) + "\">" +
         "<link rel=\"preconnect\" href=\"" + base::EscapeMarkup(s.FilesOrigin) +
         "\" crossorigin>" + "<link rel=\"stylesheet\" href=\"" + base::EscapeMarkup(href) +
         "\">";
}

// Unlike FontSet::Add, this does not normalize the weight: "bold" stays "bold".
std::string FontShorthand(const layout::TextStyle& style) {
  std::string out = style.Style.empty() ? "normal" : style.Style;
  out += ' ';
  out += style.Weight.empty() ? "400" : style.Weight;
  out += ' ';
  out += base::PlainNumber(style.Size);
  out += "px ";
  base::AppendQuote(out, PrimaryFamily(style.Family));
  return out;
}

}  // namespace vantle::render
