/*
 * Wraps one SpiderMonkey global: creates it, puts host functions and values into it, evaluates
 * source and calls script functions. Init must succeed before anything else is used, as the
 * constructor leaves the global null. The paths that run source or call a function first refuse an
 * interrupted run, then open a Scope and pass their success flag to its Finish, whose status the
 * caller gets. Results stay in rooted engine values until that scope has closed, and are turned
 * into JSON after entering the global's realm again.
 */
#include "platform/js/realm.h"

#include <optional>
#include <utility>

#include <fmt/format.h>
#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/GlobalObject.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/experimental/JSStencil.h>

#include "platform/js/errors.h"
#include "platform/js/realm_scope.h"
#include "platform/js/run_handle.h"
#include "platform/js/runtime.h"
#include "platform/js/strings.h"

namespace vantle::js {

// Standard classes are resolved lazily by the default hooks, which keeps a fresh global cheap.
const JSClass detail::kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps,
                                      nullptr, nullptr, nullptr};

namespace {

// The engine can fail without leaving an exception, as it does when a script is terminated; the
// fallback text then keeps the error from being empty.
base::Error TakeErrorOr(JSContext* cx, const char* fallback) {
  if (JS_IsExceptionPending(cx)) return TakeError(cx);
  return base::Error(fallback);
}

}  // namespace

Realm::Realm(JSContext* cx, RunHandle* run) : cx_(cx), run_(run), global_(cx) {}

Realm::~Realm() = default;

base::Status Realm::Init() {
  global_ = NewGlobal(cx_);
  if (!global_) return base::Fail(TakeErrorOr(cx_, "js: cannot create a global object"));
  return base::Ok();
}

// Returns null if any step fails. The result is an unrooted pointer, so the caller must store it
// somewhere rooted before doing anything that may collect; Init puts it straight into global_.
JSObject* Realm::NewGlobal(JSContext* cx) {
  JS::RealmOptions options;
  JS::RootedObject global(cx, JS_NewGlobalObject(cx, &detail::kGlobalClass, nullptr,
                                                 JS::FireOnNewGlobalHook, options));
  if (!global) return nullptr;
  // The engine makes these on the first lookup of any name in the global; made here, before
  // the global is anyone's, they are the same objects that lookup would have made.
  JSAutoRealm enter(cx, global);
  if (!JS::GetRealmObjectPrototype(cx) || !JS::GetRealmFunctionPrototype(cx)) return nullptr;
  return global;
}

// A realm made without a handle can never count as interrupted.
bool Realm::Interrupted() const noexcept { return run_ && run_->Interrupted(); }

// Leaves the result as an engine value in out, which belongs to this global: the caller must keep
// it rooted and enter the realm before converting it.
base::Status Realm::EvaluateRaw(std::string_view source, const Origin& origin,
                                JS::MutableHandleValue out) {
  if (Interrupted()) return base::Fail(ErrInterrupted);
  Scope scope(*this);
  JS::CompileOptions options(cx_);
  options.setFileAndLine(origin.filename.c_str(), origin.line);
  JS::SourceText<mozilla::Utf8Unit> text;
  // Borrowed means the engine reads the caller's bytes without taking ownership, so source must
  // stay alive until this call returns.
  bool ok = text.init(cx_, source.data(), source.size(), JS::SourceOwnership::Borrowed) &&
            JS::Evaluate(cx_, options, text, out);
  return scope.Finish(ok);
}

// Like EvaluateRaw, but compiles a given source once per Runtime. A stencil is not tied to any
// global, so each call only instantiates it as a script in the current one and runs that.
base::Status Realm::EvaluateKept(std::string_view source, const Origin& origin,
                                 JS::MutableHandleValue out) {
  if (Interrupted()) return base::Fail(ErrInterrupted);
  Scope scope(*this);
  JS::CompileOptions options(cx_);
  options.setFileAndLine(origin.filename.c_str(), origin.line);
  // Every function is compiled up front so no global has to compile one again on first call.
  options.setForceFullParse();
  std::string key = fmt::format("{}:{}:", origin.filename, origin.line);
  key.append(source);
  // A reference to the kept slot, so the assignment below is what stores the stencil. A failed
  // compilation leaves the slot null, and the next call with this key tries again.
  RefPtr<JS::Stencil>& stencil = detail::Runtime::Of(cx_)->KeptStencil(key);
  if (!stencil) {
    JS::SourceText<mozilla::Utf8Unit> text;
    if (!text.init(cx_, source.data(), source.size(), JS::SourceOwnership::Borrowed)) {
      return scope.Finish(false);
    }
    stencil = JS::CompileGlobalScriptToStencil(cx_, options, text);
    if (!stencil) return scope.Finish(false);
  }
  JS::InstantiateOptions instantiate(options);
  JS::RootedScript script(cx_, JS::InstantiateGlobalStencil(cx_, instantiate, stencil));
  return scope.Finish(script && JS_ExecuteScript(cx_, script, out));
}

