// Host functions: C++ callables that scripts call like JS functions.
//
// A host function receives its arguments converted to json::Value (see convert.h) and returns
// a json::Value for the script, or an error, which the script sees as a thrown Error whose
// message is exactly the error's text. Every C++ exception is caught at the boundary and thrown
// into the script the same way (std::bad_alloc as "out of memory"); none reaches the engine.
// When the run has been interrupted, an error from a host function stops the script instead
// (uncatchably), so a host function that notices the interrupt cannot be caught around.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <jsapi.h>

#include "base/error.h"
#include "json/value.h"

namespace vantle::js {

class Realm;

class CallInfo {
 public:
  // Number of arguments the script passed.
  size_t Count() const noexcept { return args_.length(); }
  // Argument i converted to JSON; null when missing or without a JSON form.
  const json::Value& Arg(size_t i) const noexcept;
  const std::vector<json::Value>& Args() const noexcept { return values_; }
  // True when argument i is undefined or missing.
  bool IsUndefined(size_t i) const noexcept;
  // True when argument i is a function (its json form is null).
  bool IsFunction(size_t i) const noexcept;
  // The class of argument i (class_name.h): "Object", "Array", "string", ...; "undefined"
  // when missing.
  std::string ArgClass(size_t i) const;

  // The name the function was defined under.
  const std::string& Name() const noexcept { return name_; }
  // The realm that defined the function; the one the script runs in.
  Realm& Owner() const noexcept { return realm_; }

  // Raw access for advanced uses.
  JSContext* Context() const noexcept { return cx_; }
  JS::CallArgs& Raw() const noexcept { return args_; }
  // Returns v to the script instead of the json value the function returns.
  void SetResult(JS::HandleValue v) const;

 private:
  friend struct HostCallAccess;
  CallInfo(JSContext* cx, JS::CallArgs& args, Realm& realm, const std::string& name)
      : cx_(cx), args_(args), realm_(realm), name_(name) {}

  JSContext* cx_;
  JS::CallArgs& args_;
  Realm& realm_;
  const std::string& name_;
  std::vector<json::Value> values_;
  mutable bool raw_result_ = false;
};

using HostFunction = std::function<base::Result<json::Value>(const CallInfo&)>;

namespace detail {
// A JS function named id that calls fn. It holds fn weakly: the realm owns host functions, so
// their captured state goes away with the run, and a call after that fails cleanly. nullptr
// with an exception pending on failure.
JSFunction* NewHostFunction(JSContext* cx, JS::HandleId id, std::string name,
                            std::weak_ptr<HostFunction> fn, Realm* realm, unsigned nargs);
}  // namespace detail

}  // namespace vantle::js
