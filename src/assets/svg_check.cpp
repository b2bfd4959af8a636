// The SVG check of uploads. An accepted file is stored and served exactly as it came, so
// everything that could act when it is opened on its own is refused here: script, event
// handlers, foreign markup, links out of the file (also through CSS) and animations that could
// turn a harmless attribute into one of those. Limits on nesting, elements and attributes keep
// a hostile file from overwhelming whatever reads it later.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "assets/svg.h"
#include "base/strings.h"

namespace vantle::assets {

namespace {

// Element and attribute names compared in lower case; ASCII names (nearly all) skip ICU.
std::string lower(std::string_view s) {
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return base::AsciiToLower(s);
  }
  return base::ToLower(s);
}

// TrimSpace without walking the whole of a long value: blanks are ASCII or start with a byte
// of 0x80 or more, so only ends like that need the Unicode-aware trim.
std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  if (!s.empty() && (static_cast<unsigned char>(s.front()) >= 0x80 || static_cast<unsigned char>(s.back()) >= 0x80)) {
    return base::TrimSpace(s);
  }
  return s;
}

bool oneOf(std::string_view s, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

bool isScriptElement(std::string_view lname) {
  return oneOf(lname, {"script", "foreignobject", "handler", "listener"});
}

bool isAnimationElement(std::string_view lname) {
  return oneOf(lname, {"animate", "set", "animatemotion", "animatetransform", "animatecolor", "discard"});
}

// "^(#|data:image/(png|jpeg|gif|webp)[;,])", case-sensitive.
bool safeLink(std::string_view v) {
  if (v.starts_with('#')) return true;
  if (!v.starts_with("data:image/")) return false;
  v.remove_prefix(11);
  for (std::string_view type : {"png", "jpeg", "gif", "webp"}) {
    if (v.starts_with(type) && v.size() > type.size() && (v[type.size()] == ';' || v[type.size()] == ',')) {
      return true;
    }
  }
  return false;
}

bool cssSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The value of a hexadecimal digit, -1 for another character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// CSS as a browser tokenizes it, for the purpose of finding loads: comments dropped, escapes
// decoded (so "u\72l(" is found as "url("), ASCII letters in lower case.
std::string plainCSS(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (size_t i = 0; i < css.size();) {
    if (css.substr(i).starts_with("/*")) {
      const size_t end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
      continue;
    }
    char c = css[i];
    if (c == '\\' && i + 1 < css.size()) {
      size_t j = i + 1;
      uint32_t cp = 0;
      size_t n = 0;
      while (j < css.size() && n < 6 && hexValue(css[j]) >= 0) {
        cp = cp * 16 + static_cast<uint32_t>(hexValue(css[j]));
        ++j;
        ++n;
      }
      if (n > 0) {
        if (j < css.size() && cssSpace(css[j])) ++j;
        // Only ASCII can rebuild a keyword; anything else stays out of the way.
        out += cp > 0 && cp < 0x80 ? static_cast<char>(cp) : '?';
        i = j;
        continue;
      }
      c = css[i + 1];
      i += 2;
      if (c == '\n') continue;
    } else {
      ++i;
    }
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

bool cssLoadsOutside(std::string_view css) {
  // Path data and plain values hold none of these, and without them nothing can load.
  auto has = [&](char c) { return std::memchr(css.data(), c, css.size()) != nullptr; };
  if (!has('(') && !has('@') && !has('\\')) return false;
  const std::string text = plainCSS(css);
  if (text.find("@import") != std::string::npos) return true;
  for (size_t at = text.find("url("); at != std::string::npos; at = text.find("url(", at + 4)) {
    size_t i = at + 4;
    while (i < text.size() && cssSpace(text[i])) ++i;
    std::string_view target;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const size_t close = text.find(text[i], i + 1);
      target = std::string_view(text).substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    } else {
      const size_t close = text.find(')', i);
      target = std::string_view(text).substr(i, close == std::string::npos ? std::string::npos : close - i);
    }
    target = trim(target);
    if (!target.starts_with('#') && !target.starts_with("data:")) return true;
  }
  return false;
}

base::Status checkSVGTags(std::string_view data) {
  const size_t n = data.size();
  size_t i = 0;
  while (i < n) {
    const size_t lt = data.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= n) break;
    const std::string_view rest = data.substr(lt);
    if (rest.starts_with("<!--")) {
      const size_t end = data.find("-->", lt + 4);
      i = end == std::string_view::npos ? n : end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      const size_t end = data.find("]]>", lt + 9);
      i = end == std::string_view::npos ? n : end + 3;
      continue;
    }
    const char next = data[lt + 1];
    if (next == '!' || next == '/' || next == '?') {
      i = lt + 1;
      continue;
    }
    int signs = 0;
    size_t j = lt + 1;
    for (; j < n; ++j) {
      const char c = data[j];
      if (c == '"' || c == '\'') {
        // Quoted text counts nothing: jump to the closing quote.
        const void* close = std::memchr(data.data() + j + 1, c, n - j - 1);
        if (close == nullptr) return base::Ok();
        j = static_cast<size_t>(static_cast<const char*>(close) - data.data());
      } else if (c == '=') {
        if (++signs > maxSVGAttrs) return base::Fail(refuse("an element with more than {} attributes", maxSVGAttrs));
      } else if (c == '>') {
        break;
      }
    }
    i = j + 1;
  }
  return base::Ok();
}

base::Status checkSVGElement(const xmlName& name, const std::vector<xmlAttr>& attrs,
                             bool inMetadata) {
  const std::string lname = lower(name.local);
  if (name.space == xhtmlNamespace || name.space == mathMLNamespace) {
    return base::Fail(refuse("the HTML or MathML element <{}>", name.local));
  }
  if (name.space == svgNamespace && isScriptElement(lname)) {
    return base::Fail(refuse("the <{}> element", name.local));
  }
  if (!inMetadata && name.space != svgNamespace && name.space != inkscapeNamespace &&
      name.space != sodipodiNamespace) {
    return base::Fail(refuse("the element <{}> outside <metadata>", name.local));
  }
  const bool animation = isAnimationElement(lname);
  for (const xmlAttr& a : attrs) {
    const std::string aname = lower(a.name.local);
    if (aname.starts_with("on")) return base::Fail(refuse("the event handler {}", a.name.local));
    if (a.name.space == xmlNamespace && aname == "base") return base::Fail(refuse("xml:base"));
    if (aname == "href") {
      const std::string_view value = trim(a.value);
      if (!value.empty() && !safeLink(value)) return base::Fail(refuse("a link outside the file"));
    }
    if (animation && aname == "attributename") {
      const std::string_view value = trim(a.value);
      const size_t colon = value.rfind(':');
      const std::string target = lower(colon == std::string_view::npos ? value : value.substr(colon + 1));
      if (target == "href" || target == "base" || target.starts_with("on")) {
        return base::Fail(refuse("an animation of {}", value));
      }
    }
    // Presentation attributes and style="" are CSS: url() and @import load like href does.
    if (cssLoadsOutside(a.value)) return base::Fail(refuse("a link outside the file"));
  }
  return base::Ok();
}

double length(std::string_view s) {
  s = base::TrimSpace(s);
  if (s.ends_with("px")) s.remove_suffix(2);
  // The number syntax of a float literal: an optional sign, digits with a point and an
  // exponent, or the words for infinity and not-a-number (which count as 0 below).
  if (s.starts_with('+') && s.size() > 1 && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  if (!std::isfinite(v) || !(v > 0)) return 0;
  return v;
}

base::Result<Info> svgSize(const std::vector<xmlAttr>& attrs) {
  std::string_view width, height, viewBox;
  for (const xmlAttr& a : attrs) {
    if (!a.name.space.empty()) continue;
    if (a.name.local == "width") width = a.value;
    if (a.name.local == "height") height = a.value;
    if (a.name.local == "viewBox") viewBox = a.value;
  }
  double w = length(width);
  double h = length(height);
  std::string box(viewBox);
  std::replace(box.begin(), box.end(), ',', ' ');
  const auto fields = base::Fields(box);
  if (fields.size() == 4) {
    const double vw = length(fields[2]);
    const double vh = length(fields[3]);
    if (vw != 0 && vh != 0) {
      if (w == 0 && h == 0) {
        w = vw;
        h = vh;
      } else if (h == 0) {
        h = vh * w / vw;
      } else if (w == 0) {
        w = vw * h / vh;
      }
    }
  }
  if (w == 0 || h == 0) w = h = defaultSVGSize;
  if (!std::isfinite(w) || !std::isfinite(h)) return base::Fail(ErrNotImage);
  if (const double larger = std::max(w, h); larger > maxSVGSize) {
    const double scale = maxSVGSize / larger;
    w = std::max(w * scale, 1.0);
    h = std::max(h * scale, 1.0);
  }
  return Info{.Ext = "svg", .Width = w, .Height = h};
}

bool knownDTD(std::string_view doctype) {
  // The words of the declaration; a quoted literal is one word, its quotes dropped.
  std::vector<std::string_view> words;
  for (size_t i = 0; i < doctype.size();) {
    const char c = doctype[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (c == '"' || c == '\'') {
      const size_t end = doctype.find(c, i + 1);
      if (end == std::string_view::npos) return false;
      words.push_back(doctype.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < doctype.size() && std::string_view(" \t\n\r\"'").find(doctype[end]) == std::string_view::npos) ++end;
      words.push_back(doctype.substr(i, end - i));
      i = end;
    }
  }
  // "DOCTYPE", the root's name, then the external identifier, if any.
  if (words.size() <= 2) return true;
  // The SVG DTDs of the W3C, which editors write into their files; no reader fetches them,
  // but any other address could be a place to call out to.
  static constexpr std::string_view known[] = {
      "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd",
      "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-basic.dtd",
      "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-tiny.dtd",
      "http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd",
  };
  const bool system = words.size() == 4 && words[2] == "SYSTEM";
  const bool pub = words.size() == 5 && words[2] == "PUBLIC";
  if (!system && !pub) return false;
  return std::find(std::begin(known), std::end(known), words.back()) != std::end(known);
}

base::Result<Info> inspectSVG(std::string_view data) {
  TRY(checkSVGTags(data));
  xmlReader reader(data);
  xmlToken tok;
  int depth = 0;
  int elements = 0;
  int metadataDepth = 0;  // depth of the open SVG <metadata>, 0 outside one
  int styleDepth = 0;     // depth of the open <style>, 0 outside one
  std::string style;      // the text of the open <style>, checked when it closes
  std::optional<Info> root;
  while (true) {
    if (!reader.Next(tok)) return base::Fail(ErrNotImage);
    switch (tok.kind) {
      case xmlKind::end:
        if (!root) return base::Fail(ErrNotImage);
        return *root;
      case xmlKind::procInst:
        if (tok.target != "xml" || root) return base::Fail(refuse("the processing instruction <?{}?>", tok.target));
        break;
      case xmlKind::directive:
        if (!tok.text.starts_with("DOCTYPE") || tok.text.find_first_of("[<") != std::string::npos || root) {
          return base::Fail(refuse("a DOCTYPE with declarations"));
        }
        if (!knownDTD(tok.text)) return base::Fail(refuse("a DOCTYPE naming an outside DTD"));
        break;
      case xmlKind::startElement: {
        if (++depth > maxSVGDepth) return base::Fail(refuse("elements nested more than {} deep", maxSVGDepth));
        if (++elements > maxSVGElements) return base::Fail(refuse("more than {} elements", maxSVGElements));
        if (!root) {
          if (tok.name.space != svgNamespace || tok.name.local != "svg") return base::Fail(ErrNotImage);
          root = TRY(svgSize(tok.attrs));
        }
        TRY(checkSVGElement(tok.name, tok.attrs, metadataDepth != 0));
        if (metadataDepth == 0 && tok.name.space == svgNamespace && tok.name.local == "metadata") {
          metadataDepth = depth;
        }
        if (styleDepth == 0 && lower(tok.name.local) == "style") {
          styleDepth = depth;
          style.clear();
        }
        break;
      }
      case xmlKind::endElement:
        if (depth == metadataDepth) metadataDepth = 0;
        if (depth == styleDepth) {
          styleDepth = 0;
          if (cssLoadsOutside(style)) return base::Fail(refuse("a link outside the file"));
        }
        --depth;
        break;
      case xmlKind::charData:
        if (styleDepth != 0) style += tok.text;
        break;
      case xmlKind::comment:
        break;
    }
  }
}

}  // namespace vantle::assets
