/*
 * Pulls a skill's name and description out of the "---" block that heads a SKILL.md. frontmatter
 * gathers whole lines of a file until the closing fence or a limit and hands them to
 * parseFrontmatter, which also serves callers with the text in memory. The parser goes through the
 * lines once, lets a block value consume the lines below it, and finally sends the description
 * through normaliseDescription. Neither function reports an error: what is not found stays empty.
 */
#include "skills/frontmatter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/strings.h"
#include "base/utf8.h"
#include "fsx/confined.h"
#include "fsx/path.h"

namespace vantle::skills {
namespace {

constexpr size_t kMaxLines = 200;
// A line this long or longer ends the reading, as a 64 KiB line buffer would.
constexpr size_t kMaxLine = 64 * 1024;

// Matches the whole trimmed value, so other forms such as "|+" stay ordinary text.
bool isBlockMarker(std::string_view v) { return v == "|" || v == ">" || v == "|-" || v == ">-"; }

bool isControl(char32_t r) { return r < 0x20 || (r >= 0x7F && r <= 0x9F); }

// The description's words, split at every white-space or control character, joined by single
// spaces and cut to maxDescription characters.
std::string normaliseDescription(std::string_view s) {
  std::string out;
  std::string word;
  const auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += word;
    word.clear();
  };
  for (size_t i = 0; i < s.size();) {
    const auto d = base::utf8::Decode(s, i);
    const bool valid = base::utf8::IsValidAt(d);
    if (valid && (base::IsSpace(d.rune) || isControl(d.rune))) {
      flush();
    } else {
      // Bytes that do not decode are kept as they are and count as part of a word.
      word.append(s.substr(i, d.size));
    }
    i += d.size;
  }
  flush();
  if (base::utf8::Count(out) > maxDescription) {
    out = std::string(base::utf8::CutChars(out, maxDescription)) + "…";
  }
  return out;
}

}  // namespace

Frontmatter parseFrontmatter(std::string_view text) {
  const std::string normalised = base::ReplaceAll(text, "\r\n", "\n");
  // The lines are views into normalised, which therefore has to live as long as they do.
  const std::vector<std::string_view> lines = base::Split(normalised, "\n");
  Frontmatter fm;
  if (lines.empty() || base::TrimSpace(lines[0]) != "---") return fm;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (base::TrimSpace(line) == "---") break;
    const auto [key, rest, found] = base::Cut(line, ":");
    // This drops indented keys and "name : y" alike.
    if (!found || base::TrimSpace(key) != key) continue;
    std::string value(base::TrimSpace(rest));
    if (isBlockMarker(value)) {
      std::string joined;
      size_t j = i + 1;
      for (; j < lines.size(); ++j) {
        const std::string_view l = lines[j];
        const std::string_view t = base::TrimSpace(l);
        if (t == "---") break;
        // A non-blank line at the left margin ends the block and is then read as a key of its own.
        if (!t.empty() && l.front() != ' ' && l.front() != '\t') break;
        if (t.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += t;
      }
      value = std::move(joined);
      i = j - 1;  // the loop goes on with the line that ended the block
    } else if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
               value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (key == "name") {
      fm.name = std::move(value);
    } else if (key == "description") {
      fm.description = std::move(value);
    }
  }
  fm.description = normaliseDescription(fm.description);
  return fm;
}

Frontmatter frontmatter(std::string_view path) {
  auto root = fsx::Root::Open(fsx::Dir(path), {.no_follow = true});
  if (!root) return {};
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type is checked on
  // the open descriptor just below.
  auto f = root->OpenFile(fsx::Base(path), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!f) return {};
  struct stat st{};
  if (::fstat(f->Fd(), &st) != 0 || !S_ISREG(st.st_mode)) return {};

  std::string kept;
  std::string line;
  size_t count = 0;
  bool done = false;
  // Keeps one finished line; true once reading should stop.
  const auto keep = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    kept += line;
    kept += '\n';
    ++count;
    const bool closes = count > 1 && base::TrimSpace(line) == "---";
    line.clear();
    return closes || count >= kMaxLines;
  };
  char buf[8192];
  while (!done) {
    const ssize_t n = ::read(f->Fd(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) {
      // The last line may lack its newline and still counts.
      if (!line.empty()) keep();
      break;
    }
    for (ssize_t i = 0; i < n && !done; ++i) {
      if (buf[i] == '\n') {
        done = keep();
      } else if (line.size() + 1 >= kMaxLine) {
        done = true;  // an over-long line: what came before it is all there is
      } else {
        line += buf[i];
      }
    }
  }
  return parseFrontmatter(kept);
}

}  // namespace vantle::skills
