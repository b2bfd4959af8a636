#include "skills/names.h"

#include <algorithm>

#include "base/strings.h"
#include "base/utf8.h"
#include "skills/catalog.h"

namespace vantle::skills {
namespace {

bool deviceName(std::string_view name) {
  std::string upper = base::ToUpper(name);
  if (const size_t dot = upper.find('.'); dot != std::string::npos) upper.resize(dot);
  while (!upper.empty() && upper.back() == ' ') upper.pop_back();
  static constexpr std::string_view kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(std::begin(kFixed), std::end(kFixed), upper) != std::end(kFixed)) return true;
  const std::string_view u(upper);
  if (!u.starts_with("COM") && !u.starts_with("LPT")) return false;
  const std::string_view digit = u.substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  return digit == "¹" || digit == "²" || digit == "³";
}

}  // namespace

bool portableComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (size_t i = 0; i < name.size();) {
    const auto d = base::utf8::Decode(name, i);
    if (d.rune < 0x20) return false;
    switch (d.rune) {
      case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        return false;
      default:
        break;
    }
    i += d.size;
  }
  return !deviceName(name);
}

bool canonicalSkillName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  const auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!lowerOrDigit(name.front())) return false;
  for (char c : name) {
    if (!lowerOrDigit(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return portableComponent(name);
}

std::string cleanPath(std::string_view path) {
  std::string p = base::ReplaceAll(path, "\\", "/");
  if (!p.empty() && p.front() == '/') return "";
  for (std::string_view part : base::Split(p, "/")) {
    if (!portableComponent(part)) return "";
  }
  return p;
}

bool reserved(std::string_view name) {
  if (std::find(std::begin(reservedNames), std::end(reservedNames), name) !=
      std::end(reservedNames)) {
    return true;
  }
  for (const Entry& e : builtinEntries()) {
    if (e.name == name) return true;
  }
  return false;
}

}  // namespace vantle::skills
