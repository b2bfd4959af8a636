#include "assets/xml_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "base/utf8.h"

namespace vantle::assets {

namespace {

bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameByte(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool isXMLChar(char32_t r) {
  return r == 0x09 || r == 0x0A || r == 0x0D || (r >= 0x20 && r <= 0xD7FF) ||
         (r >= 0xE000 && r <= 0xFFFD) || (r >= 0x10000 && r <= 0x10FFFF);
}

// Bytes that need no attention inside text: everything but controls, "&", "<", quotes, "]" and
// bytes of multi-byte characters. A table, since text is most of what an SVG holds.
constexpr std::array<bool, 256> plainTextBytes = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '&' && c != '<' && c != '"' && c != '\'' && c != ']';
  return t;
}();

bool plainTextByte(unsigned char c) { return plainTextBytes[c]; }

// The prefix and local part of a name as written: "a:b" splits at the colon; a name with one
// colon at either end is all local. More than one colon: not a name (false).
bool splitName(std::string_view raw, std::string_view& prefix, std::string_view& local) {
  const size_t colon = raw.find(':');
  if (colon != std::string_view::npos && raw.find(':', colon + 1) != std::string_view::npos) {
    return false;
  }
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == raw.size()) {
    prefix = {};
    local = raw;
  } else {
    prefix = raw.substr(0, colon);
    local = raw.substr(colon + 1);
  }
  return true;
}

// The value of the pseudo-attribute param in the body of an XML declaration ("" when absent):
// param, optional blanks, "=", optional blanks, a quoted value.
std::string_view declParam(std::string_view body, std::string_view param) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  for (size_t at = body.find(param); at != std::string_view::npos; at = body.find(param, at + 1)) {
    if (at > 0 && !blank(body[at - 1])) continue;
    size_t i = at + param.size();
    while (i < body.size() && blank(body[i])) ++i;
    if (i >= body.size() || body[i] != '=') continue;
    ++i;
    while (i < body.size() && blank(body[i])) ++i;
    if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) continue;
    const size_t close = body.find(body[i], i + 1);
    if (close == std::string_view::npos) continue;
    return body.substr(i + 1, close - i - 1);
  }
  return {};
}

}  // namespace

base::Status xmlReader::fail(std::string_view what) {
  const size_t line = 1 + std::count(in_.begin(), in_.begin() + std::min(pos_, in_.size()), '\n');
  err_ = base::Errorf("xml syntax error on line {}: {}", line, what);
  return base::Fail(*err_);
}

void xmlReader::space() {
  while (pos_ < in_.size()) {
    const char c = in_[pos_];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
    ++pos_;
  }
}

bool xmlReader::readName(std::string_view& name) {
  const size_t start = pos_;
  if (pos_ >= in_.size() || !isNameStart(static_cast<unsigned char>(in_[pos_]))) return false;
  bool wide = false;
  while (pos_ < in_.size() && isNameByte(static_cast<unsigned char>(in_[pos_]))) {
    wide = wide || static_cast<unsigned char>(in_[pos_]) >= 0x80;
    ++pos_;
  }
  name = in_.substr(start, pos_ - start);
  if (wide && !base::utf8::Valid(name)) {
    pos_ = start;
    return false;
  }
  return true;
}

// Reads text up to its end: the closing quote (consumed) for an attribute value, "]]>"
// (consumed) for a CDATA section, else "<" or the end of input (not consumed). Entities are
// replaced outside CDATA. On failure err says why.
bool xmlReader::readText(std::string& out, char quote, bool cdata, std::string_view& err) {
  out.clear();
  while (true) {
    const size_t start = pos_;
    while (pos_ < in_.size() && plainTextByte(static_cast<unsigned char>(in_[pos_]))) ++pos_;
    out.append(in_.substr(start, pos_ - start));
    if (pos_ >= in_.size()) {
      if (quote != 0 || cdata) {
        err = "unexpected EOF";
        return false;
      }
      return true;
    }
    const unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if (quote != 0 && c == static_cast<unsigned char>(quote)) {
      ++pos_;
      return true;
    }
    if (cdata && c == ']' && in_.substr(pos_).starts_with("]]>")) {
      pos_ += 3;
      return true;
    }
    if (c == '<' && !cdata) {
      if (quote == 0) return true;
      err = "unescaped < inside quoted string";
      return false;
    }
    if (c == '&' && !cdata) {
      const size_t amp = pos_++;
      const size_t semi = in_.find(';', pos_);
      // Names and numbers of entities are short; a far semicolon belongs to something else.
      if (semi == std::string_view::npos || semi - pos_ > 32) {
        err = "invalid character entity (no semicolon)";
        return false;
      }
      const std::string_view body = in_.substr(pos_, semi - pos_);
      pos_ = semi + 1;
      if (body.starts_with('#')) {
        std::string_view digits = body.substr(1);
        int base = 10;
        if (digits.starts_with('x')) {
          digits.remove_prefix(1);
          base = 16;
        }
        uint32_t r = 0;
        bool ok = !digits.empty();
        for (char d : digits) {
          int v = -1;
          if (d >= '0' && d <= '9') v = d - '0';
          if (base == 16 && d >= 'a' && d <= 'f') v = d - 'a' + 10;
          if (base == 16 && d >= 'A' && d <= 'F') v = d - 'A' + 10;
          if (v < 0 || r > 0x10FFFF) {
            ok = false;
            break;
          }
          r = r * base + v;
        }
        if (!ok || !isXMLChar(r)) {
          pos_ = amp;
          err = "invalid character entity";
          return false;
        }
        base::utf8::Append(out, r);
        continue;
      }
      if (body == "lt") {
        out += '<';
      } else if (body == "gt") {
        out += '>';
      } else if (body == "amp") {
        out += '&';
      } else if (body == "apos") {
        out += '\'';
      } else if (body == "quot") {
        out += '"';
      } else {
        pos_ = amp;
        err = "invalid character entity";
        return false;
      }
      continue;
    }
    if (c < 0x80) {
      // Quotes and "]" that end nothing here, and the three allowed controls.
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        err = "illegal character code";
        return false;
      }
      out += static_cast<char>(c);
      ++pos_;
      continue;
    }
    const auto d = base::utf8::Decode(in_, pos_);
    if (!base::utf8::IsValidAt(d)) {
      err = "invalid UTF-8";
      return false;
    }
    if (!isXMLChar(d.rune)) {
      err = "illegal character code";
      return false;
    }
    out.append(in_.substr(pos_, d.size));
    pos_ += d.size;
  }
}

