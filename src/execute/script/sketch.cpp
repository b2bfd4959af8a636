/*
 * Reads a half-written SVG call from streamed text and looks after the ids and nodes of its
 * provisional drawing. svgCall skips leading comments, matches the call's opening with a pattern
 * and then collects the markup character by character, accepting text that stops midway. Id
 * sources of one sketch share a list, so drawing again reuses the ids, and removeNode takes a
 * drawn node out of the document.
 */
#include "execute/script/sketch.h"

#include <regex>

#include "schema/id.h"

namespace vantle::execute {

namespace {

// Calls are matched only on their opening; the markup after them is read by hand.
constexpr size_t kCallHeadLimit = 2048;

bool removeBelow(json::Value& node, std::string_view id) {
  json::Value* kids = node.IsObject() ? node.Find("children") : nullptr;
  if (!kids || !kids->IsArray()) return false;
  std::vector<json::Value>& list = kids->Items();
  for (size_t i = 0; i < list.size(); ++i) {
    const json::Value* kid = list[i].IsObject() ? list[i].Find("id") : nullptr;
    if (kid && kid->IsString() && kid->AsString() == id) {
      // Erasing shifts the later items, so the search returns at once instead of going on with the
      // same index.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
    if (removeBelow(list[i], id)) return true;
  }
  return false;
}

}  // namespace

std::function<std::string()> sketch::idSource() const {
  // The lambda shares ownership of the list but counts for itself. After one source has made A and
  // B, a new one gives A and B again and only then makes a third id.
  return [list = ids, i = size_t{0}]() mutable {
    if (i == list->size()) list->push_back(schema::NewID());
    return (*list)[i++];
  };
}

std::string_view skipComments(std::string_view s) {
  for (;;) {
    size_t start = s.find_first_not_of(" \t\r\n;");
    if (start == std::string_view::npos) return {};
    s.remove_prefix(start);
    if (s.starts_with("//")) {
      size_t lf = s.find('\n');
      if (lf == std::string_view::npos) return {};
      s.remove_prefix(lf);
    } else if (s.starts_with("/*")) {
      size_t close = s.find("*/", 2);
      if (close == std::string_view::npos) return {};
      s.remove_prefix(close + 2);
    } else {
      return s;
    }
  }
}

svgCallText svgCall(std::string_view tail) {
  static const std::regex callStart(
      R"(^(?:(?:const|let|var)\s+)?(?:[A-Za-z_$][\w$]*\s*=\s*)?(InsertSVG|ReplaceSVG)\s*\(\s*([A-Za-z_$][\w$]*|"[^"\\]*"|'[^'\\]*')\s*,\s*([`"']))");
  tail = skipComments(tail);
  // Only the opening is given to the pattern, so its work stays bounded however long the markup
  // grows.
  std::string_view head = tail.substr(0, kCallHeadLimit);
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(head.begin(), head.end(), m, callStart,
                         std::regex_constants::match_continuous)) {
    return {};
  }
  svgCallText out;
  out.fn = m[1].str();
  out.target = m[2].str();
  const char quote = m[3].str()[0];
  // The match ends with the opening quote, so its length is the index of the first markup
  // character.
  for (size_t i = static_cast<size_t>(m.length(0)); i < tail.size(); ++i) {
    const char c = tail[i];
    if (c == '\\') {
      if (i + 1 == tail.size()) break;  // the escape is still being written
      const char next = tail[++i];
      // Apart from n and t, an escaped character stands for itself, so an escaped quote does not
      // end the literal.
      out.markup += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else if (quote == '`' && c == '$' && i + 1 < tail.size() && tail[i + 1] == '{') {
      return {};  // a substitution: the markup is not known until the script runs
    } else if (c == quote) {
      break;
    } else {
      out.markup += c;
    }
  }
  // Reached with or without a closing quote, since unfinished markup is the normal case here.
  out.ok = true;
  return out;
}

std::optional<std::string> quotedTarget(std::string_view quoted) {
  if (quoted.size() < 2) return std::nullopt;
  // Drops the outer quotes whichever kind they are, so 'a"b' gets this far and is refused below.
  std::string_view body = quoted.substr(1, quoted.size() - 2);
  // The call pattern admits no backslash, so reading the body fails only on what a
  // double-quoted string cannot hold.
  if (body.find_first_of("\"\n\r") != std::string_view::npos) return std::nullopt;
  return std::string(body);
}

void removeNode(schema::Document& work, std::string_view id) {
  // Without this check an empty id would match a node whose id is an empty text.
  if (id.empty()) return;
  removeBelow(work.Root, id);
}

}  // namespace vantle::execute
