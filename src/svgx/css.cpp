/*
 * Reads style sheets into rules and works out which values hold for one element. Each selector in
 * a comma-separated list becomes a rule of its own that shares the block's declarations; selectors
 * with combinators, attribute tests or pseudo-classes are dropped. For an element, values are
 * written into one map from weakest to strongest, so that a later write replaces an earlier one:
 * attributes first, then matching rules by rank, then the style attribute, and after these the
 * important declarations in the same order.
 */
#include "svgx/css.h"

#include <algorithm>

#include "base/strings.h"
#include "svgx/markup.h"

namespace vantle::svgx {

namespace {

// Comments cut out; an unclosed one cuts off the rest of the sheet.
std::string withoutComments(std::string_view text) {
  std::string s(text);
  size_t from = 0;
  while (true) {
    const size_t open = s.find("/*", from);
    if (open == std::string::npos) break;
    const size_t close = s.find("*/", open + 2);
    if (close == std::string::npos) {
      s.resize(open);
      break;
    }
    s.erase(open, close + 2 - open);
    // What now stands before the cut may start a new comment with what follows it.
    from = open > 0 ? open - 1 : 0;
  }
  return s;
}

// The position of "!important" in any letter case, or npos.
size_t importantAt(std::string_view value) {
  constexpr std::string_view mark = "!important";
  // The length is added on the left because value.size() - mark.size() would wrap around for a
  // short value.
  for (size_t i = 0; i + mark.size() <= value.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < mark.size() && same; ++k) {
      char c = value[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == mark[k];
    }
    if (same) return i;
  }
  return std::string_view::npos;
}

// An empty part of the selector puts no condition on the element. Tags are compared without regard
// to case, ids and classes exactly, and each listed class must be present. The element's parts
// come in ready-made so that a loop over many rules reads them once.
bool matchesParts(const cssSelector& sel, std::string_view name, std::string_view id,
                  const std::vector<std::string_view>& words) {
  if (!sel.tag.empty() && sel.tag != "*" && !base::EqualFold(sel.tag, name)) return false;
  if (!sel.id.empty() && sel.id != id) return false;
  for (const std::string& c : sel.classes) {
    if (std::find(words.begin(), words.end(), c) == words.end()) return false;
  }
  return true;
}

}  // namespace

// Rules are numbered from first in sheet order, so a caller with several sheets can carry the
// numbering on. Selectors that can't be read take no number.
std::vector<cssRule> parseCSS(std::string_view text, int first) {
  const std::string s = withoutComments(text);
  std::vector<cssRule> rules;
  int order = first;
  size_t pos = 0;
  while (true) {
    const size_t open = s.find('{', pos);
    if (open == std::string::npos) break;
    const std::string_view prelude = base::TrimSpace(std::string_view(s).substr(pos, open - pos));
    size_t close = std::string::npos;
    // Counts nested braces, so a block such as "@media x{a{b:c}}" ends at its outer brace and is
    // skipped as a whole.
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
      if (s[i] == '{') {
        ++depth;
      } else if (s[i] == '}' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string::npos) break;  // an unfinished block ends the sheet
    if (!prelude.starts_with('@')) {
      auto decls = std::make_shared<const std::vector<cssDecl>>(
          parseDecls(std::string_view(s).substr(open + 1, close - open - 1)));
      for (std::string_view part : base::Split(prelude, ",")) {
        if (auto sel = parseSelector(part)) rules.push_back(cssRule{std::move(*sel), decls, order++});
      }
    }
    pos = close + 1;
  }
  return rules;
}

// Reads an optional tag followed by any number of ".class" and "#id" parts: "rect.a#b" gives tag
// rect, class a and id b. Without such a part p is npos, the whole text is the tag and the loop
// doesn't run. An empty name, as in "a..b", refuses the whole selector.
std::optional<cssSelector> parseSelector(std::string_view text) {
  const std::string_view s = base::TrimSpace(text);
  if (s.empty() || s.find_first_of(" >+~:[") != std::string_view::npos) return std::nullopt;
  cssSelector sel;
  size_t p = s.find_first_of(".#");
  sel.tag = std::string(s.substr(0, p));
  while (p < s.size()) {
    const char kind = s[p];
    const size_t next = s.find_first_of(".#", p + 1);
    const size_t end = next == std::string_view::npos ? s.size() : next;
    const std::string_view name = s.substr(p + 1, end - p - 1);
    if (name.empty()) return std::nullopt;
    if (kind == '#') {
      sel.id = std::string(name);
      ++sel.ids;
    } else {
      sel.classes.emplace_back(name);
    }
    p = next;
  }
  return sel;
}

// Splits each piece at its first colon, so later colons stay in the value. "Fill: Red !Important"
// gives prop "fill", value "Red" and important set; a piece without a colon is skipped.
std::vector<cssDecl> parseDecls(std::string_view text) {
  std::vector<cssDecl> out;
  for (std::string_view piece : base::Split(text, ";")) {
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    cssDecl d;
    d.prop = lower(base::TrimSpace(piece.substr(0, colon)));
    std::string_view value = base::TrimSpace(piece.substr(colon + 1));
    if (const size_t bang = importantAt(value); bang != std::string_view::npos) {
      value = base::TrimSpace(value.substr(0, bang));
      d.important = true;
    }
    d.value = std::string(value);
    out.push_back(std::move(d));
  }
  return out;
}

bool cssSelector::matches(const pugi::xml_node& el) const {
  return matchesParts(*this, localName(el), attr(el, "id"), base::Fields(attr(el, "class")));
}

// Ranks by ids, then classes, then tag, then position, so "#x" outranks ".a.b" and ".a" outranks
// "rect". The lower rule is applied first and gets overwritten.
bool cssRule::less(const cssRule& o) const {
  if (sel.ids != o.sel.ids) return sel.ids < o.sel.ids;
  if (sel.classes.size() != o.sel.classes.size()) return sel.classes.size() < o.sel.classes.size();
  // A tag outranks no tag; kept symmetric so that the sort sees a strict order.
  if (sel.tag.empty() != o.sel.tag.empty()) return sel.tag.empty();
  return order < o.order;
}

// A missing name and an empty value both give an empty text. The view points into the map, so
// don't hold it across a call to set.
std::string_view declMap::get(std::string_view name) const {
  for (const auto& [k, v] : entries_) {
    if (k == name) return v;
  }
  return "";
}

void declMap::set(std::string name, std::string value) {
  for (auto& [k, v] : entries_) {
    if (k == name) {
      v = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(name), std::move(value));
}

declMap declarations(std::span<const cssRule> rules, const pugi::xml_node& el) {
  declMap m;
  for (pugi::xml_attribute a = el.first_attribute(); a; a = a.next_attribute()) {
    std::string_view name = a.name();
    // Drops a namespace prefix, so "xlink:href" is stored as "href"; if both are present, the
    // later attribute wins.
    if (size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    m.set(lower(name), std::string(base::TrimSpace(a.value())));
  }
  std::vector<const cssRule*> matched;
  if (!rules.empty()) {
    const std::string_view name = localName(el), id = attr(el, "id");
    const std::vector<std::string_view> words = base::Fields(attr(el, "class"));
    for (const cssRule& r : rules) {
      if (matchesParts(r.sel, name, id, words)) matched.push_back(&r);
    }
    std::stable_sort(matched.begin(), matched.end(), [](const cssRule* a, const cssRule* b) { return a->less(*b); });
  }
  const std::vector<cssDecl> own = parseDecls(attr(el, "style"));
  // The important pass runs over everything again, so it beats the normal style attribute: with
  // fill="red", a rule "fill:blue !important" and style="fill:green", the map goes from red to
  // green to blue.
  for (const bool important : {false, true}) {
    for (const cssRule* r : matched) {
      for (const cssDecl& d : *r->decls) {
        if (d.important == important) m.set(d.prop, d.value);
      }
    }
    for (const cssDecl& d : own) {
      if (d.important == important) m.set(d.prop, d.value);
    }
  }
  return m;
}

}  // namespace vantle::svgx
