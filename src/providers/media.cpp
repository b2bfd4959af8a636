/*
 * Maps image media types to file extensions and back through one fixed table, and names the type
 * of raw bytes by comparing them with known signatures. extForMime reduces its text with
 * parseMediaType before the lookup, so letter case, outer blanks and parameters do not matter.
 * sniffContentType tries groups of signatures in a fixed order and, when none fits, decides by
 * whether control bytes occur; extForBytes narrows that answer to three extensions. The tables are
 * constants, and the functions keep no state between calls.
 */
#include "providers/media.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/strings.h"

namespace vantle::providers {
namespace {

struct MediaType {
  std::string_view type;
  // The order counts: extForMime takes the first entry, so "tif tiff" files image/tiff under
  // "tif".
  std::string_view exts;  // blank-separated, sorted, without dots
};

// Image formats the services answer with, and the extensions each is filed under.
constexpr std::array<MediaType, 10> kMediaTypes{{
    {"image/avif", "avif"},
    {"image/bmp", "bmp"},
    {"image/gif", "gif"},
    {"image/jpeg", "jpeg jpg"},
    {"image/png", "png"},
    {"image/svg+xml", "svg"},
    {"image/tiff", "tif tiff"},
    {"image/vnd.microsoft.icon", "ico"},
    {"image/webp", "webp"},
    {"image/x-icon", "ico"},
}};

// Blanks, control bytes, DEL, non-ASCII bytes and the listed separators are refused. The slash is
// among the separators, so parseMediaType rejects a second one, as in "a/b/c".
bool isTokenChar(unsigned char ch) {
  if (ch <= 0x20 || ch >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(ch)) ==
         std::string_view::npos;
}

// "type/subtype" in lower case, or "" when the text is no media type.
std::string parseMediaType(std::string_view text) {
  // Parameters are cut before trimming: "IMAGE/JPEG; q=0.9" becomes "IMAGE/JPEG" and is returned
  // as "image/jpeg". Without a semicolon, find gives npos and substr keeps the whole text.
  std::string_view main = base::TrimSpace(text.substr(0, text.find(';')));
  const size_t slash = main.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == main.size()) return "";
  for (size_t i = 0; i < main.size(); ++i) {
    if (i != slash && !isTokenChar(static_cast<unsigned char>(main[i]))) return "";
  }
  return base::AsciiToLower(main);
}

// --- Sniffing ---------------------------------------------------------------------------

constexpr size_t kSniffLen = 512;

// Vertical tab (0x0B) is left out here and counts as binary in isBinaryByte.
bool isWS(unsigned char b) { return b == '\t' || b == '\n' || b == '\x0c' || b == '\r' || b == ' '; }

// A tag that opens an HTML document: the name in any letter case, then a blank or ">".
bool htmlSig(std::string_view data, std::string_view pat) {
  // The extra byte keeps the read of data[pat.size()] below in range. That byte is also what stops
  // "<B" from matching "<BODY>".
  if (data.size() < pat.size() + 1) return false;
  for (size_t i = 0; i < pat.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(data[i]);
    const unsigned char p = static_cast<unsigned char>(pat[i]);
    // Clearing bit 0x20 turns 'p' (0x70) into 'P' (0x50). It is done only where the pattern has a
    // letter, since '<' (0x3C) would become 0x1C; patterns must therefore be in upper case.
    if (p >= 'A' && p <= 'Z') b &= 0xDF;
    if (b != p) return false;
  }
  const char tt = data[pat.size()];
  return tt == ' ' || tt == '>';
}

// A signature with bytes that may vary: mask 0xFF demands the byte in pat, mask 0x00 accepts any
// byte. mask must be at least as long as pat, and pat must hold 0x00 wherever mask does, or the
// entry can never match.
struct Masked {
  std::string_view mask;
  std::string_view pat;
  std::string_view type;
};

bool maskedMatch(std::string_view data, const Masked& m) {
  if (data.size() < m.pat.size()) return false;
  for (size_t i = 0; i < m.pat.size(); ++i) {
    if ((static_cast<unsigned char>(data[i]) & static_cast<unsigned char>(m.mask[i])) !=
        static_cast<unsigned char>(m.pat[i])) {
      return false;
    }
  }
  return true;
}

using namespace std::string_view_literals;

constexpr std::string_view kHTMLTags[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",     "<BODY",   "<BR", "<P",   "<!--",
};

// The zero mask bytes accept any value but must be present, so a match needs at least four bytes
// of data. These marks are tested before the binary check because UTF-16 text is full of zero
// bytes: 'A' is 41 00 in little-endian order.
const Masked kBOMs[] = {
    {"\xFF\xFF\x00\x00"sv, "\xFE\xFF\x00\x00"sv, "text/plain; charset=utf-16be"},
    {"\xFF\xFF\x00\x00"sv, "\xFF\xFE\x00\x00"sv, "text/plain; charset=utf-16le"},
    {"\xFF\xFF\xFF\x00"sv, "\xEF\xBB\xBF\x00"sv, "text/plain; charset=utf-8"},
};

struct Exact {
  std::string_view sig;
  std::string_view type;
};

// The sv suffix is needed wherever a signature holds a zero byte. Without it the view would end at
// the first zero, and one that starts with zero would be empty and match all data.
const Exact kExact[] = {
    {"%PDF-", "application/pdf"},
    {"%!PS-Adobe-", "application/postscript"},
    {"\x00\x00\x01\x00"sv, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, "image/x-icon"},
    {"BM", "image/bmp"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"\x89PNG\x0D\x0A\x1A\x0A"sv, "image/png"},
    {"\xFF\xD8\xFF"sv, "image/jpeg"},
    {"\x1A\x45\xDF\xA3"sv, "video/webm"},
    {"\x00\x01\x00\x00"sv, "font/ttf"},
    {"OTTO", "font/otf"},
    {"ttcf", "font/collection"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
    {"\x1F\x8B\x08"sv, "application/x-gzip"},
    {"PK\x03\x04"sv, "application/zip"},
    {"Rar!\x1A\x07\x00"sv, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"},
    {"\x00\x61\x73\x6D"sv, "application/wasm"},
};

// The four masked-out bytes after RIFF or FORM are the chunk size, which differs by file; the name
// after them tells WebP, AVI and WAVE apart. Splitting the literal before "AIFF" and "AVI " keeps
// the 'A' from being read as another hex digit of \x00.
const Masked kMaskedMedia[] = {
    {"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
     "RIFF\x00\x00\x00\x00WEBPVP"sv, "image/webp"},
    {"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "FORM\x00\x00\x00\x00" "AIFF"sv,
     "audio/aiff"},
    {"\xFF\xFF\xFF"sv, "ID3", "audio/mpeg"},
    {"\xFF\xFF\xFF\xFF\xFF"sv, "OggS\x00"sv, "application/ogg"},
    {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "MThd\x00\x00\x00\x06"sv, "audio/midi"},
    {"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00" "AVI "sv,
     "video/avi"},
    {"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00" "WAVE"sv,
     "audio/wave"},
};

// ESC (0x1B) is not binary, nor are bytes from 0x80 up, so UTF-8 text passes as text.
bool isBinaryByte(unsigned char b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

}  // namespace

// Text that does not parse becomes "", which equals no table entry, so it ends at the same "png"
// as an unknown type.
std::string extForMime(std::string_view mediaType) {
  const std::string type = parseMediaType(mediaType);
  for (const MediaType& m : kMediaTypes) {
    if (m.type != type) continue;
    const std::string_view first = m.exts.substr(0, m.exts.find(' '));
    if (first == "jpg" || first == "jpeg") return "jpg";
    return std::string(first);
  }
  return "png";
}

// The first entry listing the extension wins: "ico" gives "image/vnd.microsoft.icon", although
// image/x-icon lists it too. A leading dot is not removed, so ".png" finds nothing.
std::string mimeForExt(std::string_view ext) {
  const std::string want = base::AsciiToLower(ext);
  for (const MediaType& m : kMediaTypes) {
    for (std::string_view e : base::Split(m.exts, " ")) {
      if (e == want) return std::string(m.type);
    }
  }
  return "";
}

std::string sniffContentType(std::string_view data) {
  data = data.substr(0, kSniffLen);
  size_t firstNonWS = 0;
  // Only the HTML, XML and plain text tests skip leading blanks. The other signatures are compared
  // from the very first byte, so a blank before a PNG header hides it.
  while (firstNonWS < data.size() && isWS(static_cast<unsigned char>(data[firstNonWS]))) {
    ++firstNonWS;
  }
  const std::string_view trimmed = data.substr(firstNonWS);
  for (std::string_view tag : kHTMLTags) {
    if (htmlSig(trimmed, tag)) return "text/html; charset=utf-8";
  }
  if (trimmed.starts_with("<?xml")) return "text/xml; charset=utf-8";
  for (const Masked& m : kBOMs) {
    if (maskedMatch(data, m)) return std::string(m.type);
  }
  for (const Exact& e : kExact) {
    if (data.starts_with(e.sig)) return std::string(e.type);
  }
  for (const Masked& m : kMaskedMedia) {
    if (maskedMatch(data, m)) return std::string(m.type);
  }
  // Empty or all-blank data leaves trimmed empty, and none_of is then true, so it counts as plain
  // text.
  if (std::none_of(trimmed.begin(), trimmed.end(),
                   [](char ch) { return isBinaryByte(static_cast<unsigned char>(ch)); })) {
    return "text/plain; charset=utf-8";
  }
  return "application/octet-stream";
}

// No input gives "svg": SVG markup sniffs as text or XML and ends as "png". A caller that knows it
// has SVG must set the extension itself.
std::string extForBytes(std::string_view data) {
  const std::string type = sniffContentType(data);
  if (type == "image/jpeg") return "jpg";
  if (type == "image/webp") return "webp";
  return "png";
}

}  // namespace vantle::providers
