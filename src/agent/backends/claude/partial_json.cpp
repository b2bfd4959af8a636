#include "agent/backends/claude/partial_json.h"

#include "json/skip.h"

namespace vantle::agent {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t skipSpace(std::string_view text, size_t pos) {
  while (pos < text.size() && isSpace(text[pos])) ++pos;
  return pos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at pos, or -1.
long hex4(std::string_view text, size_t pos) {
  if (pos + 4 > text.size()) return -1;
  long v = 0;
  for (size_t i = pos; i < pos + 4; ++i) {
    const int d = hexValue(text[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The range of r picks one to four bytes. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29
// give C3 A9.
void appendUTF8(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

}  // namespace

unicodeResult readUnicode(std::string_view text, size_t pos) {
  const long first = hex4(text, pos);
  if (first < 0) return {};
  if (first < 0xD800 || first > 0xDFFF) return {static_cast<char32_t>(first), 4, true};
  // The size test comes first, so both index reads stay inside the text. A surrogate without a
  // second escape is not ok, which makes readString stop there.
  if (pos + 6 > text.size() || text[pos + 4] != '\\' || text[pos + 5] != 'u') return {};
  const long second = hex4(text, pos + 6);
  if (second < 0) return {};
  if (first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF) {
    // Each half carries ten bits. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const char32_t r = 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) +
                       (static_cast<char32_t>(second) - 0xDC00);
    return {r, 10, true};
  }
  return {U'\uFFFD', 10, true};
}

readStringResult readString(std::string_view text, size_t pos) {
  readStringResult r;
  // Decoded text is never longer than its encoding, so one buffer of that size takes it all;
  // the whole input of a call is decoded again on every delta, so this loop is hot.
  std::string& out = r.str.value;
  out.resize(pos + 1 < text.size() ? text.size() - pos - 1 : 0);
  char* w = out.data();
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = pos + 1;
  // Stands for an incomplete string; only the closing quote moves next back from the end of the
  // text.
  r.next = n;
  while (i < n) {
    const char c = p[i];
    if (c != '"' && c != '\\') {
      *w++ = c;
      ++i;
      continue;
    }
    if (c == '"') {
      r.str.complete = true;
      r.next = i + 1;
      break;
    }
    if (i + 1 >= n) break;  // a backslash as the last character
    const char e = p[i + 1];
    switch (e) {
      case 'b': *w++ = '\b'; break;
      case 'f': *w++ = '\f'; break;
      case 'n': *w++ = '\n'; break;
      case 'r': *w++ = '\r'; break;
      case 't': *w++ = '\t'; break;
      case 'u': {
        const unicodeResult u = readUnicode(text, i + 2);
        // An escape that is cut short or malformed ends the string as incomplete, keeping what was
        // decoded before it.
        if (!u.ok) {
          out.resize(static_cast<size_t>(w - out.data()));
          return r;
        }
        std::string utf8;
        appendUTF8(utf8, u.rune);
        for (char b : utf8) *w++ = b;
        // Two for the backslash and the u, plus 4 or 10, so i moves 6 or 12; continue bypasses the
        // shared step of 2 below.
        i += 2 + u.used;
        continue;
      }
      // Covers the escaped quote, backslash and slash; an unknown escape also yields its bare
      // character.
      default: *w++ = e; break;
    }
    i += 2;
  }
  out.resize(static_cast<size_t>(w - out.data()));
  return r;
}

long skipValue(std::string_view text, size_t pos) {
  const size_t end = json::SkipValue(text, pos);
  if (end == std::string_view::npos) return -1;
  const size_t next = json::SkipSpace(text, end);
  // The delimiter proves that the value has ended: a text stopping after 12 may go on as 123, so
  // it gives -1.
  if (next >= text.size() || (text[next] != ',' && text[next] != ']' && text[next] != '}')) {
    return -1;
  }
  return static_cast<long>(next);
}

std::map<std::string, partialString> partialStrings(std::string_view text) {
  std::map<std::string, partialString> out;
  size_t i = skipSpace(text, 0);
  if (i >= text.size() || text[i] != '{') return out;
  ++i;
  for (;;) {
    i = skipSpace(text, i);
    if (i >= text.size() || text[i] != '"') break;
    readStringResult key = readString(text, i);
    if (!key.str.complete) break;
    i = skipSpace(text, key.next);
    if (i >= text.size() || text[i] != ':') break;
    i = skipSpace(text, i + 1);
    if (i >= text.size()) break;
    if (text[i] == '"') {
      readStringResult value = readString(text, i);
      // Read before value.str is moved into the map; value.next is a plain number and stays usable
      // after the move.
      const bool complete = value.str.complete;
      out[std::move(key.str.value)] = std::move(value.str);
      if (!complete) break;
      i = value.next;
    } else {
      const long end = skipValue(text, i);
      if (end < 0) break;
      i = static_cast<size_t>(end);
    }
    i = skipSpace(text, i);
    // The closing brace, the end of the text and a stray character such as "]" all end the walk
    // here.
    if (i >= text.size() || text[i] != ',') break;
    ++i;
  }
  return out;
}

}  // namespace vantle::agent
