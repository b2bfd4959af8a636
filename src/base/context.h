// Request contexts: cancellation with a cause, deadlines, a parent chain, values and callbacks
// that run when a context ends. The model is Go's context package.
//
// A Context is a cheap value handle; copies share the same context. The default-constructed
// Context is the background context: never done, no deadline, no values. Contexts are
// thread-safe.
//
//   auto [ctx, cancel] = base::WithTimeout(parent, std::chrono::seconds(30));
//   auto stop = base::AfterFunc(ctx, [&] { proc.Kill(); });
//   ...
//   TRY(ctx.Err());   // returns "context canceled" or "context deadline exceeded" once done
//   cancel();
//
// A child ends when its parent ends, with the parent's error and cause. Every context made by
// WithCancel, WithDeadline and their variants should be ended with its cancel function once the
// work is over; dropping the last handle of a context also detaches it from its parent.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/clock.h"
#include "base/error.h"

namespace vantle::base {

inline const Error ErrCanceled{"context canceled"};
inline const Error ErrDeadlineExceeded{"context deadline exceeded"};

// A key for context values. Its address is its identity, so keys are declared once, usually
// as a private global of the component that owns the value:
//   inline const base::ContextKey<std::string> kActorKey;
class ContextKeyBase {
 public:
  constexpr ContextKeyBase() = default;
  ContextKeyBase(const ContextKeyBase&) = delete;
  ContextKeyBase& operator=(const ContextKeyBase&) = delete;
};

// A key whose values have type T.
template <class T>
class ContextKey : public ContextKeyBase {
 public:
  constexpr ContextKey() = default;
};

namespace detail {
struct ContextNode;
}  // namespace detail

class Context {
 public:
  // The background context.
  Context();

  // True once the context has ended (canceled, deadline passed, or its parent ended).
  bool Done() const;

  // Ok while the context is live; afterwards ErrCanceled or ErrDeadlineExceeded (the very
  // sentinel values, so base::Is works).
  Status Err() const;

  // Ok while the context is live; afterwards the cause given to the cancel function, or the
  // same value as Err() when none was given.
  Status Cause() const;

  // The wall-clock time by which the context ends, when it has one (its own or an ancestor's).
  std::optional<SysTime> Deadline() const;

  // The value stored under key by this context or the nearest ancestor that has one, or
  // nullptr. The pointer stays valid while any handle to this context exists.
  template <class T>
  const T* Value(const ContextKey<T>& key) const {
    return std::any_cast<T>(Lookup(key));
  }
  const std::any* Lookup(const ContextKeyBase& key) const;

  // Blocks until the context is done. On a context that can never end (background, or made
  // by WithoutCancel and values only) this blocks forever.
  void Wait() const;
  // Blocks until the context is done or d of real time has passed; true when done.
  bool WaitFor(std::chrono::nanoseconds d) const;

 private:
  explicit Context(std::shared_ptr<const detail::ContextNode> node) : node_(std::move(node)) {}
  friend struct ContextAccess;
  std::shared_ptr<const detail::ContextNode> node_;
};

// The background context (same as Context{}).
Context Background();

// Cancels its context with ErrCanceled (cause ErrCanceled). Calling it again does nothing.
using CancelFunc = std::function<void()>;
// Cancels its context with ErrCanceled and the given cause. Only the first call counts.
using CancelCauseFunc = std::function<void(const Error& cause)>;

// A child that ends when cancel is called or the parent ends.
std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelCauseFunc> WithCancelCause(const Context& parent);

// A child that also ends with ErrDeadlineExceeded at the deadline, measured on clock. When the
// parent's deadline is earlier, the child keeps the parent's. A deadline already past ends the
// child at once.
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, SysTime deadline,
                                            Clock& clock = RealClock());
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, std::chrono::nanoseconds timeout,
                                           Clock& clock = RealClock());
// As above, but when the deadline passes Cause() reports cause (Err() is still
// ErrDeadlineExceeded).
std::pair<Context, CancelFunc> WithDeadlineCause(const Context& parent, SysTime deadline,
                                                 Error cause, Clock& clock = RealClock());
std::pair<Context, CancelFunc> WithTimeoutCause(const Context& parent,
                                                std::chrono::nanoseconds timeout, Error cause,
                                                Clock& clock = RealClock());

// A child carrying value under key; everything else is the parent's.
Context WithValueAny(const Context& parent, const ContextKeyBase& key, std::any value);
template <class T, class U>
Context WithValue(const Context& parent, const ContextKey<T>& key, U&& value) {
  return WithValueAny(parent, key, std::any(std::in_place_type<T>, std::forward<U>(value)));
}

// A child that keeps the parent's values but is never canceled and has no deadline.
Context WithoutCancel(const Context& parent);

// Arranges for fn to run once when ctx ends. fn runs on the thread that ends the context (the
// caller of cancel, or the clock's thread for a deadline), or at once on the calling thread
// when ctx has already ended. It must be quick and must not block on the canceling thread's
// locks: abort a transfer, interrupt an interpreter, signal a process group. Exceptions from
// fn are caught and dropped.
//
// The returned stop function unregisters fn: true when that kept fn from running, false when
// fn has run or started, or stop was already called. fn never runs for a context that is
// destroyed without ending.
std::function<bool()> AfterFunc(const Context& ctx, std::function<void()> fn);

}  // namespace vantle::base
