/*
 * Wraps C++ callables as JS functions. NewHostFunction ties each function to a holder object that
 * owns a HostSlot. A call enters at Trampoline, and Dispatch finds the slot, locks the callable,
 * converts the arguments to JSON, runs it and converts the result back. Failure is reported to the
 * engine as false, with an exception pending for errors the script may catch and with none when
 * the run was interrupted.
 */
#include "platform/js/host_function.h"

#include <new>
#include <utility>

#include <fmt/format.h>
#include <js/CallAndConstruct.h>
#include <js/Class.h>
#include <js/Object.h>
#include <jsfriendapi.h>

#include "platform/js/class_name.h"
#include "platform/js/convert.h"
#include "platform/js/errors.h"
#include "platform/js/run_handle.h"
#include "platform/js/runtime.h"

namespace vantle::js {
namespace {

// What a host function's JS object needs to find its callable. Lives in a holder object that
// the function keeps in its reserved slot and that frees it when collected.
struct HostSlot {
  // Fails to lock once the realm has let go of the callable, which Dispatch reports as "no longer
  // available".
  std::weak_ptr<HostFunction> fn;
  // An own copy, so the error can still name the function after the callable is gone.
  std::string name;
  // Not owned. Dispatch dereferences it only after fn has locked.
  Realm* realm;
};

// A slot that was never filled reads as null, and deleting null does nothing.
void FinalizeHolder(JS::GCContext*, JSObject* obj) {
  delete JS::GetMaybePtrFromReservedSlot<HostSlot>(obj, 0);
}

const JSClassOps kHolderOps = {nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, FinalizeHolder, nullptr, nullptr, nullptr};
// Foreground finalisation: the slot's destructor must not run on a GC helper thread.
const JSClass kHolderClass = {"HostFunction",
                              JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                              &kHolderOps, nullptr, nullptr, nullptr};

// A pending exception would let the script catch the error and carry on, so it is cleared before
// the run is marked stopped.
bool Stop(JSContext* cx) {
  JS_ClearPendingException(cx);
  if (detail::Runtime* rt = detail::Runtime::Of(cx)) rt->MarkStopped();
  return false;  // no exception: the script unwinds like at an interrupt
}

bool RunInterrupted(JSContext* cx) {
  detail::Runtime* rt = detail::Runtime::Of(cx);
  return rt && rt->run() && rt->run()->Interrupted();
}

}  // namespace

// A friend of CallInfo, which lets it use the private constructor and fill values_ before the
// callable sees them.
struct HostCallAccess {
  static bool Dispatch(JSContext* cx, JS::CallArgs& args) {
    const JS::Value& holder = ::js::GetFunctionNativeReserved(&args.callee(), 0);
    HostSlot* slot = JS::GetMaybePtrFromReservedSlot<HostSlot>(&holder.toObject(), 0);
    // The shared_ptr keeps the callable alive for the whole call, even if its owner drops it
    // meanwhile. The second test catches an empty std::function.
    std::shared_ptr<HostFunction> fn = slot->fn.lock();
    if (!fn || !*fn) {
      return ThrowError(cx, fmt::format("{} is no longer available", slot->name));
    }
    CallInfo info(cx, args, *slot->realm, slot->name);
    info.values_.reserve(args.length());
    for (unsigned i = 0; i < args.length(); i++) {
      Converted arg;
      // The exception is already pending, and the callable does not run with partly converted
      // arguments.
      if (!detail::ReadJson(cx, args[i], &arg)) return false;
      info.values_.push_back(std::move(arg.value));
    }

    base::Result<json::Value> result = (*fn)(info);
    if (!result) {
      // Once the run is interrupted, even an unrelated error stops the script.
      if (base::Is(result.error(), ErrInterrupted) || RunInterrupted(cx)) return Stop(cx);
      return ThrowError(cx, result.error().Text());
    }
    // The return value was set by SetResult; going on would overwrite it with the JSON result.
    // Errors are checked first, so they win over a raw result.
    if (info.raw_result_) return true;
    JS::RootedValue out(cx);
    if (!detail::WriteJs(cx, *result, &out)) return false;
    args.rval().set(out);
    return true;
  }

  // The native behind every host function. Nothing thrown in C++ gets past this frame.
  static bool Trampoline(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    try {
      return Dispatch(cx, args);
    } catch (const std::bad_alloc&) {
      JS_ReportErrorUTF8(cx, "%s", "out of memory");
    } catch (const std::exception& e) {
      // Building the error can itself throw, for example when memory runs out, and that must not
      // escape into the engine either.
      try {
        ThrowError(cx, e.what());
      } catch (...) {
        JS_ReportErrorUTF8(cx, "%s", "host function failed");
      }
    } catch (...) {
      JS_ReportErrorUTF8(cx, "%s", "host function failed with an unknown exception");
    }
    return false;
  }
};

const json::Value& CallInfo::Arg(size_t i) const noexcept {
  static const json::Value null;
  return i < values_.size() ? values_[i] : null;
}

bool CallInfo::IsUndefined(size_t i) const noexcept {
  // Looks at the raw arguments because undefined, functions and null all look like null in
  // values_.
  return i >= args_.length() || args_[i].isUndefined();
}

bool CallInfo::IsFunction(size_t i) const noexcept {
  return i < args_.length() && args_[i].isObject() && JS::IsCallable(&args_[i].toObject());
}

std::string CallInfo::ArgClass(size_t i) const {
  if (i >= args_.length()) return "undefined";
  return ClassName(cx_, args_[i]);
}

void CallInfo::SetResult(JS::HandleValue v) const {
  args_.rval().set(v);
  raw_result_ = true;
}

namespace detail {

JSFunction* NewHostFunction(JSContext* cx, JS::HandleId id, std::string name,
                            std::weak_ptr<HostFunction> fn, Realm* realm, unsigned nargs) {
  // Owned here until the holder takes over, so a failed JS_NewObject frees it.
  auto slot = std::make_unique<HostSlot>(HostSlot{std::move(fn), std::move(name), realm});
  JS::RootedObject holder(cx, JS_NewObject(cx, &kHolderClass));
  if (!holder) return nullptr;
  // From here the holder's finalizer frees the slot, also when creating the function fails below.
  JS_SetReservedSlot(holder, 0, JS::PrivateValue(slot.release()));
  JS::RootedFunction function(
      cx, ::js::NewFunctionByIdWithReserved(cx, &HostCallAccess::Trampoline, nargs, 0, id));
  if (!function) return nullptr;
  ::js::SetFunctionNativeReserved(JS_GetFunctionObject(function), 0, JS::ObjectValue(*holder));
  return function;
}

}  // namespace detail
}  // namespace vantle::js
