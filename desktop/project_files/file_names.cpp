/*
 * Decides which paths are documents, decodes percent-encoded text and builds file names that can
 * be created. The helpers at the top split paths and classify characters. percent_decode first
 * rebuilds raw bytes and then passes them through LossyUtf8, so its result is valid UTF-8 whatever
 * the input. The functions share no state and work on the text alone, without touching the disk.
 */
#include "desktop/project_files/file_names.h"

#include <optional>
#include <vector>

#include "base/strings.h"
#include "base/utf8.h"

namespace vantle::desktop::project_files {

namespace {

constexpr std::string_view kNotDocument = "Choose a .vnt or .vantle file.";
constexpr std::string_view kPathNotUtf8 = "The file path is not valid UTF-8.";

// The last component of a path, ignoring empty and "." components as path walks do; nothing
// for a path made only of those, or one that ends in "..".
std::optional<std::string_view> LastComponent(std::string_view path) {
  std::optional<std::string_view> last;
  size_t i = 0;
  // The bound is <= so that an empty path, or the empty part after a final "/", still gets a pass;
  // i then becomes size + 1 and ends the loop. "/a/b.vnt/" yields "", "a", "b.vnt" and "", and the
  // last non-empty part wins.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") last = part;
    i = j + 1;
  }
  if (last && *last == "..") return std::nullopt;
  return last;
}

// The text after the last "." of a file name; nothing when there is no "." or when the only
// one is the name's first character.
std::optional<std::string_view> FileExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Dropped(char32_t r) {
  if (r <= 0x1F || (r >= 0x7F && r <= 0x9F)) return true;
  switch (r) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return false;
  }
}

constexpr size_t kMaxNameChars = 100;

}  // namespace

base::Result<std::string> document_path(std::string_view path) {
  const std::optional<std::string_view> name = LastComponent(path);
  const std::optional<std::string_view> ext = name ? FileExtension(*name) : std::nullopt;
  // The extension is judged before the whole path, so "doc.\xFF" gets the message about the file
  // type, while a bad byte in a folder's name gets the one about UTF-8 below.
  if (!ext || !base::utf8::Valid(*ext)) return base::Fail(std::string(kNotDocument));
  const std::string lower = base::AsciiToLower(*ext);
  if (lower != "vnt" && lower != "vantle") return base::Fail(std::string(kNotDocument));
  if (!base::utf8::Valid(path)) return base::Fail(std::string(kPathNotUtf8));
  return std::string(path);
}

std::string LossyUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // The sequence length and the range of the second byte that a lead byte allows.
    size_t need = 0;
    // Four lead bytes narrow the second byte's range: E0 and F0 to shut out overlong forms, ED to
    // shut out surrogates, F4 to stay within U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    // A stray continuation byte, or one that can never lead (C0, C1, F5 to FF), is replaced alone.
    if (need == 0) {
      base::utf8::Append(out, base::utf8::kRuneError);
      ++i;
      continue;
    }
    size_t j = i + 1;
    size_t got = 0;
    while (got < need && j < s.size()) {
      const auto c = static_cast<unsigned char>(s[j]);
      const bool ok = got == 0 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
      if (!ok) break;
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(s.substr(i, j - i));
    } else {
      base::utf8::Append(out, base::utf8::kRuneError);
    }
    // j stands on the first byte not accepted, which is read again as a new start. For E2 82 78
    // the first two bytes become one U+FFFD and the "x" survives.
    i = j;
  }
  return out;
}

std::string percent_decode(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // Both digits must lie inside the text. In "%%41" the first "%" has no digit after it and is
    // copied; the second gives 4 * 16 + 1 = 65, "A".
    if (value[i] == '%' && i + 2 < value.size()) {
      const int hi = HexValue(value[i + 1]);
      const int lo = HexValue(value[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(value[i]);
  }
  return LossyUtf8(bytes);
}

std::string safe_file_name(std::string_view name, SaveKind kind) {
  std::string kept;
  size_t count = 0;
  // Only kept characters are counted, so 150 repetitions of "e:" still give 100 times "e".
  for (size_t i = 0; i < name.size() && count < kMaxNameChars;) {
    const base::utf8::Decoded d = base::utf8::Decode(name, i);
    i += d.size;
    if (Dropped(d.rune)) continue;
    base::utf8::Append(kept, d.rune);
    ++count;
  }
  // Trimming follows the cut, so the name may end up shorter than the limit. White space bared by
  // removing dots stays: ". a ." becomes " a ".
  std::string_view trimmed = base::TrimSpace(kept);
  while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);

  const std::string_view ext = Extension(kind);
  if (trimmed.empty()) return "Untitled." + std::string(ext);
  // The dot is part of the comparison, so the bare name "png" becomes "png.png". The suffix comes
  // on top of the 100 characters.
  const std::string suffix = "." + std::string(ext);
  const std::string lower = base::AsciiToLower(trimmed);
  if (lower.size() >= suffix.size() && lower.ends_with(suffix)) return std::string(trimmed);
  return std::string(trimmed) + suffix;
}

}  // namespace vantle::desktop::project_files