std::string xmlReader::resolve(std::string_view prefix, bool element) const {
  if (prefix.empty() && !element) return "";
  if (prefix == "xml") return std::string(xmlNamespace);
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->prefix == prefix) return it->uri;
  }
  return std::string(prefix);
}

xmlName xmlReader::translate(std::string_view raw, bool element) const {
  std::string_view prefix, local;
  splitName(raw, prefix, local);
  xmlName n{.space = "", .local = std::string(local)};
  if (prefix == "xmlns" || (prefix.empty() && local == "xmlns")) {
    n.space = std::string(prefix);
    return n;
  }
  n.space = resolve(prefix, element);
  return n;
}

base::Status xmlReader::startTag(xmlToken& tok) {
  std::string_view raw;
  std::string_view prefix, local;
  if (!readName(raw) || !splitName(raw, prefix, local)) return fail("expected element name after <");
  struct rawAttr {
    std::string_view name;
    std::string value;
  };
  std::vector<rawAttr> attrs;
  bool empty = false;
  while (true) {
    space();
    if (pos_ >= in_.size()) return fail("unexpected EOF");
    const char c = in_[pos_];
    if (c == '/') {
      ++pos_;
      if (pos_ >= in_.size() || in_[pos_] != '>') return fail("expected /> in element");
      ++pos_;
      empty = true;
      break;
    }
    if (c == '>') {
      ++pos_;
      break;
    }
    std::string_view an, ap, al;
    if (!readName(an) || !splitName(an, ap, al)) return fail("expected attribute name in element");
    space();
    if (pos_ >= in_.size() || in_[pos_] != '=') return fail("attribute name without = in element");
    ++pos_;
    space();
    if (pos_ >= in_.size() || (in_[pos_] != '"' && in_[pos_] != '\'')) {
      return fail("unquoted or missing attribute value in element");
    }
    const char quote = in_[pos_++];
    rawAttr a{.name = an, .value = {}};
    std::string_view err;
    if (!readText(a.value, quote, false, err)) return fail(err);
    attrs.push_back(std::move(a));
  }

  const size_t before = bindings_.size();
  for (const rawAttr& a : attrs) {
    std::string_view ap, al;
    splitName(a.name, ap, al);
    if (ap == "xmlns") bindings_.push_back({std::string(al), a.value});
    if (ap.empty() && al == "xmlns") bindings_.push_back({"", a.value});
  }
  tok.kind = xmlKind::startElement;
  tok.name = translate(raw, true);
  tok.attrs.clear();
  tok.attrs.reserve(attrs.size());
  for (rawAttr& a : attrs) tok.attrs.push_back({translate(a.name, false), std::move(a.value)});
  stack_.push_back({std::string(raw), tok.name, before});
  pendingEnd_ = empty;
  return base::Ok();
}

base::Status xmlReader::endTag(xmlToken& tok) {
  std::string_view raw;
  std::string_view prefix, local;
  if (!readName(raw) || !splitName(raw, prefix, local)) return fail("expected element name after </");
  space();
  if (pos_ >= in_.size() || in_[pos_] != '>') {
    return fail(fmt::format("invalid characters between </{} and >", raw));
  }
  ++pos_;
  if (stack_.empty()) return fail(fmt::format("unexpected end element </{}>", raw));
  if (stack_.back().raw != raw) {
    return fail(fmt::format("element <{}> closed by </{}>", stack_.back().raw, raw));
  }
  tok.kind = xmlKind::endElement;
  tok.name = std::move(stack_.back().name);
  bindings_.resize(stack_.back().bindings);
  stack_.pop_back();
  return base::Ok();
}

