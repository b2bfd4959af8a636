#include "base/markup.h"

namespace vantle::base {
namespace {

// s appended to out with its markup characters as entities, a run of plain characters at a
// time: attribute values are most of a page.
void appendEscaped(std::string& out, std::string_view s, bool greaterThan) {
  size_t plain = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    std::string_view entity;
    switch (s[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>':
        if (!greaterThan) continue;
        entity = "&gt;";
        break;
      case '"': entity = "&quot;"; break;
      default: continue;
    }
    out.append(s.data() + plain, i - plain);
    out += entity;
    plain = i + 1;
  }
  out.append(s.data() + plain, s.size() - plain);
}

}  // namespace

void AppendEscapedMarkup(std::string& out, std::string_view s) { appendEscaped(out, s, true); }

std::string EscapeMarkup(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendEscapedMarkup(out, s);
  return out;
}

void AppendEscapedAttribute(std::string& out, std::string_view s) {
  appendEscaped(out, s, false);
}

std::string EscapeAttribute(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendEscapedAttribute(out, s);
  return out;
}

}  // namespace vantle::base
