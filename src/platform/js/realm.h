// Realm: one global object on an interpreter thread, as a job or pinned session sees it.
//
// Set-up code that must run before every snippet (replacing a built-in such as
// Number.prototype.toLocaleString or Math.random, defining host functions) is simply evaluated
// or defined first in the same job: every job starts on a fresh global, so what set-up replaced
// stays replaced for the rest of that job (or pinned session) and never reaches another one.
//
// A Realm exists only on its interpreter thread for the length of one run; it must not be kept
// or used elsewhere. Every method that runs script fails with ErrInterrupted once the run has
// been interrupted, and with a ScriptError-carrying error (errors.h) when the script throws.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <jsapi.h>

#include "base/error.h"
#include "json/value.h"
#include "platform/js/convert.h"
#include "platform/js/global_properties.h"
#include "platform/js/host_function.h"

namespace vantle::js {

class Preparer;
class RunHandle;
namespace detail {
class Runtime;
}

// Where evaluated source comes from, for error positions and stacks.
struct Origin {
  std::string filename = "snippet";
  unsigned line = 1;  // the line number of the source's first line
};

class Realm {
 public:
  Realm(const Realm&) = delete;
  Realm& operator=(const Realm&) = delete;
  ~Realm();

  // Runs source as a script in this global and returns its completion value as JSON (the
  // value of the last expression statement; undefined gives null). Declarations persist in
  // the global across evaluations: `let x = 1;` then `x + 1` gives 2. Promise jobs queued by
  // the script run before this returns.
  base::Result<json::Value> Evaluate(std::string_view source, const Origin& origin = {});
  // Same, telling whether the completion value had no JSON form (undefined, a function).
  base::Result<Converted> EvaluateDetailed(std::string_view source, const Origin& origin = {});
  // Same, leaving the completion value as it is.
  base::Status EvaluateRaw(std::string_view source, const Origin& origin,
                           JS::MutableHandleValue out);
  // Same as EvaluateRaw for set-up code that every job runs: the source is compiled once per
  // interpreter thread and only instantiated in this global, which saves the parse each run.
  base::Status EvaluateKept(std::string_view source, const Origin& origin,
                            JS::MutableHandleValue out);

  // Compiles source as a script without running it. A syntax error fails like a thrown one,
  // with its ScriptError (name "SyntaxError", position of the error in source). The global is
  // neither read nor changed: the check holds for source on its own, whatever ran before.
  base::Status CheckSyntax(std::string_view source, const Origin& origin = {});

  // The global object's own properties named by strings, enumerable or not, in the order the
  // engine lists them (Object.getOwnPropertyNames order). Standard built-ins are listed even
  // before first use; GlobalProperty::builtin tells them from what was added later.
  base::Result<std::vector<GlobalProperty>> GlobalProperties();
  // The global called name as JSON (undefined when there is none); Raw leaves it as it is.
  // Reading may run a getter.
  base::Result<Converted> GetGlobal(std::string_view name);
  base::Status GetGlobalRaw(std::string_view name, JS::MutableHandleValue out);
  // Defines or redefines the global called name with attrs. Fails when a property of that name
  // exists and is not configurable (a top-level var or function declaration).
  base::Status DefineGlobal(std::string_view name, const json::Value& value,
                            PropertyAttributes attrs = {});
  base::Status DefineGlobalRaw(std::string_view name, JS::HandleValue value,
                               PropertyAttributes attrs = {});
  // Deletes the global called name. False when the property is not configurable and stays;
  // true when it was deleted or did not exist.
  base::Result<bool> DeleteGlobal(std::string_view name);

  // Defines a function on the global (or on target) that calls fn; see host_function.h. The
  // realm owns fn: it is released when the run ends.
  base::Status DefineFunction(std::string_view name, HostFunction fn, unsigned nargs = 0);
  base::Status DefineFunction(JS::HandleObject target, std::string_view name, HostFunction fn,
                              unsigned nargs = 0);
  // Defines a property holding value converted to JS (writable, enumerable, configurable).
  base::Status DefineValue(std::string_view name, const json::Value& value);
  base::Status DefineValue(JS::HandleObject target, std::string_view name,
                           const json::Value& value);

  // Calls the global function called name (or the function value fn) with args converted to
  // JS, and returns its result as JSON.
  base::Result<json::Value> Call(std::string_view name, std::span<const json::Value> args = {});
  base::Result<json::Value> Call(JS::HandleValue fn, std::span<const json::Value> args = {});

  // True once the run was interrupted. Long host functions may poll it.
  bool Interrupted() const noexcept;
  RunHandle& Handle() const noexcept { return *run_; }

  // True when this global was set up by preparer (preparer.h) before the job got it.
  bool PreparedBy(const Preparer& preparer) const noexcept { return prepared_ == &preparer; }

  // The state of the run in progress, for host functions that exist before the run (defined
  // by a preparer): the job binds it before running anything and unbinds it when done.
  // RunState gives null when nothing, or state of another type, is bound; a host function
  // must then fail rather than guess. The realm never owns the state.
  template <class T>
  void BindRunState(T* state) noexcept {
    state_ = state;
    stateType_ = state ? &typeid(T) : nullptr;
  }
  void UnbindRunState() noexcept { BindRunState<void>(nullptr); }
  template <class T>
  T* RunState() const noexcept {
    return stateType_ && *stateType_ == typeid(T) ? static_cast<T*>(state_) : nullptr;
  }

  // Raw access. The context is already in this realm during a job and a host function call.
  JSContext* Context() const noexcept { return cx_; }
  JS::HandleObject Global() const noexcept { return global_; }

 private:
  friend class detail::Runtime;
  // run may be null while the realm waits for a job; the runtime binds the job's handle.
  Realm(JSContext* cx, RunHandle* run);
  // Makes this realm's global.
  base::Status Init();
  // A fresh global with the objects every script needs first already made, so that making it
  // can happen between runs instead of at the start of one. Null when it cannot be made.
  static JSObject* NewGlobal(JSContext* cx);

  // Common frame of every method that runs script: checks the interrupt, and on the way out
  // of the outermost call runs promise jobs and turns a failure into an Error.
  class Scope;

  JSContext* cx_;
  RunHandle* run_;
  JS::PersistentRootedObject global_;
  std::vector<std::shared_ptr<HostFunction>> hosts_;
  const Preparer* prepared_ = nullptr;  // compared only, never called through
  void* state_ = nullptr;
  const std::type_info* stateType_ = nullptr;
};

}  // namespace vantle::js
