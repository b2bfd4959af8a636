// Retrying a failed snippet by find-and-replace edits.
#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "execute/engine.h"

namespace vantle::execute {

namespace {

// Occurrences of find in code, counted without overlap.
size_t countMatches(std::string_view code, std::string_view find) {
  size_t n = 0;
  // find must not be empty, or the search would resume at the same place for ever; applyEdits
  // refuses an empty one first. Resuming after each match counts "aa" in "aaa" once, the same way
  // the replacing loop walks.
  for (size_t at = code.find(find); at != std::string_view::npos; at = code.find(find, at + find.size())) ++n;
  return n;
}

size_t matchingPrefix(std::string_view code, size_t at, std::string_view find) {
  size_t n = 0;
  while (n < find.size() && at + n < code.size() && code[at + n] == find[n]) ++n;
  return n;
}

// The length in bytes of the UTF-8 sequence starting at code[at], at least 1.
size_t stepAt(std::string_view code, size_t at) {
  unsigned char c = static_cast<unsigned char>(code[at]);
  // The lead byte gives the wanted length. A stray continuation byte or an invalid lead counts as
  // 1, so a caller's loop still moves forward on malformed text.
  size_t want = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  size_t n = 1;
  while (n < want && at + n < code.size() &&
         (static_cast<unsigned char>(code[at + n]) & 0xC0) == 0x80) {
    ++n;
  }
  return n;
}

}  // namespace

std::string closestLine(std::string_view code, std::string_view find) {
  size_t best = 0;
  size_t bestAt = 0;
  for (size_t at = 0; at < code.size(); at += stepAt(code, at)) {
    size_t n = matchingPrefix(code, at, find);
    // Strictly greater, so the earliest of several equally long matches wins.
    if (n > best) {
      best = n;
      bestAt = at;
    }
  }
  if (best < 4) return "";
  // A find text that spans lines is reported by the line where its match begins.
  size_t nl = code.substr(0, bestAt).rfind('\n');
  size_t start = nl == std::string_view::npos ? 0 : nl + 1;
  size_t end = code.find('\n', bestAt);
  if (end == std::string_view::npos) end = code.size();
  std::string line(base::TrimSpace(code.substr(start, end - start)));
  // Cut by characters, not bytes, so a long line never ends inside a character.
  size_t chars = 0;
  size_t cut = std::string::npos;
  for (size_t i = 0; i < line.size(); i += stepAt(line, i)) {
    // With 161 characters or more, the first 157 plus "..." make 160; a line of 158 to 160 also
    // sets cut but is kept whole.
    if (chars == 157) cut = i;
    ++chars;
  }
  if (chars > 160) line = line.substr(0, cut) + "...";
  size_t lineNo = 1;
  for (size_t i = 0; i < bestAt; ++i) {
    if (code[i] == '\n') ++lineNo;
  }
  return fmt::format("; closest is line {}: {}", lineNo, line);
}

// Works on its own copy of code, so when a later edit fails the caller gets only the error, with
// no half-edited text.
base::Result<std::string> applyEdits(std::string code, const std::vector<Edit>& edits) {
  for (size_t i = 0; i < edits.size(); ++i) {
    const Edit& e = edits[i];
    std::string label = fmt::format("edit {} of {}", i + 1, edits.size());
    if (e.find.empty()) return base::Failf("{}: find is empty", label);
    size_t n = countMatches(code, e.find);
    if (n == 0) {
      return base::Failf("{}: find text not found: {}; copy it exactly from the failed snippet{}",
                         label, base::Quote(e.find), closestLine(code, e.find));
    }
    if (n > 1 && !e.all) {
      return base::Failf(
          "{}: find text matches {} times: {}; add surrounding text to make it unique, or set "
          "all: true to replace every match",
          label, n, base::Quote(e.find));
    }
    std::string next;
    // Matches are sought in the old text only, so inserted text is not searched again within the
    // same edit: "a" to "ab" with all set turns "aa" into "abab".
    size_t from = 0;
    for (size_t at = code.find(e.find); at != std::string::npos; at = code.find(e.find, from)) {
      next.append(code, from, at - from);
      next += e.replace;
      from = at + e.find.size();
      if (!e.all) break;
    }
    next.append(code, from, std::string::npos);
    code = std::move(next);
  }
  return code;
}

}  // namespace vantle::execute
