// Numbers, escaping and the other small texts every writer puts into HTML, CSS and SVG, so one
// document value reads the same in each output.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vantle::execute {

// One CSS declaration. Lists of them keep the order they are written in.
struct decl {
  std::string prop = {};
  std::string val = {};

  friend bool operator==(const decl&, const decl&) = default;
};

// A writer's maker of definition ids: given a prefix ("grad", "clip"), an id that is unique in
// the document being written.
using idMaker = std::function<std::string(std::string_view prefix)>;

// v rounded half away from zero to two decimals, in the shortest decimal form that reads back
// as the same double, never with an exponent: 0.125 → "0.13", 1e7 → "10000000". A negative
// value that rounds to zero keeps its sign ("-0"). Not-a-number and infinities print "0".
std::string fnum(double v);

// fnum(v) followed by "px".
std::string px(double v);

// Text for markup content and double-quoted attributes: & < > and " escaped in one pass;
// single quotes stay. A value that is not a string gives "".
std::string esc(std::string_view s);
std::string esc(const json::Value& v);
inline std::string esc(const std::string& s) { return esc(std::string_view(s)); }
inline std::string esc(const char* s) { return esc(std::string_view(s)); }

// Text safe inside a single-quoted CSS string: \ and ' escaped by a backslash, a line feed
// written as "\a ", carriage returns dropped, every other control character as its
// hexadecimal escape ("\c " for a form feed).
std::string cssString(std::string_view s);

// The URL a writer may load, or "". Nothing with a control character passes. Web addresses
// (http, https; scheme in any case) always pass, trimmed. When page is false (image fills), data:image/ addresses and relative
// references (no scheme, not "//", no control characters, no bad %-escape) pass too; pages
// shown in an inline frame take web addresses only.
std::string loadableURL(std::string_view url, bool page);

}  // namespace vantle::execute
