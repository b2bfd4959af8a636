// The partial-SVG closer: what it keeps is a prefix of the markup from the first "<svg"
// followed by closing tags only, and closing its own output changes nothing.
#include <string>
#include <string_view>

#include "fuzz.h"
#include "svgx/close_partial.h"

using namespace vantle;

namespace {

bool xmlName(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view markup = fuzz::text(data, size);
  const svgx::ClosedSVG closed = svgx::ClosePartial(markup);
  if (!closed.ok) {
    FUZZ_CHECK(closed.text.empty());
    return 0;
  }
  const size_t start = markup.find("<svg");
  FUZZ_CHECK(start != std::string_view::npos);
  const std::string_view from = markup.substr(start);
  // The kept part: the longest common prefix with the markup; the rest is "</name>" tags.
  size_t kept = 0;
  while (kept < closed.text.size() && kept < from.size() && closed.text[kept] == from[kept]) ++kept;
  FUZZ_CHECK(kept >= 4);
  std::string_view tail = std::string_view(closed.text).substr(kept);
  // The markup may go on with the first bytes of a closing tag that was appended: the tail
  // then starts at the last "<" of the common part.
  if (!tail.empty() && !tail.starts_with("</")) {
    const size_t lt = closed.text.rfind("</", kept);
    FUZZ_CHECK(lt != std::string::npos && lt >= 4);
    tail = std::string_view(closed.text).substr(lt);
  }
  bool plainNames = true;
  while (!tail.empty()) {
    FUZZ_CHECK(tail.starts_with("</"), tail);
    const size_t gt = tail.find('>', 2);
    FUZZ_CHECK(gt != std::string_view::npos, tail);
    plainNames = plainNames && xmlName(tail.substr(2, gt - 2));
    tail.remove_prefix(gt + 1);
  }
  // Closed markup stays as it is when closed again, as long as the names closed are names: a
  // "name" holding a quote or a "<" (markup no reader accepts anyway) reads differently once
  // it stands in a closing tag.
  if (plainNames) {
    const svgx::ClosedSVG twice = svgx::ClosePartial(closed.text);
    FUZZ_CHECK(twice.ok && twice.text == closed.text, closed.text);
  }
  return 0;
}
