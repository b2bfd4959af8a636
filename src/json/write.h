// JSON writing with Go's encoding/json output rules.
//
// Generic objects come out sorted by key bytes (their stored order), records in insertion order.
// Numbers use the shortest digits that read back to the same double, as JavaScript's String(n)
// does: no ".0" on whole numbers, an exponent only from 1e21 up and below 1e-6 ("1e+21",
// "1e-7"), and -0 as "0". NaN and infinities are refused ("json: unsupported value: NaN").
// Strings escape '"', '\', control characters, '<', '>', '&', U+2028 and U+2029; invalid UTF-8
// comes out as \ufffd; other characters are written as they are. Containers nested deeper than
// the reader accepts (kMaxDepth) are refused (ErrTooDeep), so what is written can be read back.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"
#include "json/depth.h"
#include "json/value.h"

namespace vantle::json {

inline const base::Error ErrTooDeep{fmt::format("json: value nested more than {} levels deep", kMaxDepth)};

struct WriteOptions {
  // Two spaces per level, `"key": value`, empty containers as {} and [], no final newline
  // (Go's json.MarshalIndent(v, "", "  ")), up to kMaxIndentDepth levels; containers deeper
  // than that are written compactly.
  bool indent = false;
  // Records too come out with their members in key byte order (of equal keys the last), as the
  // generic object holding the same members would: one text for one content.
  bool sortRecords = false;
  // Containers open around the value in the text it becomes part of: they count toward
  // kMaxDepth and, with indent, the value is laid out as it would be at that depth.
  size_t depth = 0;
};

base::Result<std::string> Write(const Value& v, WriteOptions opts = {});

// Appends the text of v to out, for callers that build a larger text. On error out is left as
// it was.
base::Status Append(std::string& out, const Value& v, WriteOptions opts = {});

// Appends s as a JSON string literal, quotes included.
void AppendString(std::string& out, std::string_view s);

}  // namespace vantle::json
