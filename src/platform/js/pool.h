// Pool: a set of interpreter threads, each owning one JSContext for its whole life. It starts
// with `threads` of them; when every thread is busy (a long run, a pinned session) and a job
// waits, it starts another, up to `max_threads`, so that one slow script does not hold up
// everyone else's. Threads beyond `threads` end after `idle_timeout` without work.
//
// A job is any callable taking Realm& and returning base::Result<T> or base::Status. It runs on
// whichever thread is free, against a fresh global that lives only for that job, so jobs never
// see each other's variables or host functions:
//
//   js::Pool pool({.threads = 4});
//   auto run = std::make_shared<js::RunHandle>();   // optional: to interrupt it
//   base::Result<json::Value> r = pool.Run([&](js::Realm& realm) -> base::Result<json::Value> {
//     TRY(realm.DefineFunction("Get", [&](const js::CallInfo& call) { ... }));
//     return realm.Evaluate(snippet, {.filename = "design.js"});
//   }, run);
//
// A job that needs the same set-up every time (host functions, replaced built-ins) may name a
// preparer (preparer.h) so that its global is mostly set up before the job starts:
//
//   auto setup = std::make_shared<MySetup>();         // a js::Preparer, kept by its owner
//   pool.Run([&](js::Realm& realm) { realm.BindRunState(&state); ... }, run, setup);
//
// Exceptions thrown by a job become its error result. A job must not wait on another job of the
// same pool (the pool may have no free thread to run it).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/js/call.h"
#include "platform/js/pinned.h"
#include "platform/js/preparer.h"
#include "platform/js/realm.h"
#include "platform/js/run_handle.h"
#include "platform/js/runtime.h"

namespace vantle::js {

// The pool was destroyed before the job could run.
inline const base::Error ErrPoolClosed{"js: interpreter pool closed"};
// No interpreter thread took the job within the wait it was given (RunWithin).
inline const base::Error ErrNoInterpreter{"js: no interpreter free"};

struct PoolOptions {
  size_t threads = 4;
  // The most threads the pool grows to while jobs wait for a free one; never below threads.
  size_t max_threads = 8;
  // How long a thread started beyond `threads` waits for work before it ends.
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(60);
  // Heap limit of each thread's engine. The engine's 32 MB default runs out after a few hundred
  // runs, each of which leaves a global behind until the next collection.
  uint32_t max_heap_bytes = 1u << 30;
  // After a run, a heap that has grown by this much since the last full collection (or is
  // larger than half of max_heap_bytes) gets a full collection; a smaller one the engine's
  // usual check. The globals runs leave behind are small in the heap but each holds several
  // times as much outside it, which the engine's own triggers do not weigh, so they are
  // collected every hundred runs or so rather than left to pile up. Near its limit the engine
  // collects over and over and, at most once a minute, as a last resort, so the heap is kept
  // well below the limit between runs.
  size_t full_gc_bytes = 2u << 20;
  // Memory a thread's scripts may hold outside that heap (array buffer and typed array
  // contents, long strings, large element lists); past it an allocation fails as at the heap
  // limit. Given back by a full collection after a run that held much of it.
  size_t max_malloc_bytes = 512u << 20;
};

class Pool {
 public:
  explicit Pool(PoolOptions options = {});
  // Fails queued jobs with ErrPoolClosed, ends pinned sessions, interrupts running jobs and
  // joins the threads.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // The threads running now.
  size_t Size() const;

  // Queues job for the next free thread. run, when given, lets the caller interrupt the job;
  // a handle serves a single run. preparer, when given, sets up the job's global (see above);
  // the job keeps it alive until its thread has prepared the next global with it.
  template <class F>
  std::future<detail::JobResult<F>> Submit(F job, std::shared_ptr<RunHandle> run = nullptr,
                                           std::shared_ptr<const Preparer> preparer = nullptr) {
    auto [call, future] = detail::MakeCall(std::move(job));
    Post(std::move(call), std::move(run), std::move(preparer));
    return std::move(future);
  }
  // Submit and wait.
  template <class F>
  detail::JobResult<F> Run(F job, std::shared_ptr<RunHandle> run = nullptr,
                           std::shared_ptr<const Preparer> preparer = nullptr) {
    return Submit(std::move(job), std::move(run), std::move(preparer)).get();
  }

  // Run, but a job that no thread has taken within wait is withdrawn and fails with
  // ErrNoInterpreter: every thread is held by other work (runaway scripts, pinned sessions)
  // and the pool is at its bound. A job a thread has taken runs to its end as usual.
  template <class F>
  detail::JobResult<F> RunWithin(F job, std::chrono::milliseconds wait,
                                 std::shared_ptr<RunHandle> run = nullptr,
                                 std::shared_ptr<const Preparer> preparer = nullptr) {
    if (!run) run = std::make_shared<RunHandle>();
    auto future = Submit(std::move(job), run, std::move(preparer));
    while (future.wait_for(wait) != std::future_status::ready && !Withdraw(run.get())) {
    }
    return future.get();
  }

  // A session pinned to one thread and one global until released. Returns at once; the
  // session's first call waits for a free thread.
  Pinned Pin(std::shared_ptr<RunHandle> run = nullptr);

 private:
  struct Queued {
    detail::Call call;
    std::shared_ptr<RunHandle> run;
    std::shared_ptr<const Preparer> preparer;
  };

  void Post(detail::Call call, std::shared_ptr<RunHandle> run,
            std::shared_ptr<const Preparer> preparer = nullptr);
  // Fails the queued job of run with ErrNoInterpreter, unless a thread has taken it; true once
  // the job is taken or answered, false while a starting or idle thread will still take it.
  bool Withdraw(const RunHandle* run);
  // Starts the thread of slot index (mu_ not held). A thread that ended there is joined first.
  void Start(size_t index);
  void Work(size_t index);

  const detail::Limits limits_;
  const size_t base_;  // threads that never end
  const std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Queued> queue_;
  bool stopping_ = false;
  size_t live_ = 0;  // threads started and not ended
  size_t idle_ = 0;  // of those, the ones not running a job (starting ones included)
  std::vector<bool> used_;                            // by slot: a thread lives there
  std::vector<std::shared_ptr<RunHandle>> running_;  // by slot
  std::vector<std::weak_ptr<detail::Session>> sessions_;
  std::mutex startMu_;                 // guards threads_ while a thread is started or joined
  std::vector<std::jthread> threads_;  // by slot; last: joined before the state above goes
};

}  // namespace vantle::js
