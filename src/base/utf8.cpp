/*
 * Decodes and encodes UTF-8 by hand and builds the counting, checking, repairing and cutting of
 * text on top of that. The walks step forward by the size Decode reports, which is at least 1
 * before the end of the text, so they terminate on malformed input too. The functions keep no
 * state between calls, and the cuts return views into the caller's bytes.
 */
#include "base/utf8.h"

namespace vantle::base::utf8 {

Decoded Decode(std::string_view s, size_t i) noexcept {
  if (i >= s.size()) return {kRuneError, 0};
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c0 = b(0);
  if (c0 < 0x80) return {c0, 1};
  size_t left = s.size() - i;
  // The bound is tested before the byte is read, so a sequence truncated by the end of s fails
  // here without reading past it.
  auto cont = [&](size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
  // Lead bytes C0 and C1 are left out because they could only encode values below 0x80. For C3 A9
  // the result is (3 << 6) | 0x29 = 0xE9, é.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return {kRuneError, 1};
    return {static_cast<char32_t>(((c0 & 0x1F) << 6) | (b(1) & 0x3F)), 2};
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    // Only the lead byte is consumed on failure, so the bytes after it are decoded afresh and a
    // valid character among them is not lost.
    if (!cont(1) || !cont(2)) return {kRuneError, 1};
    if (c0 == 0xE0 && b(1) < 0xA0) return {kRuneError, 1};  // overlong
    if (c0 == 0xED && b(1) > 0x9F) return {kRuneError, 1};  // surrogate
    return {static_cast<char32_t>(((c0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F)), 3};
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return {kRuneError, 1};
    if (c0 == 0xF0 && b(1) < 0x90) return {kRuneError, 1};  // overlong
    if (c0 == 0xF4 && b(1) > 0x8F) return {kRuneError, 1};  // above U+10FFFF
    return {static_cast<char32_t>(((c0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) |
                                  ((b(2) & 0x3F) << 6) | (b(3) & 0x3F)),
            4};
  }
  // Reached by stray continuation bytes, C0, C1 and F5 to FF, none of which can start a character.
  return {kRuneError, 1};
}

void Append(std::string& out, char32_t r) {
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    // For U+20AC the three bytes are E0 | 2, 80 | 02 and 80 | 2C, that is E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

size_t Count(std::string_view s) noexcept {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : Decode(s, i).size;
  }
  return n;
}

bool Valid(std::string_view s) noexcept {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    Decoded d = Decode(s, i);
    if (!IsValidAt(d)) return false;
    i += d.size;
  }
  return true;
}

std::string ToValid(std::string_view s) {
  std::string out;
  // Enough for valid input; each bad byte grows from one byte to three, so the string may still
  // have to grow.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    Decoded d = Decode(s, i);
    if (IsValidAt(d)) {
      out.append(s.substr(i, d.size));
    } else {
      Append(out, kRuneError);
    }
    i += d.size;
  }
  return out;
}

std::string_view CutBytes(std::string_view s, size_t max_bytes) noexcept {
  if (s.size() <= max_bytes) return s;
  size_t end = 0;
  while (end < s.size()) {
    size_t n = Decode(s, end).size;
    // With "aé€" and a limit of 5, end goes 1, 3, and the next step would reach 6, so the cut
    // stays at 3.
    if (end + n > max_bytes) break;
    end += n;
  }
  return s.substr(0, end);
}

std::string_view CutChars(std::string_view s, size_t max_chars) noexcept {
  size_t end = 0;
  for (size_t k = 0; k < max_chars && end < s.size(); ++k) end += Decode(s, end).size;
  return s.substr(0, end);
}

}  // namespace vantle::base::utf8
