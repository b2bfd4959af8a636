// Pool: a fixed set of interpreter threads, each owning one JSContext for its whole life.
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

struct PoolOptions {
  size_t threads = 4;
  // Heap limit of each thread's engine. The engine's 32 MB default runs out after a few hundred
  // runs, each of which leaves a global behind until the next collection.
  uint32_t max_heap_bytes = 1u << 30;
  // After a run, a heap larger than this (or than half of max_heap_bytes, when that is less)
  // gets a full collection; a smaller one the engine's usual check. Near its limit the engine
  // collects over and over and, at most once a minute, as a last resort, so the heap is kept
  // well below the limit between runs.
  size_t full_gc_bytes = 256u << 20;
};

class Pool {
 public:
  explicit Pool(PoolOptions options = {});
  // Fails queued jobs with ErrPoolClosed, ends pinned sessions, interrupts running jobs and
  // joins the threads.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  size_t Size() const noexcept { return threads_.size(); }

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
  void Work(size_t index);

  detail::Limits limits_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Queued> queue_;
  bool stopping_ = false;
  std::vector<std::shared_ptr<RunHandle>> running_;  // by thread index
  std::vector<std::weak_ptr<detail::Session>> sessions_;
  std::vector<std::jthread> threads_;  // last: joined before the state above goes
};

}  // namespace vantle::js
