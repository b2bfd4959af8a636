// Finding one's way through raw JSON text without parsing it: for callers that keep a member's
// text as it was written, or read a value that is still arriving.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantle::json {

// The first position from pos that is not JSON white space (space, tab, line feed, carriage
// return); text.size() when there is none.
size_t SkipSpace(std::string_view text, size_t pos);

// Where the value that starts at text[pos] ends: just past its closing quote or bracket, or for
// a number or a literal at the first white space, ',', '}' or ']' (or the end of the text).
// std::string_view::npos when pos is at the end or the text ends inside a string, an object or
// an array. Only strings (with their escapes) and the nesting are followed, nothing is checked:
// a caller that needs valid JSON parses it first.
size_t SkipValue(std::string_view text, size_t pos);

}  // namespace vantle::json
