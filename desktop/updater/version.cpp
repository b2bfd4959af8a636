/*
 * Parses version text into numbers and pre-release identifiers, and orders two parsed versions.
 * Parse cuts the text from the right, build part first, then pre-release, then the three numbers;
 * Compare goes from the major number down and stops at the first difference. Compare relies on
 * Parse having refused numeric identifiers that do not fit in 64 bits.
 */
#include "desktop/updater/version.h"

#include <algorithm>
#include <charconv>

namespace vantle::desktop::updater {
namespace {

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "0" passes but "01" does not. from_chars reports overflow, so 18446744073709551616 gives nothing
// instead of wrapping.
std::optional<uint64_t> Number(std::string_view s) {
  if (!AllDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool Identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and empty text gives one empty part. Parse
// depends on this to refuse them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t at = s.find(sep, start);
    parts.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

int Cmp(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

std::optional<Version> Version::Parse(std::string_view text) {
  std::string_view core = text;
  // Cut before looking for '-', since a build part may hold hyphens: "1.0.0+a-b" has no
  // pre-release.
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    for (std::string_view id : Split(core.substr(plus + 1), '.')) {
      if (!Identifier(id)) return std::nullopt;
    }
    core = core.substr(0, plus);
  }
  std::string_view pre;
  // Tells "1.2.3-", which is refused for its empty identifier, from "1.2.3".
  bool has_pre = false;
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  auto nums = Split(core, '.');
  if (nums.size() != 3) return std::nullopt;
  auto major = Number(nums[0]), minor = Number(nums[1]), patch = Number(nums[2]);
  if (!major || !minor || !patch) return std::nullopt;
  Version v{*major, *minor, *patch, {}};
  if (has_pre) {
    for (std::string_view id : Split(pre, '.')) {
      if (!Identifier(id) || (AllDigits(id) && !Number(id))) return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  return v;
}

int Compare(const Version& a, const Version& b) {
  if (int c = Cmp(a.major, b.major)) return c;
  if (int c = Cmp(a.minor, b.minor)) return c;
  if (int c = Cmp(a.patch, b.patch)) return c;
  // A release orders after its pre-releases.
  if (a.pre.empty() || b.pre.empty()) {
    return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  }
  for (size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const std::string& x = a.pre[i];
    const std::string& y = b.pre[i];
    const bool xn = AllDigits(x), yn = AllDigits(y);
    if (xn && yn) {
      // Parse let these identifiers through only if Number accepts them, so both dereferences hold
      // a value.
      if (int c = Cmp(*Number(x), *Number(y))) return c;
    } else if (xn != yn) {
      return xn ? -1 : 1;
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  return Cmp(a.pre.size(), b.pre.size());
}

}  // namespace vantle::desktop::updater
