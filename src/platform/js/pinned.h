// Pinned: a session that keeps one interpreter thread and one global for its whole life, so
// statements fed one by one share their variables (`let x = 1;` then `x + 1` gives 2).
//
// Pool::Pin makes one. The session holds its thread until Release() (or destruction), so a pool
// with all its threads pinned runs nothing else until one is released. Its RunHandle covers the
// whole session: after Interrupt() every later evaluation fails with ErrInterrupted.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "json/value.h"
#include "platform/js/call.h"
#include "platform/js/realm.h"
#include "platform/js/run_handle.h"

namespace vantle::js {

// The session was released, or never got a thread.
inline const base::Error ErrSessionEnded{"js: pinned session ended"};

namespace detail {

class Session {
 public:
  // Queues call for the session's thread; fails it at once when the session has ended.
  void Post(Call call);
  // The session's life on its thread: serves calls until released or closed.
  void Serve(Realm& realm);
  // Ends the session with err, failing every call still waiting.
  void End(base::Error err);
  // The owner is done: calls already queued still run.
  void Release();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Call> calls_;
  bool released_ = false;
  std::optional<base::Error> ended_;
};

}  // namespace detail

class Pinned {
 public:
  Pinned() = default;
  Pinned(Pinned&&) noexcept = default;
  Pinned& operator=(Pinned&& other) noexcept;
  ~Pinned() { Release(); }

  // Runs job(realm) on the session's thread with the session's realm; see Pool::Submit.
  template <class F>
  std::future<detail::JobResult<F>> Submit(F job) {
    auto [call, future] = detail::MakeCall(std::move(job));
    if (session_) {
      session_->Post(std::move(call));
    } else {
      call.fail(ErrSessionEnded);
    }
    return std::move(future);
  }
  template <class F>
  detail::JobResult<F> Run(F job) {
    return Submit(std::move(job)).get();
  }

  // Evaluates source in the session's global (Realm::Evaluate / EvaluateDetailed).
  base::Result<json::Value> Evaluate(std::string source, Origin origin = {});
  base::Result<Converted> EvaluateDetailed(std::string source, Origin origin = {});

  // Stops the session's script now and fails every later evaluation. Any thread.
  void Interrupt();
  const std::shared_ptr<RunHandle>& Handle() const noexcept { return run_; }

  // Ends the session and frees its thread. Does not wait; calls already queued still run.
  void Release();
  bool Active() const noexcept { return session_ != nullptr; }

 private:
  friend class Pool;
  Pinned(std::shared_ptr<detail::Session> session, std::shared_ptr<RunHandle> run)
      : session_(std::move(session)), run_(std::move(run)) {}

  std::shared_ptr<detail::Session> session_;
  std::shared_ptr<RunHandle> run_;
};

}  // namespace vantle::js
