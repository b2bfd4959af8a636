#include "platform/js/pool.h"

#include <pthread.h>

#include <algorithm>
#include <optional>

#include "platform/js/init.h"

namespace vantle::js {

Pool::Pool(PoolOptions options)
    : limits_{options.max_heap_bytes, options.full_gc_bytes, options.max_malloc_bytes},
      base_(std::max<size_t>(options.threads, 1)),
      idle_timeout_(options.idle_timeout) {
  const size_t slots = std::max(base_, options.max_threads);
  used_.assign(slots, false);
  running_.resize(slots);
  threads_.resize(slots);
  // Here rather than only on the threads: initialising on the constructing thread orders the
  // engine's shutdown at exit after the destruction of a pool that is itself a static.
  (void)Init();
  {
    std::lock_guard lock(mu_);
    for (size_t i = 0; i < base_; i++) used_[i] = true;
    live_ = idle_ = base_;
  }
  for (size_t i = 0; i < base_; i++) Start(i);
}

size_t Pool::Size() const {
  std::lock_guard lock(mu_);
  return live_;
}

void Pool::Start(size_t index) {
  std::lock_guard lock(startMu_);
  // A job posted while the pool closes has been failed with the queue; its thread would start
  // after the others were joined, into a list that is gone.
  if (threads_.empty()) return;
  if (threads_[index].joinable()) threads_[index].join();  // one that ended there
  threads_[index] = std::jthread([this, index] { Work(index); });
}

Pool::~Pool() {
  std::deque<Queued> orphans;
  std::vector<std::shared_ptr<detail::Session>> sessions;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    orphans.swap(queue_);
    for (auto& weak : sessions_) {
      if (auto session = weak.lock()) sessions.push_back(std::move(session));
    }
  }
  cv_.notify_all();
  for (auto& session : sessions) session->End(ErrPoolClosed);
  {
    std::lock_guard lock(mu_);
    for (auto& run : running_) {
      if (run) run->Interrupt();
    }
  }
  for (Queued& q : orphans) q.call.fail(ErrPoolClosed);
  std::lock_guard lock(startMu_);
  threads_.clear();  // joins
}

void Pool::Post(detail::Call call, std::shared_ptr<RunHandle> run,
                std::shared_ptr<const Preparer> preparer) {
  if (!run) run = std::make_shared<RunHandle>();
  std::optional<size_t> grow;
  {
    std::unique_lock lock(mu_);
    if (stopping_) {
      lock.unlock();
      call.fail(ErrPoolClosed);
      return;
    }
    queue_.push_back(Queued{std::move(call), std::move(run), std::move(preparer)});
    // Every thread is busy with other work, which may take long: one more takes this job.
    if (queue_.size() > idle_ && live_ < used_.size()) {
      const size_t free = static_cast<size_t>(std::find(used_.begin(), used_.end(), false) - used_.begin());
      used_[free] = true;
      live_++;
      idle_++;
      grow = free;
    }
    cv_.notify_one();
  }
  if (grow) Start(*grow);
}

bool Pool::Withdraw(const RunHandle* run) {
  std::optional<Queued> withdrawn;
  {
    std::lock_guard lock(mu_);
    auto it = std::find_if(queue_.begin(), queue_.end(),
                           [run](const Queued& q) { return q.run.get() == run; });
    if (it == queue_.end()) return true;  // taken, or already answered
    // A thread that is still starting (a new interpreter takes a while on a busy machine) or
    // idle will take the job: only a job that no such thread can reach is withdrawn.
    if (static_cast<size_t>(it - queue_.begin()) < idle_) return false;
    withdrawn = std::move(*it);
    queue_.erase(it);
  }
  withdrawn->call.fail(ErrNoInterpreter);
  return true;
}

Pinned Pool::Pin(std::shared_ptr<RunHandle> run) {
  if (!run) run = std::make_shared<RunHandle>();
  auto session = std::make_shared<detail::Session>();
  {
    std::lock_guard lock(mu_);
    std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
    sessions_.push_back(session);
  }
  detail::Call serve{
      [session](Realm& realm) {
        try {
          session->Serve(realm);
        } catch (...) {
          session->End(detail::ErrorFromCurrentException());
        }
      },
      [session](base::Error err) { session->End(std::move(err)); },
  };
  Post(std::move(serve), run);
  return Pinned(std::move(session), std::move(run));
}

void Pool::Work(size_t index) {
  pthread_setname_np(pthread_self(), "vantle-js");
  // The context is made here and destroyed when this function returns: a context may only be
  // used, and destroyed, by the thread that made it.
  base::Result<std::unique_ptr<detail::Runtime>> runtime = base::Fail("js: not initialised");
  if (auto ready = Init(); ready) {
    runtime = detail::Runtime::Create(limits_);
  } else {
    runtime = std::unexpected(ready.error());
  }
  for (;;) {
    Queued job;
    {
      std::unique_lock lock(mu_);
      auto ready = [&] { return stopping_ || !queue_.empty(); };
      if (index < base_) {
        cv_.wait(lock, ready);
      } else if (!cv_.wait_for(lock, idle_timeout_, ready)) {
        // Started for a busy moment that has passed: the slot is free for the next one.
        used_[index] = false;
        live_--;
        idle_--;
        break;
      }
      if (stopping_) break;
      job = std::move(queue_.front());
      queue_.pop_front();
      idle_--;
      running_[index] = job.run;
    }
    if (runtime) {
      (*runtime)->Execute(job.call, *job.run, job.preparer);
    } else {
      job.call.fail(runtime.error());
    }
    std::lock_guard lock(mu_);
    running_[index].reset();
    idle_++;
  }
}

}  // namespace vantle::js
