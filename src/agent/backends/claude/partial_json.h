// Reading the string members of a JSON object whose text may end anywhere: what an agent
// program has written so far of a tool call's input. Used to run a script while it is still
// being written.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace vantle::agent {

// A string member decoded so far.
struct partialString {
  std::string value = {};
  bool complete = false;  // the closing quote was seen

  bool operator==(const partialString&) const = default;
};

// The string members of the top-level object in text, by name (a later member of the same name
// replaces an earlier one). Reading stops at the first incomplete key, the first incomplete
// string value (which is kept, as incomplete) or a value that cannot be passed over.
std::map<std::string, partialString> partialStrings(std::string_view text);

// Decodes the string whose opening quote is at pos. next is the position after the closing
// quote when the string is complete.
struct readStringResult {
  partialString str = {};
  size_t next = 0;
};
readStringResult readString(std::string_view text, size_t pos);

// Decodes a \u escape whose first hex digit is at pos: a code point and the characters used
// (4, or 10 for a surrogate pair with its second escape), or nothing when the text has too few
// characters, bad hex digits or lacks the second escape of a high or low surrogate. A pair that
// is not high followed by low gives U+FFFD.
struct unicodeResult {
  char32_t rune = 0;
  size_t used = 0;
  bool ok = false;
};
unicodeResult readUnicode(std::string_view text, size_t pos);

// The position of the ",", "]" or "}" that follows the value at pos (past white space); -1 when
// the text ends first (an incomplete string included) or something else follows the value.
long skipValue(std::string_view text, size_t pos);

}  // namespace vantle::agent
