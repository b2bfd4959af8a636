#include "base/context.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace vantle::base {

namespace detail {

namespace {

void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    // Cancellation callbacks run on whatever thread ends the context; an exception there has
    // nobody to go to.
    std::fputs("vantle: a context callback threw an exception; ignored\n", stderr);
  }
}

}  // namespace

// The cancellation state shared by a cancelable context and the contexts derived from it
// without a cancel function of their own (values).
struct CancelState {
  // The nearest cancelable ancestor, and our callback's id there (0: none or already removed).
  std::shared_ptr<CancelState> parent;
  uint64_t parent_reg = 0;  // guarded by mu
  std::optional<SysTime> deadline;

  std::mutex mu;
  std::condition_variable cv;
  std::atomic<bool> done{false};
  std::optional<Error> err;    // set once, when done
  std::optional<Error> cause;  // set once, when done
  std::map<uint64_t, std::function<void()>> callbacks;  // in registration order
  uint64_t next_id = 1;
  Timer timer;

  ~CancelState() {
    if (parent && parent_reg != 0) parent->Unregister(parent_reg);
    timer.Stop();
  }

  // Stores fn to run when this state ends and returns its id; returns 0 and stores nothing
  // when it has already ended.
  uint64_t Register(std::function<void()> fn) {
    std::lock_guard lock(mu);
    if (done.load(std::memory_order_relaxed)) return 0;
    uint64_t id = next_id++;
    callbacks.emplace(id, std::move(fn));
    return id;
  }

  void Unregister(uint64_t id) {
    std::function<void()> dropped;  // destroyed after the lock is released
    std::lock_guard lock(mu);
    auto it = callbacks.find(id);
    if (it == callbacks.end()) return;
    dropped = std::move(it->second);
    callbacks.erase(it);
  }

  void Cancel(const Error& e, const Error& c) {
    std::map<uint64_t, std::function<void()>> run;
    uint64_t reg;
    Timer t;
    {
      std::lock_guard lock(mu);
      if (done.load(std::memory_order_relaxed)) return;
      err = e;
      cause = c;
      done.store(true, std::memory_order_release);
      run.swap(callbacks);
      reg = std::exchange(parent_reg, 0);
      t = std::exchange(timer, Timer());
    }
    cv.notify_all();
    if (parent && reg != 0) parent->Unregister(reg);
    t.Stop();
    for (auto& [id, fn] : run) RunGuarded(fn);
  }

  // Ends this state with its parent's error and cause.
  void CancelFromParent() {
    Error e = ErrCanceled, c = ErrCanceled;
    {
      std::lock_guard lock(parent->mu);
      e = *parent->err;
      c = *parent->cause;
    }
    Cancel(e, c);
  }
};

struct ContextNode {
  std::shared_ptr<const ContextNode> parent;  // for value lookups
  const ContextKeyBase* key = nullptr;
  std::any value;
  std::shared_ptr<CancelState> cancel;  // nullptr: never ends
};

}  // namespace detail

using detail::CancelState;
using detail::ContextNode;

struct ContextAccess {
  static const std::shared_ptr<const ContextNode>& Node(const Context& c) { return c.node_; }
  static Context Make(std::shared_ptr<const ContextNode> node) { return Context(std::move(node)); }
};

namespace {

const std::shared_ptr<const ContextNode>& BackgroundNode() {
  static const std::shared_ptr<const ContextNode> node = std::make_shared<const ContextNode>();
  return node;
}

// A new cancelable child of parent, already linked so that it ends when parent ends.
std::pair<Context, std::shared_ptr<CancelState>> NewChild(const Context& parent,
                                                          std::optional<SysTime> deadline) {
  const auto& pnode = ContextAccess::Node(parent);
  auto st = std::make_shared<CancelState>();
  st->deadline = deadline ? deadline : parent.Deadline();
  auto node = std::make_shared<ContextNode>();
  node->parent = pnode;
  node->cancel = st;

  if (const auto& pst = pnode->cancel) {
    st->parent = pst;
    std::weak_ptr<CancelState> weak = st;
    uint64_t id = pst->Register([weak] {
      if (auto child = weak.lock()) child->CancelFromParent();
    });
    if (id == 0) {
      st->CancelFromParent();
    } else {
      bool late = false;
      {
        std::lock_guard lock(st->mu);
        if (st->done.load(std::memory_order_relaxed)) {
          late = true;  // the parent ended between Register and here
        } else {
          st->parent_reg = id;
        }
      }
      if (late) pst->Unregister(id);
    }
  }
  return {ContextAccess::Make(std::move(node)), std::move(st)};
}

CancelFunc CancelOf(std::shared_ptr<CancelState> st) {
  return [st = std::move(st)] { st->Cancel(ErrCanceled, ErrCanceled); };
}

}  // namespace

Context::Context() : node_(BackgroundNode()) {}

Context Background() { return Context(); }

bool Context::Done() const {
  const auto& st = node_->cancel;
  return st && st->done.load(std::memory_order_acquire);
}

Status Context::Err() const {
  const auto& st = node_->cancel;
  if (!st || !st->done.load(std::memory_order_acquire)) return Ok();
  std::lock_guard lock(st->mu);
  return Fail(*st->err);
}

