#include <string>

#include "assets/assets.h"
#include "base/strings.h"

namespace vantle::assets {

namespace {
constexpr size_t maxStem = 40;

std::string_view trimDashes(std::string_view s) {
  while (s.starts_with('-')) s.remove_prefix(1);
  while (s.ends_with('-')) s.remove_suffix(1);
  return s;
}
}  // namespace

std::string FileStem(std::string_view name) {
  // Only the last part of a path: a name never picks the folder the file lands in.
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // A leading dot starts no extension (".png" keeps "png" as its stem).
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  const std::string lowered = base::ToLower(name);
  std::string stem;
  stem.reserve(lowered.size());
  for (char c : lowered) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      stem += c;
    } else if (stem.empty() || stem.back() != '-') {
      stem += '-';
    }
  }
  std::string_view out = trimDashes(stem);
  if (out.size() > maxStem) out = trimDashes(out.substr(0, maxStem));
  return out.empty() ? "image" : std::string(out);
}

}  // namespace vantle::assets
