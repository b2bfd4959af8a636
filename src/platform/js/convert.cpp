/*
 * Converts script values to json::Value and back. Reading recurses through Reader: Property
 * handles one value and passes objects to Container, which guards depth and cycles and calls Array
 * or Object, and these call Property for each child. Writing recurses in Write alone. Inside,
 * false means that a script exception is pending; ReadJson and WriteJs leave it so, while the
 * public functions turn it, or a std::bad_alloc, into an error. Reading can run script through
 * toJSON, getters and proxies, so objects may change midway.
 */
#include "platform/js/convert.h"

#include <cmath>
#include <new>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <js/Array.h>
#include <js/CallAndConstruct.h>
#include <js/Conversions.h>
#include <js/GCVector.h>
#include <js/Object.h>
#include <js/friend/StackLimits.h>

#include "platform/js/errors.h"
#include "platform/js/strings.h"

namespace vantle::js {
namespace {

bool TooDeep(JSContext* cx) {
  return ThrowRangeError(cx, fmt::format("value nested deeper than {} levels", kMaxDepth));
}

// JS → json as JSON.stringify serialises, without a replacer. A strict reader refuses what
// JSON.stringify would silently drop or write as null, and reads undefined as null.
class Reader {
 public:
  Reader(JSContext* cx, bool strict) : cx_(cx), strict_(strict), stack_(cx) {}

  // Treats the value as if it were held under an empty key, which is what JSON.stringify passes to
  // a toJSON method at the top. A value with no JSON form comes out as null with undefined set, so
  // a caller can tell it from a real null.
  bool Top(JS::HandleValue v, Converted* out) {
    JS::RootedValue value(cx_, v);
    JS::RootedString empty(cx_, JS_GetEmptyString(cx_));
    JS::RootedId key(cx_);
    if (!JS_StringToId(cx_, empty, &key)) return false;
    bool none = false;
    if (!Property(key, &value, &out->value, &none, 0)) return false;
    out->undefined = none;
    if (none) out->value = json::Value();
    return true;
  }

 private:
  // Serialises value, found under key in its holder. *none when it has no JSON form.
  bool Property(JS::HandleId key, JS::MutableHandleValue value, json::Value* out, bool* none,
                int depth) {
    *none = false;
    // toJSON runs before unboxing because it may itself return a boxed primitive. BigInt is
    // included so that a toJSON on its prototype can give it a JSON form.
    if ((value.isObject() || value.isBigInt()) && !ApplyToJson(key, value)) return false;
    if (value.isObject() && !Unbox(value)) return false;

    if (value.isNull()) {
      *out = json::Value();
    } else if (value.isBoolean()) {
      *out = json::Value(value.toBoolean());
    } else if (value.isInt32()) {
      *out = json::Value(static_cast<double>(value.toInt32()));
    } else if (value.isDouble()) {
      double d = value.toDouble();
      if (strict_ && !std::isfinite(d)) {
        const char* name = std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity";
        return ThrowTypeError(cx_, fmt::format("{} has no JSON form", name));
      }
      // JSON has no NaN or infinities; -0 is written as 0.
      *out = std::isfinite(d) ? json::Value(d == 0 ? 0.0 : d) : json::Value();
    } else if (value.isString()) {
      JS::RootedString str(cx_, value.toString());
      std::string text;
      if (!detail::ToUtf8(cx_, str, &text)) return false;
      *out = json::Value(std::move(text));
    } else if (value.isBigInt()) {
      // Thrown in both modes: by now toJSON has had its chance to replace the BigInt.
      return ThrowTypeError(cx_, "BigInt value can't be serialized in JSON");
    } else if (value.isObject()) {
      JS::RootedObject obj(cx_, &value.toObject());
      // Checked before Container, which would otherwise serialise a function as an object with its
      // properties.
      if (JS::IsCallable(obj)) {
        if (strict_) return ThrowTypeError(cx_, "a function has no JSON form");
        *none = true;
        return true;
      }
      return Container(obj, out, depth + 1);
    } else if (value.isSymbol()) {
      if (strict_) return ThrowTypeError(cx_, "a symbol has no JSON form");
      *none = true;
    } else if (strict_) {
      *out = json::Value();  // undefined
    } else {
      *none = true;  // undefined
    }
    return true;
  }

  // value = value.toJSON(key) when there is such a method (Date has one).
  bool ApplyToJson(JS::HandleId key, JS::MutableHandleValue value) {
    // A BigInt has no properties of its own, so the method is looked up on its wrapper object.
    JS::RootedObject holder(cx_);
    if (!JS_ValueToObject(cx_, value, &holder)) return false;
    JS::RootedValue method(cx_);
    if (!JS_GetProperty(cx_, holder, "toJSON", &method)) return false;
    // A toJSON property that cannot be called is ignored, and the value is serialised as it is.
    if (!method.isObject() || !JS::IsCallable(&method.toObject())) return true;
    JS::RootedValue name(cx_);
    if (!KeyValue(key, &name)) return false;
    // The call writes its result into value, so the receiver is kept apart. It is the original
    // value, not the wrapper made for the lookup.
    JS::RootedValue self(cx_, value);
    return JS::Call(cx_, self, method, JS::HandleValueArray(name), value);
  }

