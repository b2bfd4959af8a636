// Realm methods over the global object's own properties.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include <js/Conversions.h>
#include <js/PropertyAndElement.h>
#include <js/PropertyDescriptor.h>
#include <jsfriendapi.h>

#include "platform/js/errors.h"
#include "platform/js/realm.h"
#include "platform/js/realm_scope.h"
#include "platform/js/strings.h"

namespace vantle::js {
namespace {

using FreshNames = std::unordered_set<std::string>;

// The text form of a string or index key. False with an exception pending.
bool KeyName(JSContext* cx, JS::HandleId id, std::string* out) {
  JS::RootedValue key(cx);
  if (!JS_IdToValue(cx, id, &key)) return false;
  JS::RootedString str(cx, JS::ToString(cx, key));
  return str && detail::ToUtf8(cx, str, out);
}

// Own string keys of global, including the standard classes not resolved yet (the global's
// enumerate hook adds those). False with an exception pending.
bool OwnKeys(JSContext* cx, JS::HandleObject global, JS::MutableHandleIdVector ids) {
  return ::js::GetPropertyKeys(cx, global, JSITER_OWNONLY | JSITER_HIDDEN, ids);
}

// The names a fresh global has. They are the same for every global of our class, so they are
// read once per process from a throwaway global rather than from every run's own.
base::Result<const FreshNames*> FreshGlobalNames(JSContext* cx) {
  static std::mutex mu;
  static std::unique_ptr<const FreshNames> names;
  std::lock_guard lock(mu);
  if (names) return names.get();
  JS::RealmOptions options;
  JS::RootedObject global(cx, JS_NewGlobalObject(cx, &detail::kGlobalClass, nullptr,
                                                 JS::DontFireOnNewGlobalHook, options));
  if (!global) return base::Fail(TakeError(cx));
  JSAutoRealm enter(cx, global);
  JS::RootedIdVector ids(cx);
  if (!OwnKeys(cx, global, &ids)) return base::Fail(TakeError(cx));
  auto set = std::make_unique<FreshNames>();
  JS::RootedId id(cx);
  for (size_t i = 0; i < ids.length(); i++) {
    id = ids[i];
    std::string name;
    if (!KeyName(cx, id, &name)) return base::Fail(TakeError(cx));
    set->insert(std::move(name));
  }
  names = std::move(set);
  return names.get();
}

unsigned Attributes(const PropertyAttributes& attrs) {
  return (attrs.enumerable ? JSPROP_ENUMERATE : 0) | (attrs.writable ? 0 : JSPROP_READONLY) |
         (attrs.configurable ? 0 : JSPROP_PERMANENT);
}

}  // namespace

base::Result<std::vector<GlobalProperty>> Realm::GlobalProperties() {
  if (Interrupted()) return base::Fail(ErrInterrupted);
  const FreshNames* fresh = TRY(FreshGlobalNames(cx_));
  JSAutoRealm enter(cx_, global_);
  JS::RootedIdVector ids(cx_);
  if (!OwnKeys(cx_, global_, &ids)) return base::Fail(TakeError(cx_));
  std::vector<GlobalProperty> out;
  out.reserve(ids.length());
  JS::RootedId id(cx_);
  JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(cx_);
  for (size_t i = 0; i < ids.length(); i++) {
    id = ids[i];
    if (id.isSymbol()) continue;
    GlobalProperty property;
    if (!KeyName(cx_, id, &property.name)) return base::Fail(TakeError(cx_));
    // A key the global does not hold yet is a standard class still waiting to be resolved;
    // those are never enumerable, and reading the descriptor would build the class for nothing.
    bool present = false;
    if (!JS_AlreadyHasOwnPropertyById(cx_, global_, id, &present)) {
      return base::Fail(TakeError(cx_));
    }
    if (present) {
      if (!JS_GetOwnPropertyDescriptorById(cx_, global_, id, &desc)) {
        return base::Fail(TakeError(cx_));
      }
      property.enumerable = desc.isSome() && desc->enumerable();
    }
    property.builtin = fresh->contains(property.name);
    out.push_back(std::move(property));
  }
  return out;
}

base::Status Realm::GetGlobalRaw(std::string_view name, JS::MutableHandleValue out) {
  if (Interrupted()) return base::Fail(ErrInterrupted);
  Scope scope(*this);
  JS::RootedId id(cx_);
  bool ok = detail::ToId(cx_, name, &id) && JS_GetPropertyById(cx_, global_, id, out);
  return scope.Finish(ok);
}

base::Result<Converted> Realm::GetGlobal(std::string_view name) {
  JS::RootedValue value(cx_);
  TRY(GetGlobalRaw(name, &value));
  JSAutoRealm enter(cx_, global_);
  return FromJs(cx_, value);
}

base::Status Realm::DefineGlobalRaw(std::string_view name, JS::HandleValue value,
                                    PropertyAttributes attrs) {
  JSAutoRealm enter(cx_, global_);
  JS::RootedValue v(cx_, value);
  JS::RootedId id(cx_);
  if (!JS_WrapValue(cx_, &v) || !detail::ToId(cx_, name, &id) ||
      !JS_DefinePropertyById(cx_, global_, id, v, Attributes(attrs))) {
    return base::Fail(TakeError(cx_));
  }
  return base::Ok();
}

base::Status Realm::DefineGlobal(std::string_view name, const json::Value& value,
                                 PropertyAttributes attrs) {
  JSAutoRealm enter(cx_, global_);
  JS::RootedValue v(cx_);
  TRY(ToJs(cx_, value, &v));
  return DefineGlobalRaw(name, v, attrs);
}

base::Result<bool> Realm::DeleteGlobal(std::string_view name) {
  JSAutoRealm enter(cx_, global_);
  JS::RootedId id(cx_);
  JS::ObjectOpResult result;
  if (!detail::ToId(cx_, name, &id) || !JS_DeletePropertyById(cx_, global_, id, result)) {
    return base::Fail(TakeError(cx_));
  }
  return result.ok();
}

}  // namespace vantle::js
