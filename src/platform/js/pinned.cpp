/*
 * Hands calls from other threads to the one thread serving a session. Post queues them under the
 * mutex, and Serve, itself a pool job, runs them in order against its realm until End or Release
 * stops it. Pinned is the owner's side, turning evaluations into such calls.
 */
#include "platform/js/pinned.h"

#include <utility>

namespace vantle::js {
namespace detail {

void Session::Post(Call call) {
  std::unique_lock lock(mu_);
  if (ended_ || released_) {
    base::Error err = ended_ ? *ended_ : ErrSessionEnded;
    lock.unlock();
    // Runs with mu_ free: a callback that reached the session again would deadlock on it.
    call.fail(std::move(err));
    return;
  }
  calls_.push_back(std::move(call));
  cv_.notify_one();
}

void Session::Serve(Realm& realm) {
  for (;;) {
    Call call;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return !calls_.empty() || released_ || ended_; });
      if (ended_) return;  // End failed whatever was waiting
      // Only a release gets here, once the queue is drained: two calls queued before it both run
      // first.
      if (calls_.empty()) {
        ended_ = ErrSessionEnded;
        return;
      }
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call.run(realm);
  }
}

void Session::End(base::Error err) {
  std::deque<Call> orphans;
  {
    std::lock_guard lock(mu_);
    // The first reason is kept for later Posts.
    if (!ended_) ended_ = err;
    orphans.swap(calls_);
  }
  cv_.notify_all();
  for (Call& call : orphans) call.fail(err);
}

void Session::Release() {
  {
    std::lock_guard lock(mu_);
    released_ = true;
  }
  cv_.notify_all();
}

}  // namespace detail

Pinned& Pinned::operator=(Pinned&& other) noexcept {
  if (this != &other) {
    // The serving job holds its own reference, so merely overwriting session_ would leave that
    // thread waiting.
    Release();
    session_ = std::move(other.session_);
    run_ = std::move(other.run_);
  }
  return *this;
}

base::Result<json::Value> Pinned::Evaluate(std::string source, Origin origin) {
  return Run([source = std::move(source), origin = std::move(origin)](Realm& realm) {
    return realm.Evaluate(source, origin);
  });
}

base::Result<Converted> Pinned::EvaluateDetailed(std::string source, Origin origin) {
  return Run([source = std::move(source), origin = std::move(origin)](Realm& realm) {
    return realm.EvaluateDetailed(source, origin);
  });
}

void Pinned::Interrupt() {
  if (run_) run_->Interrupt();
}

void Pinned::Release() {
  if (session_) session_->Release();
  session_.reset();
}

}  // namespace vantle::js