  // new Number(1), new String("s"), new Boolean(true) serialise as their primitive.
  bool Unbox(JS::MutableHandleValue value) {
    JS::RootedObject obj(cx_, &value.toObject());
    ::js::ESClass cls;
    if (!JS::GetBuiltinClass(cx_, obj, &cls)) return false;
    switch (cls) {
      case ::js::ESClass::Number: {
        double d;
        if (!JS::ToNumber(cx_, value, &d)) return false;
        value.set(JS::NumberValue(d));
        return true;
      }
      case ::js::ESClass::String: {
        JSString* str = JS::ToString(cx_, value);
        if (!str) return false;
        value.setString(str);
        return true;
      }
      case ::js::ESClass::Boolean:
      case ::js::ESClass::BigInt:
        // A boxed BigInt turns into a plain one here, which Property then refuses.
        return JS::ToPrimitive(cx_, obj, JSTYPE_UNDEFINED, value);
      default:
        return true;
    }
  }

  bool Container(JS::HandleObject obj, json::Value* out, int depth) {
    ::js::AutoCheckRecursionLimit recursion(cx_);
    // The native stack may run out before kMaxDepth is reached, for instance when script has
    // already used much of it.
    if (!recursion.check(cx_)) return false;
    if (depth > kMaxDepth) return TooDeep(cx_);
    // Only containers still open are compared. With one object a, [a, a] passes because the first
    // a is closed before the second starts, but an object that contains itself throws.
    for (size_t i = 0; i < stack_.length(); i++) {
      if (stack_[i] == obj.get()) return ThrowTypeError(cx_, "cyclic object value");
    }
    if (!stack_.append(obj.get())) {
      JS_ReportOutOfMemory(cx_);
      return false;
    }
    bool is_array = false;
    bool ok = JS::IsArray(cx_, obj, &is_array) &&
              (is_array ? Array(obj, out, depth) : Object(obj, out, depth));
    // Popped on failure too, so stack_ matches the open containers whenever this returns.
    stack_.popBack();
    return ok;
  }

  bool Array(JS::HandleObject obj, json::Value* out, int depth) {
    uint32_t length = 0;
    if (!JS::GetArrayLength(cx_, obj, &length)) return false;
    // Checked before the loop, since new Array(4000000000) has a huge length without holding any
    // element and the loop would visit each index.
    if (length > kMaxArrayLength) {
      return ThrowRangeError(cx_, fmt::format("array longer than {} elements", kMaxArrayLength));
    }
    json::Value array = json::Value::Array();
    JS::RootedValue item(cx_);
    JS::RootedId key(cx_);
    for (uint32_t i = 0; i < length; i++) {
      if (!JS_GetElement(cx_, obj, i, &item)) return false;
      key = JS::PropertyKey::Int(static_cast<int32_t>(i));
      json::Value converted;
      bool none = false;
      if (!Property(key, &item, &converted, &none, depth)) return false;
      // An element with no JSON form becomes null so that later ones keep their index: [1,
      // undefined, 2] gives [1,null,2].
      array.Push(none ? json::Value() : std::move(converted));
    }
    *out = std::move(array);
    return true;
  }

  bool Object(JS::HandleObject obj, json::Value* out, int depth) {
    JS::Rooted<JS::IdVector> ids(cx_, JS::IdVector(cx_));
    // The keys are collected up front. One that script deletes midway is still looked up, and if
    // it reads as undefined it is dropped, or written as null when strict.
    if (!JS_Enumerate(cx_, obj, &ids)) return false;
    json::Value object = json::Value::Object();
    JS::RootedId id(cx_);
    JS::RootedValue item(cx_);
    for (size_t i = 0; i < ids.length(); i++) {
      id = ids[i];
      if (id.isSymbol()) continue;
      if (!JS_GetPropertyById(cx_, obj, id, &item)) return false;
      json::Value converted;
      bool none = false;
      if (!Property(id, &item, &converted, &none, depth)) return false;
      // Unlike in an array, the member is left out: {a: undefined, b: 1} gives {"b":1}. A strict
      // reader never gets here, as it throws or yields null instead.
      if (none) continue;
      std::string name;
      if (!KeyName(id, &name)) return false;
      object.Set(name, std::move(converted));
    }
    *out = std::move(object);
    return true;
  }

