/*
 * Handles UTF-8 text a character at a time: Next decodes at a byte offset and the loops advance by
 * the size it reports, so invalid bytes are stepped over singly. ASCII is settled by plain
 * comparisons and ICU answers for the rest. Trimming, splitting and cutting return views into the
 * caller's text, which must outlive them; case mapping and replacing build new strings.
 */
#include "base/strings.h"

#include <charconv>
#include <cmath>

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace vantle::base {

namespace {

// The next character of s at byte i; invalid bytes come back as U+FFFD of width one.
utf8::Decoded Next(std::string_view s, size_t i) {
  // The caller must make sure that i is inside s.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  return utf8::Decode(s, i);
}

bool IsAsciiSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An invalid byte reaches map as U+FFFD, so it is not kept as it was. The result may differ in
// length from s; the reserve is just a first guess.
template <class Map>
std::string MapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = Next(s, i);
    utf8::Append(out, map(d.rune));
    i += d.size;
  }
  return out;
}

}  // namespace

bool IsSpace(char32_t r) {
  if (r < 0x80) return IsAsciiSpace(static_cast<unsigned char>(r));
  // The range check comes first because ICU takes a signed 32-bit value.
  return r <= utf8::kMaxRune && u_isUWhiteSpace(static_cast<UChar32>(r));
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (r > utf8::kMaxRune) return false;
  // Letters, marks, numbers, punctuation and symbols. Separators are left out, so a no-break space
  // is not printable although the ASCII space is.
  constexpr uint32_t kGraphic = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  return (U_GET_GC_MASK(static_cast<UChar32>(r)) & kGraphic) != 0;
}

// Scans forward throughout, which avoids looking for character starts backwards. For " a b " start
// is 1 and end moves to 2, then 4, giving "a b". Text that is all space leaves start at the end
// and gives an empty view.
std::string_view TrimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    utf8::Decoded d = Next(s, start);
    if (!utf8::IsValidAt(d) || !IsSpace(d.rune)) break;
    start += d.size;
  }
  size_t end = start;  // just past the last character that is not space
  for (size_t i = start; i < s.size();) {
    utf8::Decoded d = Next(s, i);
    i += d.size;
    if (!utf8::IsValidAt(d) || !IsSpace(d.rune)) end = i;
  }
  return s.substr(start, end - start);
}

// A field is emitted when space follows it, so runs of space give no empty fields: " a  b" yields
// "a" and "b".
std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t field_start = 0;
  bool in_field = false;
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = Next(s, i);
    bool space = utf8::IsValidAt(d) && IsSpace(d.rune);
    if (space && in_field) {
      out.push_back(s.substr(field_start, i - field_start));
      in_field = false;
    } else if (!space && !in_field) {
      field_start = i;
      in_field = true;
    }
    i += d.size;
  }
  // The last field has no space after it to close it.
  if (in_field) out.push_back(s.substr(field_start));
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  // Separate offsets, because characters that match may differ in length: "k" is one byte, the
  // Kelvin sign U+212A three, and they fold alike.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    utf8::Decoded x = Next(a, i);
    utf8::Decoded y = Next(b, j);
    i += x.size;
    j += y.size;
    if (x.rune == y.rune) continue;
    if (x.rune < 0x80 && y.rune < 0x80) {
      auto lower = [](char32_t r) { return r >= 'A' && r <= 'Z' ? r + ('a' - 'A') : r; };
      if (lower(x.rune) == lower(y.rune)) continue;
      return false;
    }
    // Two characters are equal under simple folding when they fold to the same character.
    if (u_foldCase(static_cast<UChar32>(x.rune), U_FOLD_CASE_DEFAULT) !=
        u_foldCase(static_cast<UChar32>(y.rune), U_FOLD_CASE_DEFAULT)) {
      return false;
    }
  }
  // Text left over on either side means unequal, as with "a" and "ab".
  return i == a.size() && j == b.size();
}

std::string ToLower(std::string_view s) {
  return MapRunes(s, [](char32_t r) -> char32_t {
    if (r < 0x80) return r >= 'A' && r <= 'Z' ? r + ('a' - 'A') : r;
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(r)));
  });
}

// Maps one character to one character, so "ß" stays as it is and doesn't become "SS".
std::string ToUpper(std::string_view s) {
  return MapRunes(s, [](char32_t r) -> char32_t {
    if (r < 0x80) return r >= 'a' && r <= 'z' ? r - ('a' - 'A') : r;
    return static_cast<char32_t>(u_toupper(static_cast<UChar32>(r)));
  });
}

// Bytes of multi-byte characters lie outside A to Z, so they pass unchanged and the length stays
// the same.
std::string AsciiToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

// An empty sep gives one view per character, and none for an empty s. Otherwise there is one more
// piece than matches, empty ones included: "a,,b" gives "a", "", "b", and an empty s gives one
// empty piece.
std::vector<std::string_view> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  if (sep.empty()) {
    for (size_t i = 0; i < s.size();) {
      size_t n = Next(s, i).size;
      out.push_back(s.substr(i, n));
      i += n;
    }
    return out;
  }
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    if (at == std::string_view::npos) break;
    out.push_back(s.substr(start, at - start));
    start = at + sep.size();
  }
  out.push_back(s.substr(start));
  return out;
}

// Cuts at the first match: "k=v=w" at "=" gives "k" and "v=w".
CutResult Cut(std::string_view s, std::string_view sep) {
  size_t at = s.find(sep);
  if (at == std::string_view::npos) return {s, {}, false};
  return {s.substr(0, at), s.substr(at + sep.size()), true};
}

std::string ReplaceAll(std::string_view s, std::string_view old, std::string_view with) {
  std::string out;
  if (old.empty()) {
    // As in Go: the replacement goes before every character and at the end.
    out.append(with);
    for (size_t i = 0; i < s.size();) {
      size_t n = Next(s, i).size;
      out.append(s.substr(i, n));
      out.append(with);
      i += n;
    }
    return out;
  }
  out.reserve(s.size());
  size_t start = 0;
  for (;;) {
    size_t at = s.find(old, start);
    if (at == std::string_view::npos) break;
    out.append(s.substr(start, at - start));
    out.append(with);
    // Continues in s after the match, so matches don't overlap and inserted text isn't searched
    // again: replacing "a" by "aa" in "aa" gives "aaaa" and ends.
    start = at + old.size();
  }
  out.append(s.substr(start));
  return out;
}

std::string PlainNumber(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[400];  // a double written out in full digits takes at most 309 before the point
  // Fixed format without a precision writes the fewest digits that read back as v, with no
  // exponent. Tiny values are the long ones: 5e-324 takes 326 characters, which is why the buffer
  // exceeds 309.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

}  // namespace vantle::base
