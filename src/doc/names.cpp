/*
 * Checks document paths and derives ids and display names from their text; the disk is consulted
 * in one place, a stat in CheckDocumentPath. The extension rules rest on one helper that looks for
 * the last "." of the last path element, so recognising a document and trimming its name agree on
 * where the extension begins. Nothing is kept between calls.
 */
#include "doc/names.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "base/gofmt.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "fsx/path.h"

namespace vantle::doc {

namespace {

constexpr size_t kMaxNameChars = 80;

// The extension of the last path element, from its last "."; "" when it has none.
std::string_view Ext(std::string_view path) {
  // i stays one past the character looked at, so the unsigned counter ends at 0 without wrapping.
  for (size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

bool Unsafe(char32_t r) {
  if (r <= 0x1F || (r >= 0x7F && r <= 0x9F)) return true;
  switch (r) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

base::Status CheckDocumentPath(std::string_view path, bool absolute) {
  if (path.find('\0') != std::string_view::npos) return base::Fail(ErrNulInPath);
  if (absolute && !path.starts_with('/')) {
    return base::Failf("document path {} is not absolute; give the full path of the .vnt file",
                       base::Quote(path));
  }
  // Has to precede the extension test, which "/.vnt" would pass.
  if (UnnamedDocumentPath(path)) return base::Fail(UnnamedDocumentError(path));
  if (IsDocumentPath(path)) return base::Ok();
  const std::string p(path);
  struct stat st{};
  // The stat runs only for a path without extension; if it fails for whatever reason, the name
  // counts as free.
  if (!Ext(path).empty() || ::stat(p.c_str(), &st) == 0) {
    return base::Failf("{} is not a .vnt document; document paths end in .vnt", base::Quote(path));
  }
  return base::Ok();
}

bool UnnamedDocumentPath(std::string_view path) {
  // Clean drops a trailing slash, so "new/.vnt/" is judged by ".vnt" and not by an empty last
  // element.
  const std::string base = fsx::Base(fsx::Clean(path));
  return IsDocumentPath(base) && TrimExt(base).empty();
}

base::Error UnnamedDocumentError(std::string_view path) {
  return base::Errorf("document path {} has no name before its extension", base::Quote(path));
}

std::string IDForPath(std::string_view path) {
  std::array<unsigned char, SHA_DIGEST_LENGTH> sum{};
  SHA1(reinterpret_cast<const unsigned char*>(path.data()), path.size(), sum.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  // Six bytes at two digits each, high half first: 0x03 gives "03".
  for (size_t i = 0; i < 6; ++i) {
    id.push_back(kHex[sum[i] >> 4]);
    id.push_back(kHex[sum[i] & 0xF]);
  }
  return id;
}

bool IsDocumentPath(std::string_view path) {
  const std::string ext = base::AsciiToLower(Ext(path));
  return ext == DocumentExt || ext == LegacyDocumentExt;
}

std::string TrimExt(std::string_view name) {
  if (!IsDocumentPath(name)) return std::string(name);
  return std::string(name.substr(0, name.size() - Ext(name).size()));
}

std::string SafeName(std::string_view name) {
  std::string cleaned;
  size_t i = 0;
  // n counts characters while i counts bytes, so the limit never cuts through a multi-byte
  // character.
  for (size_t n = 0; n < kMaxNameChars && i < name.size(); ++n) {
    const base::utf8::Decoded d = base::utf8::Decode(name, i);
    if (Unsafe(d.rune)) {
      // A space keeps the words apart: "a/b" becomes "a b", not "ab".
      cleaned.push_back(' ');
    } else {
      cleaned.append(name.substr(i, d.size));
    }
    i += d.size;
  }
  std::string joined;
  for (std::string_view piece : base::Fields(cleaned)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(piece);
  }
  // Only the ends are trimmed, so "v1.2" keeps its dot.
  const size_t first = joined.find_first_not_of(". ");
  if (first == std::string::npos) return "untitled";
  const size_t last = joined.find_last_not_of(". ");
  return joined.substr(first, last - first + 1);
}

std::string DisplayName(std::string_view path) { return TrimExt(fsx::Base(path)); }

}  // namespace vantle::doc
