// Moving values between json::Value and JS.
//
// JS to JSON follows JSON.stringify: toJSON methods are called (so a Date becomes its ISO
// text), boxed primitives are unwrapped, NaN and the infinities become null, and int32 numbers
// become doubles like every json number. In objects, members whose value is undefined, a
// function or a symbol are left out; in arrays such values become null. Objects become generic
// json objects (members sorted by key). A cycle fails with "TypeError: cyclic object value", a
// BigInt with JSON.stringify's TypeError, nesting deeper than kMaxDepth with a RangeError, and
// an array longer than kMaxArrayLength with a RangeError.
//
// At the top level a value with no JSON form (undefined, a function, a symbol) converts to null
// and Converted::undefined tells it apart from a real null.
#pragma once

#include <cstddef>

#include <jsapi.h>

#include "base/error.h"
#include "json/value.h"

namespace vantle::js {

inline constexpr int kMaxDepth = 1000;
inline constexpr size_t kMaxArrayLength = size_t{1} << 24;

struct Converted {
  json::Value value;
  bool undefined = false;  // the JS value had no JSON form; value is null
};

// JS → json. Must be called in the value's realm (inside a job or host function it is).
base::Result<Converted> FromJs(JSContext* cx, JS::HandleValue v);
// Same, without the flag (undefined gives null).
base::Result<json::Value> ToJson(JSContext* cx, JS::HandleValue v);
// JS → json for values that must survive as data: like ToJson, but a function, a symbol, NaN or
// an infinity anywhere in v fails with a TypeError ("a function has no JSON form") instead of
// being left out or written as null, and undefined becomes null at any depth.
base::Result<json::Value> ToPlainJson(JSContext* cx, JS::HandleValue v);
// json → JS: plain objects, arrays, strings, numbers, booleans and null, created in the
// current realm. Invalid UTF-8 in strings becomes U+FFFD; nesting deeper than kMaxDepth fails.
base::Status ToJs(JSContext* cx, const json::Value& v, JS::MutableHandleValue out);

namespace detail {
// The same conversions in JSAPI style: false with an exception pending (or an uncatchable
// stop) on failure.
bool ReadJson(JSContext* cx, JS::HandleValue v, Converted* out, bool strict = false);
bool WriteJs(JSContext* cx, const json::Value& v, JS::MutableHandleValue out);
}  // namespace detail

}  // namespace vantle::js