base::Result<Converted> Realm::EvaluateDetailed(std::string_view source, const Origin& origin) {
  JS::RootedValue value(cx_);
  TRY(EvaluateRaw(source, origin, &value));
  // EvaluateRaw's scope has ended, so the realm is entered anew for the conversion.
  JSAutoRealm enter(cx_, global_);
  return FromJs(cx_, value);
}

base::Result<json::Value> Realm::Evaluate(std::string_view source, const Origin& origin) {
  Converted result = TRY(EvaluateDetailed(source, origin));
  return std::move(result.value);
}

base::Status Realm::DefineFunction(std::string_view name, HostFunction fn, unsigned nargs) {
  return DefineFunction(global_, name, std::move(fn), nargs);
}

// target must be an object of this realm, which is the one entered here. An empty fn is refused at
// definition rather than when a script first calls it.
base::Status Realm::DefineFunction(JS::HandleObject target, std::string_view name,
                                   HostFunction fn, unsigned nargs) {
  if (!fn) return base::Failf("js: host function {} is empty", name);
  JSAutoRealm enter(cx_, global_);
  auto shared = std::make_shared<HostFunction>(std::move(fn));
  JS::RootedId id(cx_);
  if (!detail::ToId(cx_, name, &id)) return base::Fail(TakeError(cx_));
  JS::RootedFunction function(
      cx_, detail::NewHostFunction(cx_, id, std::string(name), shared, this, nargs));
  if (!function) return base::Fail(TakeErrorOr(cx_, "js: cannot create a function"));
  JS::RootedObject object(cx_, JS_GetFunctionObject(function));
  // Enumerable but neither read-only nor permanent, so a script may overwrite or delete the
  // function.
  if (!JS_DefinePropertyById(cx_, target, id, object, JSPROP_ENUMERATE)) {
    return base::Fail(TakeErrorOr(cx_, "js: cannot define a function"));
  }
  // Kept only once the property exists, so a failed definition adds nothing to hosts_.
  hosts_.push_back(std::move(shared));
  return base::Ok();
}

base::Status Realm::DefineValue(std::string_view name, const json::Value& value) {
  return DefineValue(global_, name, value);
}

base::Status Realm::DefineValue(JS::HandleObject target, std::string_view name,
                                const json::Value& value) {
  JSAutoRealm enter(cx_, global_);
  JS::RootedValue v(cx_);
  // Runs inside the entered realm so that objects and arrays built from value belong to this
  // global.
  TRY(ToJs(cx_, value, &v));
  JS::RootedId id(cx_);
  if (!detail::ToId(cx_, name, &id)) return base::Fail(TakeError(cx_));
  if (!JS_DefinePropertyById(cx_, target, id, v, JSPROP_ENUMERATE)) {
    return base::Fail(TakeErrorOr(cx_, "js: cannot define a value"));
  }
  return base::Ok();
}

// Finds only properties of the global object. A function held in a top-level let or const is not
// one, so it reads as undefined and ends in the "is not a function" error.
base::Result<json::Value> Realm::Call(std::string_view name, std::span<const json::Value> args) {
  JSAutoRealm enter(cx_, global_);
  JS::RootedValue fn(cx_);
  JS::RootedId id(cx_);
  if (!detail::ToId(cx_, name, &id) || !JS_GetPropertyById(cx_, global_, id, &fn)) {
    return base::Fail(TakeErrorOr(cx_, "js: cannot read a global"));
  }
  if (!fn.isObject() || !JS::IsCallable(&fn.toObject())) {
    return base::Failf("js: {} is not a function", name);
  }
  return Call(fn, args);
}

base::Result<json::Value> Realm::Call(JS::HandleValue fn, std::span<const json::Value> args) {
  if (Interrupted()) return base::Fail(ErrInterrupted);
  JS::RootedValue result(cx_);
  {
    Scope scope(*this);
    // Rooted, because converting a later argument can trigger a collection that would otherwise
    // free or move the earlier ones.
    JS::RootedValueVector argv(cx_);
    JS::RootedValue arg(cx_);
    bool ok = true;
    for (const json::Value& a : args) {
      ok = detail::WriteJs(cx_, a, &arg) && argv.append(arg);
      if (!ok) {
        // Finish is told only that something failed, so a failure that left no exception is
        // reported as out of memory first.
        if (!JS_IsExceptionPending(cx_)) JS_ReportOutOfMemory(cx_);
        break;
      }
    }
    // Skipped when an argument could not be converted, so fn never runs with a partial list.
    ok = ok && JS::Call(cx_, JS::UndefinedHandleValue, fn, argv, &result);
    TRY(scope.Finish(ok));
  }
  JSAutoRealm enter(cx_, global_);
  return ToJson(cx_, result);
}

}  // namespace vantle::js
