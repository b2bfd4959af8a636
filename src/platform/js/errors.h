// Script failures as base::Error values.
//
// An uncaught exception becomes an Error whose text is what a script author expects to read:
//   - an Error object: "Name: message" ("ReferenceError: foo is not defined", "Error: custom"),
//     or just the name or the message when the other is empty, as Error.prototype.toString does;
//   - any other thrown value: its string form. Strings are used as they are (throw "x" gives
//     "x"), objects and arrays as their JSON text (throw {a: 1} gives {"a":1}; an object with
//     no JSON form falls back to String(value)), other primitives as String(value).
// The error carries a ScriptError detail (base::As<js::ScriptError>) with the position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

struct JSContext;

namespace vantle::js {

// The run was stopped through its RunHandle. Scripts cannot catch this.
inline const base::Error ErrInterrupted{"script interrupted"};

// Where and what a script failed with.
struct ScriptError {
  std::string name;     // "TypeError", "Error", ...; empty for a thrown non-Error value
  std::string message;  // the message, or the string form of a thrown non-Error value
  std::string file;     // the file name given to the evaluation
  // Position of the failure. line counts from the starting line given to the evaluation (so
  // with the default start of 1 it is the line within the evaluated source); column is
  // 1-based. Both are 0 when unknown.
  uint32_t line = 0;
  uint32_t column = 0;
  std::string stack;    // one frame per line, "function@file:line:column"; may be empty
};

// Turns the exception pending on cx into an Error and clears it. With no exception pending the
// run was stopped: ErrInterrupted when its handle asked for that, else a generic failure.
// For code that calls the JSAPI directly; Realm methods already do this.
base::Error TakeError(JSContext* cx);

// Throws a JS Error whose message is exactly text (no format expansion; invalid UTF-8 becomes
// U+FFFD). Returns false so natives can `return ThrowError(cx, text);`.
bool ThrowError(JSContext* cx, std::string_view text);
// Same, with a TypeError / RangeError.
bool ThrowTypeError(JSContext* cx, std::string_view text);
bool ThrowRangeError(JSContext* cx, std::string_view text);

}  // namespace vantle::js