base::Status xmlReader::procInst(xmlToken& tok) {
  std::string_view target;
  if (!readName(target)) return fail("expected target name after <?");
  const size_t close = in_.find("?>", pos_);
  if (close == std::string_view::npos) return fail("unexpected EOF");
  const std::string_view body = in_.substr(pos_, close - pos_);
  pos_ = close + 2;
  if (target == "xml") {
    const std::string_view ver = declParam(body, "version");
    if (!ver.empty() && ver != "1.0") {
      return fail(fmt::format("unsupported version {}; only version 1.0 is supported", base::Quote(ver)));
    }
    const std::string_view enc = declParam(body, "encoding");
    if (!enc.empty() && !base::EqualFold(enc, "utf-8")) {
      return fail(fmt::format("encoding {} declared; only UTF-8 is read", base::Quote(enc)));
    }
  }
  tok.kind = xmlKind::procInst;
  tok.target.assign(target);
  tok.text.assign(body);
  return base::Ok();
}

base::Status xmlReader::bang(xmlToken& tok) {
  if (pos_ >= in_.size()) return fail("unexpected EOF");
  if (in_[pos_] == '-') {
    if (pos_ + 1 >= in_.size() || in_[pos_ + 1] != '-') return fail("invalid sequence <!- not part of <!--");
    pos_ += 2;
    const size_t dashes = in_.find("--", pos_);
    if (dashes == std::string_view::npos) return fail("unexpected EOF");
    if (dashes + 2 >= in_.size()) return fail("unexpected EOF");
    if (in_[dashes + 2] != '>') {
      pos_ = dashes;
      return fail("invalid sequence \"--\" not allowed in comments");
    }
    tok.kind = xmlKind::comment;
    tok.text.assign(in_.substr(pos_, dashes - pos_));
    pos_ = dashes + 3;
    return base::Ok();
  }
  if (in_[pos_] == '[') {
    if (!in_.substr(pos_).starts_with("[CDATA[")) return fail("invalid <![ sequence");
    pos_ += 7;
    std::string_view err;
    if (!readText(tok.text, 0, true, err)) return fail(err);
    tok.kind = xmlKind::charData;
    return base::Ok();
  }
  // A directive (<!DOCTYPE ...>, <!ENTITY ...>): everything up to the ">" that closes it, where
  // quoted text and nested "<...>" pairs do not close it and inner comments become a blank.
  std::string text(1, in_[pos_++]);
  char inQuote = 0;
  int depth = 0;
  while (true) {
    if (pos_ >= in_.size()) return fail("unexpected EOF");
    const char c = in_[pos_++];
    if (inQuote == 0 && c == '>' && depth == 0) break;
    if (inQuote == 0 && c == '<' && in_.substr(pos_).starts_with("!--")) {
      pos_ += 3;
      const size_t dashes = in_.find("--", pos_);
      if (dashes == std::string_view::npos || dashes + 2 >= in_.size()) return fail("unexpected EOF");
      if (in_[dashes + 2] != '>') {
        pos_ = dashes;
        return fail("invalid sequence \"--\" not allowed in comments");
      }
      pos_ = dashes + 3;
      text += ' ';
      continue;
    }
    text += c;
    if (c == inQuote) {
      inQuote = 0;
    } else if (inQuote != 0) {
    } else if (c == '\'' || c == '"') {
      inQuote = c;
    } else if (c == '>') {
      --depth;
    } else if (c == '<') {
      ++depth;
    }
  }
  tok.kind = xmlKind::directive;
  tok.text = std::move(text);
  return base::Ok();
}

base::Status xmlReader::Next(xmlToken& tok) {
  if (err_) return base::Fail(*err_);
  if (pendingEnd_) {
    pendingEnd_ = false;
    tok.kind = xmlKind::endElement;
    tok.name = std::move(stack_.back().name);
    bindings_.resize(stack_.back().bindings);
    stack_.pop_back();
    return base::Ok();
  }
  if (pos_ >= in_.size()) {
    if (!stack_.empty()) return fail("unexpected EOF");
    tok.kind = xmlKind::end;
    return base::Ok();
  }
  if (in_[pos_] != '<') {
    std::string_view err;
    if (!readText(tok.text, 0, false, err)) return fail(err);
    tok.kind = xmlKind::charData;
    return base::Ok();
  }
  ++pos_;
  if (pos_ >= in_.size()) return fail("unexpected EOF");
  switch (in_[pos_]) {
    case '/':
      ++pos_;
      return endTag(tok);
    case '?':
      ++pos_;
      return procInst(tok);
    case '!':
      ++pos_;
      return bang(tok);
    default:
      return startTag(tok);
  }
}

}  // namespace vantle::assets
