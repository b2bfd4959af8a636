// The pretty-printer of exported HTML: an over-long opening tag is broken into one attribute per
// line, and long class and style values are wrapped into lines of whole classes or declarations,
// so that exported markup reads well in an editor. Lines it cannot take apart stay as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::execute {

// The line width, in bytes, above which a line is reformatted and an attribute wrapped.
inline constexpr std::size_t formatWidth = 100;

// One attribute of an opening tag. `value` is kept as written, without its quotes; a bare
// attribute is written without "=" and value.
struct htmlAttr {
  std::string name;
  std::string value;
  bool bare = false;
};

// An opening tag taken apart. `tail` is the text from the closing ">" or "/>" to the end of the
// line, such as the element's text and its closing tag.
struct openTag {
  std::string name;
  std::vector<htmlAttr> attrs;
  std::string tail;
};

// Every line of `html` longer than formatWidth bytes replaced by formatTag(line).
std::string formatHTML(std::string_view html);

// One line with an opening tag broken into the indent, "<" and the tag name, one attribute per
// line two blanks deeper, and the indent with the tail. Returned unchanged when it holds no
// opening tag with attributes that closes on this line.
std::string formatTag(std::string_view line);

// The opening tag at the start of `text` (which begins with "<"). Empty when the name is empty,
// an attribute value is not double-quoted, or the tag does not close within the text.
std::optional<openTag> parseOpenTag(std::string_view text);

// One attribute written at `indent`, ending in a line break. A long class or style value is
// wrapped into lines of whole classes or declarations; any other value stays on one line.
std::string formatAttr(std::string_view indent, const htmlAttr& a);

// The declarations of an HTML-escaped style value, each with its leading blanks and trailing ";".
// A ";" inside parentheses, quotes or a character reference ends no declaration.
std::vector<std::string> splitStyleDecls(std::string_view style);

}  // namespace vantle::execute
