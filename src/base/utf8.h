// UTF-8 helpers with Go's conventions: an invalid byte decodes as U+FFFD of width one, so walks
// always make progress and counts treat each bad byte as one character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantle::base::utf8 {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct Decoded {
  char32_t rune;  // kRuneError for an invalid byte (or an encoded U+FFFD)
  size_t size;    // bytes consumed: 1 to 4; 1 for an invalid byte; 0 only at the end
};

// Decodes the character starting at byte i of s. Overlong forms, surrogates and values above
// U+10FFFF are invalid.
Decoded Decode(std::string_view s, size_t i = 0) noexcept;

// True when the decoded character is a real one, not an invalid byte.
inline bool IsValidAt(const Decoded& d) noexcept { return d.rune != kRuneError || d.size == 3; }

// Appends the encoding of r (U+FFFD for surrogates and values out of range).
void Append(std::string& out, char32_t r);

// Number of characters; each invalid byte counts as one.
size_t Count(std::string_view s) noexcept;

// True when s is entirely well-formed UTF-8.
bool Valid(std::string_view s) noexcept;

// s with every invalid byte replaced by U+FFFD.
std::string ToValid(std::string_view s);

// The longest prefix of s of at most max_bytes bytes that does not split a character.
std::string_view CutBytes(std::string_view s, size_t max_bytes) noexcept;

// The prefix of s holding its first max_chars characters.
std::string_view CutChars(std::string_view s, size_t max_chars) noexcept;

}  // namespace vantle::base::utf8
