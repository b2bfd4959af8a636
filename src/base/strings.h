// Unicode-aware string helpers with Go's semantics (strings and unicode packages), built on
// ICU's character data. Text is UTF-8; an invalid byte counts as one U+FFFD character, which
// is neither space nor printable.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantle::base {

// unicode.IsSpace: the Unicode White_Space characters ('\t', '\n', '\v', '\f', '\r', ' ',
// U+0085, U+00A0, U+2000..U+200A, U+3000, ...).
bool IsSpace(char32_t r);

// unicode.IsPrint: letters, marks, numbers, punctuation, symbols and the ASCII space. Other
// spaces (U+00A0), controls and format characters (U+00AD, U+200B) are not printable.
bool IsPrint(char32_t r);

// strings.TrimSpace: s without leading and trailing white space.
std::string_view TrimSpace(std::string_view s);

// strings.Fields: the pieces of s between runs of white space; none for an all-space s.
std::vector<std::string_view> Fields(std::string_view s);

// strings.EqualFold: equal under simple Unicode case folding ("Straße" and "STRAßE" are equal,
// "K" and the Kelvin sign too; "ß" and "SS" are not).
bool EqualFold(std::string_view a, std::string_view b);

// strings.ToLower / strings.ToUpper: every character mapped by its Unicode simple case
// mapping (so "ß" stays "ß" in upper case, as in Go); invalid bytes become U+FFFD.
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// ASCII-only lower case, for protocol tokens (header names, schemes, file extensions).
std::string AsciiToLower(std::string_view s);

// strings.Split: the pieces of s between each sep. An empty s gives one empty piece; an empty
// sep splits after each UTF-8 character.
std::vector<std::string_view> Split(std::string_view s, std::string_view sep);

// strings.Cut: the text before and after the first sep, and whether sep was found (when not,
// before is s and after is empty).
struct CutResult {
  std::string_view before;
  std::string_view after;
  bool found = false;
};
CutResult Cut(std::string_view s, std::string_view sep);

// strings.ReplaceAll: every non-overlapping old replaced, left to right. An empty old matches
// before each UTF-8 character and at the end.
std::string ReplaceAll(std::string_view s, std::string_view old, std::string_view with);

// The shortest decimal text of v that reads back as v, never with an exponent ("0.1",
// "10000000"); "0" for not-a-number and infinities.
std::string PlainNumber(double v);

}  // namespace vantle::base
