// A selection copied from Figma: the clipboard's HTML carries the canvas in base64 between
// "(figma)" and "(/figma)" and the file's meta data between "(figmeta)" and "(/figmeta)".
#include <re2/re2.h>

#include <array>
#include <optional>

#include "figma/file.h"

namespace vantle::figma {

namespace {

RE2::Options byteOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  return options;
}

// Base64 characters of either alphabet, padding and white space (RE2's \s: space, tab, line
// feed, carriage return, form feed); nothing else may stand between the markers.
const RE2 figmaDataR(R"(\(figma\)([A-Za-z0-9+/=_\-\s]*)\(/figma\))", byteOptions());
const RE2 figmetaRe(R"(\(figmeta\)[A-Za-z0-9+/=_\-\s]*\(/figmeta\))", byteOptions());

constexpr std::string_view stdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view urlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<uint8_t, 256> decodeTable(std::string_view alphabet) {
  std::array<uint8_t, 256> table{};
  for (auto& t : table) t = 0xff;
  for (size_t i = 0; i < alphabet.size(); i++) table[static_cast<unsigned char>(alphabet[i])] = static_cast<uint8_t>(i);
  return table;
}

constexpr auto stdTable = decodeTable(stdAlphabet);
constexpr auto urlTable = decodeTable(urlAlphabet);

// One decoding. Padded: the text is whole quanta of four, the last one possibly ending in "=="
// or "=", and nothing after the padding. Unpadded: no "=" at all, and a last quantum of two or
// three characters. Bits left over in the last character are ignored.
std::optional<std::string> decodeWith(std::string_view text, const std::array<uint8_t, 256>& table, bool padded) {
  size_t body = text.size();
  if (padded) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (body > 0 && text[body - 1] == '=') body--;
    if (body > 0 && text[body - 1] == '=' && text.size() - body == 1) body--;
    // "=" may only end the last quantum, after at least two characters of it.
    if (body % 4 == 1) return std::nullopt;
  } else if (body % 4 == 1) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(body / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < body; i++) {
    uint8_t v = table[static_cast<unsigned char>(text[i])];
    if (v == 0xff) return std::nullopt;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

}  // namespace

base::Result<std::string> decodeBase64(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean.push_back(c);
  }
  if (auto out = decodeWith(clean, stdTable, true)) return std::move(*out);
  if (auto out = decodeWith(clean, stdTable, false)) return std::move(*out);
  if (auto out = decodeWith(clean, urlTable, true)) return std::move(*out);
  if (auto out = decodeWith(clean, urlTable, false)) return std::move(*out);
  return base::Fail("figma: invalid base64");
}

base::Result<File> ParseClipboard(std::string_view html) {
  re2::StringPiece data;
  if (!RE2::PartialMatch(html, figmaDataR, &data) || !RE2::PartialMatch(html, figmetaRe)) {
    return base::Fail(ErrNotFigma);
  }
  auto bytes = decodeBase64(std::string_view(data.data(), data.size()));
  if (!bytes) return base::Fail(base::Errorw(ErrNotFigma, "{}: bad clipboard data", ErrNotFigma));
  return parseCanvas(*bytes);
}

}  // namespace vantle::figma
