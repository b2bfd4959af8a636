/*
 * Pretty-prints HTML line by line. formatHTML passes each over-long line to formatTag, which has
 * parseOpenTag take the tag apart and formatAttr write each attribute, wrapping class values at
 * white space and style values at the cuts found by splitStyleDecls. Breaks are added only inside
 * the tag, never in the element's text, so the content is not changed. Whatever the parser cannot
 * read comes back as it was.
 */
#include "execute/html/html_format.h"

namespace vantle::execute {
namespace {

// Leaves out the line break, since the tag parser gets single lines; class values are split with
// isSpace, which includes it.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }

bool isSpace(char c) { return isBlank(c) || c == '\n'; }

// The class names of a class value, split at runs of white space.
std::vector<std::string> classTokens(std::string_view v) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && isSpace(v[i])) ++i;
    std::size_t start = i;
    while (i < v.size() && !isSpace(v[i])) ++i;
    // Trailing white space leaves an empty piece at the end, which is not a class name.
    if (i > start) out.emplace_back(v.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::string formatHTML(std::string_view html) {
  std::string out;
  out.reserve(html.size() + html.size() / 8);
  std::size_t start = 0;
  while (true) {
    std::size_t end = html.find('\n', start);
    std::string_view line = html.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The indent counts towards the length, and a line of exactly formatWidth bytes stays as it
    // is.
    if (line.size() > formatWidth) {
      out += formatTag(line);
    } else {
      out += line;
    }
    // Text that ends in a line break has one last empty line, so the output ends in the same way
    // as the input.
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string formatTag(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  std::string_view indent = line.substr(0, n);
  std::string_view rest = line.substr(n);
  if (!rest.starts_with('<') || rest.starts_with("</")) return std::string(line);
  std::optional<openTag> tag = parseOpenTag(rest);
  if (!tag || tag->attrs.empty()) return std::string(line);
  std::string inner = std::string(indent) + "  ";
  std::string out;
  // Room for about eight wrapped lines per attribute, each with the deeper indent that formatAttr
  // uses.
  out.reserve(line.size() + 8 * tag->attrs.size() * (inner.size() + 2));
  out.append(indent).append("<").append(tag->name).append("\n");
  for (const htmlAttr& a : tag->attrs) out += formatAttr(inner, a);
  // The tail is written unwrapped, so a long element text can still pass the width.
  out.append(indent).append(tag->tail);
  return out;
}

std::optional<openTag> parseOpenTag(std::string_view text) {
  if (!text.starts_with('<')) return std::nullopt;
  std::size_t i = 1;
  while (i < text.size() && !isBlank(text[i]) && text[i] != '/' && text[i] != '>') ++i;
  if (i == 1) return std::nullopt;
  openTag tag;
  tag.name = std::string(text.substr(1, i - 1));
  while (true) {
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '>' || text.substr(i).starts_with("/>")) {
      tag.tail = std::string(text.substr(i));
      return tag;
    }
    std::size_t start = i;
    while (i < text.size() && !isBlank(text[i]) && text[i] != '/' && text[i] != '=' && text[i] != '>') ++i;
    // An "=" with no name before it also gives an empty name.
    if (i == start) return std::nullopt;  // a stray "/" inside the tag
    htmlAttr a;
    a.name = std::string(text.substr(start, i - start));
    if (i < text.size() && text[i] == '=') {
      ++i;
      // The quote must follow the "=" directly. Single-quoted and unquoted values give up here,
      // which leaves the line unchanged.
      if (i >= text.size() || text[i] != '"') return std::nullopt;
      // The value runs to the next double quote, so a ">" or "/" inside it does not end the tag.
      std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      a.value = std::string(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      a.bare = true;
    }
    tag.attrs.push_back(std::move(a));
  }
}

std::string formatAttr(std::string_view indent, const htmlAttr& a) {
  std::string out(indent);
  out += a.name;
  if (a.bare) return out + "\n";
  std::string oneLine = out + "=\"" + a.value + "\"";
  if (oneLine.size() <= formatWidth) return oneLine + "\n";
  std::vector<std::string> tokens;
  if (a.name == "class") {
    tokens = classTokens(a.value);
  } else if (a.name == "style") {
    tokens = splitStyleDecls(a.value);
  }
  // Other attributes have no tokens and a single token has no place to break, so both stay on one
  // line whatever their length.
  if (tokens.size() < 2) return oneLine + "\n";
  // The added line breaks become part of the value. Class lists and style declarations allow white
  // space between their items; other values, such as an address, could change their meaning.
  out += "=\"\n";
  std::string lead = std::string(indent) + "  ";
  std::string cur = lead;
  bool holds = false;
  for (const std::string& t : tokens) {
    // With 90 bytes on the line, a token of 9 bytes still fits (90 + 1 + 9 = 100) and one of 10
    // starts a new line. Without holds, a first token wider than the line would put out a line of
    // nothing but indent.
    if (holds && cur.size() + 1 + t.size() > formatWidth) {
      out.append(cur).append("\n");
      cur = lead;
      holds = false;
    }
    // A style token keeps its own leading blank, so two blanks can stand between declarations.
    if (holds) cur += ' ';
    cur += t;
    holds = true;
  }
  out.append(cur).append("\n");
  out.append(indent).append("\"\n");
  return out;
}

// Scans once, tracking parenthesis depth and the open quote; the pieces put together give back the
// input exactly.
std::vector<std::string> splitStyleDecls(std::string_view style) {
  std::vector<std::string> out;
  std::size_t start = 0;
  int depth = 0;
  char quote = 0;  // 0, '"' (opened by "&quot;") or '\''
  for (std::size_t i = 0; i < style.size(); ++i) {
    char c = style[i];
    if (c == '&') {
      // Relies on the value being escaped: a bare "&" would take everything up to the next ";"
      // with it.
      std::size_t semi = style.find(';', i + 1);
      if (semi != std::string_view::npos) {
        if (style.substr(i, semi - i + 1) == "&quot;") {
          if (quote == 0) {
            quote = '"';
          } else if (quote == '"') {
            quote = 0;
          }
        }
        i = semi;  // the reference's ";" never ends a declaration
        continue;
      }
    }
    if (c == '\'') {
      if (quote == 0) {
        quote = '\'';
      } else if (quote == '\'') {
        quote = 0;
      }
      continue;
    }
    if (quote != 0) continue;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A stray ")" must not push the depth below zero, or no later ";" would be at depth 0:
      // "a:1);b:2" is still cut after the ")" and its ";".
      if (depth > 0) --depth;
    } else if (c == ';' && depth == 0) {
      out.emplace_back(style.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  // Takes a last declaration without ";", and also the whole rest after a parenthesis or quote
  // that is never closed.
  if (start < style.size()) out.emplace_back(style.substr(start));
  return out;
}

}  // namespace vantle::execute
