/*
 * Turns names into two comparable forms by walking them one decoded code point at a time, with ICU
 * deciding case and letters. The two functions are independent and keep no state between calls.
 */
#include "icons/names.h"

#include <unicode/uchar.h>

#include "base/strings.h"
#include "base/utf8.h"

namespace vantle::icons {

std::string kebab(std::string_view s) {
  s = base::TrimSpace(s);
  std::string out;
  out.reserve(s.size() + 4);
  char32_t prev = 0;
  bool first = true;
  for (size_t i = 0; i < s.size();) {
    const base::utf8::Decoded d = base::utf8::Decode(s, i);
    const char32_t r = d.rune;
    if (r == ' ' || r == '_' || r == '-' || base::IsSpace(r)) {
      if (!out.empty() && out.back() != '-') out += '-';
    } else if (u_isupper(static_cast<UChar32>(r))) {
      // prev is the input character, not the output: in "HTML5" each later capital follows a
      // capital, so no "-" goes in; in "Arrow2Up" the digit before "U" brings one.
      if (!first && (u_islower(static_cast<UChar32>(prev)) || u_isdigit(static_cast<UChar32>(prev))) &&
          !(!out.empty() && out.back() == '-')) {
        out += '-';
      }
      base::utf8::Append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(r))));
    } else if (d.rune == base::utf8::kRuneError && d.size == 1) {
      out.append(s.substr(i, 1));  // a stray byte passes through as it is
    } else {
      out.append(s.substr(i, d.size));
    }
    prev = r;
    first = false;
    i += d.size;
  }
  const size_t b = out.find_first_not_of('-');
  if (b == std::string::npos) return {};
  const size_t e = out.find_last_not_of('-');
  return out.substr(b, e - b + 1);
}

std::string compact(std::string_view s) {
  // Dots must be spelled out first, since the loop below drops punctuation: ".NET" becomes
  // "dotnet", while "C++" keeps just "c".
  const std::string lower = base::ToLower(base::ReplaceAll(s, ".", "dot"));
  std::string out;
  out.reserve(lower.size());
  for (size_t i = 0; i < lower.size();) {
    const base::utf8::Decoded d = base::utf8::Decode(lower, i);
    const auto r = static_cast<UChar32>(d.rune);
    if (u_isalpha(r) || u_isdigit(r)) out.append(lower, i, d.size);
    i += d.size;
  }
  return out;
}

}  // namespace vantle::icons
