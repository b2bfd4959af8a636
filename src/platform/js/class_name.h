// The class of a script value, for type checks and for error messages that name a value's kind.
#pragma once

#include <string>

#include <jsapi.h>

namespace vantle::js {

// An object's built-in class: "Object" (plain objects and instances of script classes),
// "Array", "Function" (anything callable), "Date", "RegExp", "Map", "Set", "Promise", "Error"
// (every error type), "Arguments", "Number", "String", "Boolean" and "BigInt" (boxed
// primitives); a proxy as "Array" when it proxies an array, else as "Object"; any other object
// by its engine class ("Uint8Array", "WeakMap", "Symbol", "Math", ...).
// A primitive gives its type: "undefined", "null", "boolean", "number", "string", "symbol" or
// "bigint". Runs no script.
std::string ClassName(JSContext* cx, JS::HandleValue v);

}  // namespace vantle::js
