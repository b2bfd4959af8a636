/*
 * Walks the markup one construct at a time with a stack of open element names, and remembers the
 * last point where the text may be cut together with the stack depth there. At the first
 * unfinished construct the text is cut back to that point, the stack is shrunk to that depth and
 * the remaining names are closed. Names are not compared on the way, so a closing tag pops
 * whatever is innermost.
 */
#include "svgx/close_partial.h"

#include <vector>

namespace vantle::svgx {
namespace {

constexpr size_t npos = std::string_view::npos;

std::string finish(std::string_view text, const std::vector<std::string>& open) {
  std::string out(text);
  for (auto it = open.rbegin(); it != open.rend(); ++it) out += "</" + *it + ">";
  return out;
}

std::string tagName(std::string_view tag) {
  if (!tag.empty() && tag[0] == '<') tag.remove_prefix(1);
  size_t end = tag.find_first_of(" \t\r\n/>");
  return std::string(tag.substr(0, end));
}

// The end (one past) of the construct starting at text[at] == '<', or npos when incomplete.
size_t constructEnd(std::string_view text, size_t at) {
  std::string_view rest = text.substr(at);
  auto after = [&](std::string_view close) -> size_t {
    size_t p = text.find(close, at);
    return p == npos ? npos : p + close.size();
  };
  // Comments and CDATA come before the plain "<!" test, which would match them too and end them at
  // the first ">".
  if (rest.starts_with("<!--")) return after("-->");
  if (rest.starts_with("<![CDATA[")) return after("]]>");
  if (rest.starts_with("<?") || rest.starts_with("<!")) return after(">");
  // Holds the open quote character, or 0 outside quotes, so the ">" in a="x>y" doesn't end the
  // tag.
  char quote = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return npos;
}

}  // namespace

ClosedSVG ClosePartial(std::string_view markup) {
  size_t start = markup.find("<svg");
  if (start == npos) return {};
  std::string_view text = markup.substr(start);
  std::vector<std::string> open;
  size_t keep = 0;
  size_t keepOpen = 0;
  size_t pos = 0;
  while (true) {
    size_t lt = text.find('<', pos);
    if (lt == npos) break;
    size_t end = constructEnd(text, lt);
    if (end == npos) break;
    std::string_view c = text.substr(lt, end - lt);
    bool special = c.starts_with("<!") || c.starts_with("<?");
    if (c.starts_with("</")) {
      if (!open.empty()) open.pop_back();
    } else if (!special && !c.ends_with("/>")) {
      std::string name = tagName(c);
      open.push_back(name);
      if (name == "style" || name == "script") {
        size_t close = text.find("</" + name, end);
        if (close == npos) {
          open.resize(keepOpen);
          if (keep == 0) return {};
          return {finish(text.substr(0, keep), open), true};
        }
        pos = close;  // scan on at its closing tag; the keep point stays
        continue;
      }
    }
    // Both move together: the stack depth is only right for the text up to this very point.
    keep = end;
    keepOpen = open.size();
    pos = end;
  }
  if (keep == 0) return {};
  // Drops a style or script name pushed after the keep point: "<svg><style>a</style" ends as
  // "<svg></svg>".
  open.resize(keepOpen);
  return {finish(text.substr(0, keep), open), true};
}

}  // namespace vantle::svgx
