#include "platform/js/pool.h"

#include <pthread.h>

#include "platform/js/init.h"

namespace vantle::js {

Pool::Pool(PoolOptions options)
    : limits_{options.max_heap_bytes, options.full_gc_bytes},
      running_(std::max<size_t>(options.threads, 1)) {
  // Here rather than only on the threads: initialising on the constructing thread orders the
  // engine's shutdown at exit after the destruction of a pool that is itself a static.
  (void)Init();
  size_t count = running_.size();
  threads_.reserve(count);
  for (size_t i = 0; i < count; i++) threads_.emplace_back([this, i] { Work(i); });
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
  threads_.clear();  // joins
}

void Pool::Post(detail::Call call, std::shared_ptr<RunHandle> run,
                std::shared_ptr<const Preparer> preparer) {
  if (!run) run = std::make_shared<RunHandle>();
  {
    std::lock_guard lock(mu_);
    if (!stopping_) {
      queue_.push_back(Queued{std::move(call), std::move(run), std::move(preparer)});
      cv_.notify_one();
      return;
    }
  }
  call.fail(ErrPoolClosed);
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
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      job = std::move(queue_.front());
      queue_.pop_front();
      running_[index] = job.run;
    }
    if (runtime) {
      (*runtime)->Execute(job.call, *job.run, job.preparer);
    } else {
      job.call.fail(runtime.error());
    }
    std::lock_guard lock(mu_);
    running_[index].reset();
  }
}

}  // namespace vantle::js
