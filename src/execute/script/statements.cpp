#include "execute/script/statements.h"

#include <string>

#include "base/strings.h"
#include "platform/js/realm.h"

namespace vantle::execute {

namespace {

// A slash after one of these (or at a statement start) opens a regular expression literal.
constexpr std::string_view kRegexOpeners = "(,=:[!&|?{};+-*%<>~^";
// A line whose last token is one of these goes on on the next line.
constexpr std::string_view kContinuingEnds = "=+-*/%&|^!<>?:,.([{";
// A line whose next token starts with one of these continues the previous one.
constexpr std::string_view kContinuingStarts = ".,?:+-*/%=&|^<>)]}([`";

bool isIdent(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c >= 0x80;
}

bool in(std::string_view set, char c) { return c != 0 && set.find(c) != std::string_view::npos; }

// Words after which an operand is expected, so that a slash opens a literal.
bool expectsOperand(std::string_view w) {
  return w == "return" || w == "typeof" || w == "in" || w == "of" || w == "new";
}

}  // namespace

bool continues(char prev, char next, std::string_view word) {
  if (in(kContinuingEnds, prev) || in(kContinuingStarts, next)) return true;
  return word == "in" || word == "of" || word == "else" || word == "catch" || word == "finally" ||
         word == "instanceof";
}

size_t skipRegex(std::string_view src, size_t i) {
  bool inClass = false;
  for (size_t j = i + 1; j < src.size(); ++j) {
    char c = src[j];
    if (c == '\n') return j - 1;
    if (c == '\\') {
      ++j;
    } else if (c == '[') {
      inClass = true;
    } else if (c == ']') {
      inClass = false;
    } else if (c == '/' && !inClass) {
      while (j + 1 < src.size() && isIdent(static_cast<unsigned char>(src[j + 1]))) ++j;
      return j;
    }
  }
  return src.size();
}

std::vector<size_t> statementEnds(std::string_view src, size_t from) {
  std::vector<size_t> ends;
  int depth = 0;
  char quote = 0;
  bool inTmpl = false;
  std::vector<int> templates;  // the depth at which each open substitution began
  char prev = 0;
  long pending = -1;

  auto resolve = [&](char next, std::string_view word) {
    if (pending < 0) return;
    if (!continues(prev, next, word)) ends.push_back(static_cast<size_t>(pending));
    pending = -1;
  };

  for (size_t i = from; i < src.size(); ++i) {
    const char c = src[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote || c == '\n') {
        quote = 0;
        prev = 'a';
      }
      continue;
    }
    if (inTmpl) {
      if (c == '\\') {
        ++i;
      } else if (c == '`') {
        inTmpl = false;
        prev = 'a';
      } else if (c == '$' && i + 1 < src.size() && src[i + 1] == '{') {
        templates.push_back(depth);
        ++depth;
        inTmpl = false;
        ++i;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (c == '\n') {
      if (depth == 0 && pending < 0 && prev != 0) pending = static_cast<long>(i + 1);
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      size_t lf = src.find('\n', i);
      if (lf == std::string_view::npos) break;
      i = lf - 1;  // the line end is scanned as code next
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      size_t close = src.find("*/", i + 2);
      if (close == std::string_view::npos) return ends;  // hides everything after it
      i = close + 1;
      continue;
    }
    if (c == '/' && (prev == 0 || in(kRegexOpeners, prev))) {
      resolve('/', {});
      i = skipRegex(src, i);
      prev = 'a';
      continue;
    }

    std::string_view word;
    if (isIdent(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < src.size() && isIdent(static_cast<unsigned char>(src[j]))) ++j;
      word = src.substr(i, j - i);
      // A word still being typed may become else, catch, finally, in, of or instanceof, which
      // continue the line before: the end before it is not known yet.
      if (j == src.size() && pending >= 0) return ends;
    }
    resolve(c, word);
    if (!word.empty()) {
      i += word.size() - 1;
      prev = expectsOperand(word) ? '=' : 'a';
      continue;
    }
    switch (c) {
      case '\'':
      case '"':
        quote = c;
        break;
      case '(':
      case '[':
      case '{':
        ++depth;
        break;
      case ')':
      case ']':
        --depth;
        break;
      case '}':
        --depth;
        if (!templates.empty() && templates.back() == depth) {
          templates.pop_back();
          inTmpl = true;
          prev = '`';
          continue;
        }
        break;
      case ';':
        if (depth == 0) {
          ends.push_back(i + 1);
          prev = 0;
          continue;
        }
        break;
      case '`':
        inTmpl = true;
        break;
      default:
        break;
    }
    prev = c;
  }
  return ends;
}

size_t completeEnd(std::string_view src, size_t from, const syntaxCheck& parses) {
  if (from > src.size()) return from;
  std::vector<size_t> ends = statementEnds(src, from);
  size_t tried = 0;
  for (auto it = ends.rbegin(); it != ends.rend() && tried < 4; ++it, ++tried) {
    if (parses(src.substr(from, *it - from))) return *it;
  }
  return from;
}

bool parses(js::Realm& realm, std::string_view code) {
  if (base::TrimSpace(code).empty()) return false;
  return realm.CheckSyntax(code).has_value();
}

}  // namespace vantle::execute