  // Index keys are held as integers, so they are converted: toJSON receives "0", not 0.
  bool KeyValue(JS::HandleId id, JS::MutableHandleValue out) {
    if (!JS_IdToValue(cx_, id, out)) return false;
    if (out.isString()) return true;
    JSString* str = JS::ToString(cx_, out);
    if (!str) return false;
    out.setString(str);
    return true;
  }

  bool KeyName(JS::HandleId id, std::string* out) {
    JS::RootedValue name(cx_);
    if (!KeyValue(id, &name)) return false;
    JS::RootedString str(cx_, name.toString());
    return detail::ToUtf8(cx_, str, out);
  }

  JSContext* cx_;
  bool strict_;
  // Rooted so that the pointers stay comparable when a garbage collection moves the objects.
  JS::RootedVector<JSObject*> stack_;  // the containers being serialised, to catch cycles
};

// Sets out for a container only once all its children are written, so a failure never hands back a
// half-filled one.
bool Write(JSContext* cx, const json::Value& v, JS::MutableHandleValue out, int depth) {
  switch (v.type()) {
    case json::Type::Null:
      out.setNull();
      return true;
    case json::Type::Bool:
      out.setBoolean(v.AsBool());
      return true;
    case json::Type::Number:
      out.set(JS::NumberValue(v.AsNumber()));
      return true;
    case json::Type::String: {
      JSString* str = detail::NewString(cx, v.AsString());
      if (!str) return false;
      out.setString(str);
      return true;
    }
    case json::Type::Array:
    case json::Type::Object:
      break;
  }
  ::js::AutoCheckRecursionLimit recursion(cx);
  if (!recursion.check(cx)) return false;
  // The outermost container has depth 0 here but 1 in Reader, so >= here and > there allow the
  // same kMaxDepth nested levels.
  if (depth >= kMaxDepth) return TooDeep(cx);
  // One rooted slot serves all children, as each is stored in its parent before the next is
  // written.
  JS::RootedValue item(cx);
  if (v.IsArray()) {
    const std::vector<json::Value>& items = v.Items();
    JS::RootedObject array(cx, JS::NewArrayObject(cx, items.size()));
    if (!array) return false;
    for (size_t i = 0; i < items.size(); i++) {
      if (!Write(cx, items[i], &item, depth + 1)) return false;
      if (!JS_DefineElement(cx, array, static_cast<uint32_t>(i), item, JSPROP_ENUMERATE)) {
        return false;
      }
    }
    out.setObject(*array);
    return true;
  }
  JS::RootedObject object(cx, JS_NewPlainObject(cx));
  if (!object) return false;
  JS::RootedId id(cx);
  for (const json::Member& member : v.Members()) {
    if (!Write(cx, member.second, &item, depth + 1)) return false;
    if (!detail::ToId(cx, member.first, &id)) return false;
    // Defining rather than assigning runs no setters, so a member named "__proto__" becomes an
    // ordinary property and leaves the prototype alone.
    if (!JS_DefinePropertyById(cx, object, id, item, JSPROP_ENUMERATE)) return false;
  }
  out.setObject(*object);
  return true;
}

}  // namespace

namespace detail {

bool ReadJson(JSContext* cx, JS::HandleValue v, Converted* out, bool strict) {
  Reader reader(cx, strict);
  return reader.Top(v, out);
}

bool WriteJs(JSContext* cx, const json::Value& v, JS::MutableHandleValue out) {
  return Write(cx, v, out, 0);
}

}  // namespace detail

namespace {

base::Result<Converted> Read(JSContext* cx, JS::HandleValue v, bool strict) {
  Converted out;
  bool ok = false;
  try {
    ok = detail::ReadJson(cx, v, &out, strict);
  } catch (const std::bad_alloc&) {
    // A failed C++ allocation need not leave a script exception to take, so it gets its own error.
    return base::Fail("out of memory");
  }
  if (!ok) return std::unexpected(TakeError(cx));
  return out;
}

}  // namespace

base::Result<Converted> FromJs(JSContext* cx, JS::HandleValue v) {
  return Read(cx, v, false);
}

// The undefined flag can be dropped because a strict read never sets it.
base::Result<json::Value> ToPlainJson(JSContext* cx, JS::HandleValue v) {
  Converted out = TRY(Read(cx, v, true));
  return std::move(out.value);
}

// Drops the undefined flag, so undefined, a function or a symbol at the top comes out as null.
base::Result<json::Value> ToJson(JSContext* cx, JS::HandleValue v) {
  Converted out = TRY(FromJs(cx, v));
  return std::move(out.value);
}

base::Status ToJs(JSContext* cx, const json::Value& v, JS::MutableHandleValue out) {
  bool ok = false;
  try {
    ok = detail::WriteJs(cx, v, out);
  } catch (const std::bad_alloc&) {
    return base::Fail("out of memory");
  }
  if (!ok) return std::unexpected(TakeError(cx));
  return base::Ok();
}

}  // namespace vantle::js
