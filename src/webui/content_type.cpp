/*
 * Picks the content type of a served file. ContentType lower-cases the name's extension and looks
 * it up in the table; when no row matches, sniff tries file signatures, then an HTML opening, then
 * a test for text.
 */
#include "webui/content_type.h"

#include <array>
#include <utility>

#include "base/strings.h"
#include "base/utf8.h"

namespace vantle::webui {
namespace {

// Keys are lower case with their dot, since the lookup compares whole strings. The size must equal
// the number of rows: a spare element would have an empty key, match a name without extension and
// return an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kByExtension{{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".ico", "image/vnd.microsoft.icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".wasm", "application/wasm"},
}};

// Looks only after the last slash, so "dir.v2/blob" has no extension.
std::string_view extensionOf(std::string_view name) {
  size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : last.substr(dot);
}

std::string sniff(std::string_view data) {
  auto starts = [&](std::string_view sig) { return data.substr(0, sig.size()) == sig; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // The size check comes first because substr(8, 4) throws on fewer than 8 bytes.
  if (starts("RIFF") && data.size() >= 12 && data.substr(8, 4) == "WEBP") return "image/webp";
  if (starts("wOFF")) return "font/woff";
  if (starts("wOF2")) return "font/woff2";
  if (starts("%PDF-")) return "application/pdf";
  std::string head = base::AsciiToLower(base::TrimSpace(data.substr(0, 512)));
  if (head.starts_with("<!doctype html") || head.starts_with("<html")) {
    return "text/html; charset=utf-8";
  }
  std::string_view probe = data.substr(0, 512);
  bool binary = false;
  // With a signed char, the bytes of multi-byte characters would be negative and count as control
  // codes.
  for (unsigned char c : probe) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') binary = true;
  }
  // A character cut by the 512-byte window is not a reason to call the file binary.
  bool valid = base::utf8::Valid(probe);
  // A UTF-8 character has at most 4 bytes, so at most 3 are dropped. With 511 letters and a
  // two-byte character, cut = 1 leaves 511 valid bytes.
  for (size_t cut = 1; !valid && cut <= 3 && probe.size() == 512; ++cut) {
    valid = base::utf8::Valid(probe.substr(0, probe.size() - cut));
  }
  if (!binary && valid) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

std::string ContentType(std::string_view name, std::string_view data) {
  std::string ext = base::AsciiToLower(extensionOf(name));
  for (const auto& [e, type] : kByExtension) {
    if (e == ext) return std::string(type);
  }
  return sniff(data);
}

}  // namespace vantle::webui