Status Context::Cause() const {
  const auto& st = node_->cancel;
  if (!st || !st->done.load(std::memory_order_acquire)) return Ok();
  std::lock_guard lock(st->mu);
  return Fail(*st->cause);
}

std::optional<SysTime> Context::Deadline() const {
  const auto& st = node_->cancel;
  return st ? st->deadline : std::nullopt;
}

const std::any* Context::Lookup(const ContextKeyBase& key) const {
  for (const ContextNode* n = node_.get(); n != nullptr; n = n->parent.get()) {
    if (n->key == &key) return &n->value;
  }
  return nullptr;
}

void Context::Wait() const {
  const auto& st = node_->cancel;
  if (!st) {
    // This context can never end: block for good, as waiting on it would in Go.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::unique_lock lock(st->mu);
  st->cv.wait(lock, [&] { return st->done.load(std::memory_order_relaxed); });
}

bool Context::WaitFor(std::chrono::nanoseconds d) const {
  const auto& st = node_->cancel;
  if (!st) {
    if (d > std::chrono::nanoseconds(0)) std::this_thread::sleep_for(d);
    return false;
  }
  std::unique_lock lock(st->mu);
  return st->cv.wait_for(lock, d, [&] { return st->done.load(std::memory_order_relaxed); });
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto [ctx, st] = NewChild(parent, std::nullopt);
  return {std::move(ctx), CancelOf(std::move(st))};
}

std::pair<Context, CancelCauseFunc> WithCancelCause(const Context& parent) {
  auto [ctx, st] = NewChild(parent, std::nullopt);
  CancelCauseFunc cancel = [st = std::move(st)](const Error& cause) {
    st->Cancel(ErrCanceled, cause);
  };
  return {std::move(ctx), std::move(cancel)};
}

std::pair<Context, CancelFunc> WithDeadlineCause(const Context& parent, SysTime deadline,
                                                 Error cause, Clock& clock) {
  if (auto pd = parent.Deadline(); pd && *pd <= deadline) {
    return WithCancel(parent);  // the parent's deadline comes first and is inherited
  }
  auto [ctx, st] = NewChild(parent, deadline);
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - clock.Now());
  if (left <= std::chrono::nanoseconds(0)) {
    st->Cancel(ErrDeadlineExceeded, cause);
  } else if (!st->done.load(std::memory_order_acquire)) {
    std::weak_ptr<CancelState> weak = st;
    Timer t = clock.AfterFunc(left, [weak, cause] {
      if (auto s = weak.lock()) s->Cancel(ErrDeadlineExceeded, cause);
    });
    bool ended;
    {
      std::lock_guard lock(st->mu);
      ended = st->done.load(std::memory_order_relaxed);
      if (!ended) st->timer = t;
    }
    if (ended) t.Stop();
  }
  return {std::move(ctx), CancelOf(std::move(st))};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, SysTime deadline, Clock& clock) {
  return WithDeadlineCause(parent, deadline, ErrDeadlineExceeded, clock);
}

std::pair<Context, CancelFunc> WithTimeoutCause(const Context& parent,
                                                std::chrono::nanoseconds timeout, Error cause,
                                                Clock& clock) {
  return WithDeadlineCause(parent, clock.Now() + timeout, std::move(cause), clock);
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, std::chrono::nanoseconds timeout,
                                           Clock& clock) {
  return WithDeadlineCause(parent, clock.Now() + timeout, ErrDeadlineExceeded, clock);
}

Context WithValueAny(const Context& parent, const ContextKeyBase& key, std::any value) {
  const auto& pnode = ContextAccess::Node(parent);
  auto node = std::make_shared<ContextNode>();
  node->parent = pnode;
  node->key = &key;
  node->value = std::move(value);
  node->cancel = pnode->cancel;
  return ContextAccess::Make(std::move(node));
}

Context WithoutCancel(const Context& parent) {
  auto node = std::make_shared<ContextNode>();
  node->parent = ContextAccess::Node(parent);
  return ContextAccess::Make(std::move(node));
}

std::function<bool()> AfterFunc(const Context& ctx, std::function<void()> fn) {
  // Whoever claims first (the context ending, or stop) decides whether fn runs.
  struct Once {
    std::atomic<bool> claimed{false};
    std::function<void()> fn;
  };
  auto once = std::make_shared<Once>();
  once->fn = std::move(fn);
  auto fire = [once] {
    if (once->claimed.exchange(true)) return;
    std::function<void()> f = std::move(once->fn);
    detail::RunGuarded(f);
  };

  const auto& st = ContextAccess::Node(ctx)->cancel;
  uint64_t id = 0;
  if (st) {
    id = st->Register(fire);
    if (id == 0) fire();  // already ended: run now
  }
  std::weak_ptr<CancelState> weak = st;
  return [once, weak, id] {
    if (once->claimed.exchange(true)) return false;
    once->fn = nullptr;  // release its captures now
    if (id != 0) {
      if (auto s = weak.lock()) s->Unregister(id);
    }
    return true;
  };
}

}  // namespace vantle::base
