#include "platform/js/class_name.h"

#include <js/Array.h>
#include <js/Class.h>
#include <js/Object.h>
#include <js/Proxy.h>

namespace vantle::js {
namespace {

const char* BuiltinName(::js::ESClass cls) {
  switch (cls) {
    case ::js::ESClass::Object: return "Object";
    case ::js::ESClass::Array: return "Array";
    case ::js::ESClass::Number: return "Number";
    case ::js::ESClass::String: return "String";
    case ::js::ESClass::Boolean: return "Boolean";
    case ::js::ESClass::RegExp: return "RegExp";
    case ::js::ESClass::ArrayBuffer: return "ArrayBuffer";
    case ::js::ESClass::SharedArrayBuffer: return "SharedArrayBuffer";
    case ::js::ESClass::Date: return "Date";
    case ::js::ESClass::Set: return "Set";
    case ::js::ESClass::Map: return "Map";
    case ::js::ESClass::Promise: return "Promise";
    case ::js::ESClass::MapIterator: return "Map Iterator";
    case ::js::ESClass::SetIterator: return "Set Iterator";
    case ::js::ESClass::Arguments: return "Arguments";
    case ::js::ESClass::Error: return "Error";
    case ::js::ESClass::BigInt: return "BigInt";
    case ::js::ESClass::Function: return "Function";
    default: return nullptr;
  }
}

}  // namespace

std::string ClassName(JSContext* cx, JS::HandleValue v) {
  if (v.isUndefined()) return "undefined";
  if (v.isNull()) return "null";
  if (v.isBoolean()) return "boolean";
  if (v.isNumber()) return "number";
  if (v.isString()) return "string";
  if (v.isSymbol()) return "symbol";
  if (v.isBigInt()) return "bigint";
  JS::RootedObject obj(cx, &v.toObject());
  ::js::ESClass cls = ::js::ESClass::Other;
  // Only a wrapper chain too deep for the stack fails here; the object then counts as Other.
  if (!JS::GetBuiltinClass(cx, obj, &cls)) JS_ClearPendingException(cx);
  if (const char* name = BuiltinName(cls)) return name;
  if (JS::IsCallable(obj)) return "Function";
  if (::js::IsProxy(obj)) {
    // A proxy hides its target's class, except that it is an array when its target is (as
    // Array.isArray and JSON see it).
    bool is_array = false;
    if (!JS::IsArray(cx, obj, &is_array)) JS_ClearPendingException(cx);  // a revoked proxy
    return is_array ? "Array" : "Object";
  }
  return JS::GetClass(obj)->name;
}

}  // namespace vantle::js
