/*
 * Turns each named call into a job on a queue that one thread works through, so the updater is
 * never used by two jobs at once. Handle queues the job with its answer, work runs it and posts
 * the answer to the event loop, and Shutdown closes the queue. mu_ guards closed_ and the queue,
 * but no job or answer runs under it.
 */
#include "desktop/updater/facility.h"

#include <algorithm>

#include "json/value.h"

namespace vantle::desktop::updater {
namespace {

commands::Outcome FromStatus(const base::Status& st) {
  if (!st) return std::unexpected(st.error().Text());
  return json::Value();
}

}  // namespace

Facility::Facility(Options opts, commands::PostToLoop post)
    : updater_(std::move(opts)), post_(std::move(post)) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  ctx_ = ctx;
  cancel_ = cancel;
  // Started last, because work uses ctx_ and the other members at once.
  thread_ = std::jthread([this](std::stop_token st) { work(st); });
}

Facility::~Facility() { Shutdown(); }

bool Facility::Handle(std::string_view name, commands::Answer answer) {
  Job job;
  if (name == "updater:check") {
    job = [this](const base::Context& ctx) -> commands::Outcome {
      auto found = updater_.Check(ctx);
      if (!found) return std::unexpected(found.error().Text());
      // Finding no update is a success, answered with null.
      if (!*found) return json::Value();
      return json::Value::Record({{"version", json::Value((*found)->version)},
                                  {"notes", json::Value((*found)->notes)},
                                  {"date", json::Value((*found)->date)}});
    };
  } else if (name == "updater:download") {
    job = [this](const base::Context& ctx) { return FromStatus(updater_.Download(ctx)); };
  } else if (name == "updater:install") {
    job = [this](const base::Context&) { return FromStatus(updater_.Install()); };
  } else if (name == "updater:download_and_install") {
    job = [this](const base::Context& ctx) {
      return FromStatus(updater_.DownloadAndInstall(ctx));
    };
  } else {
    return false;
  }
  {
    std::lock_guard lock(mu_);
    if (!closed_) {
      queue_.emplace_back(std::move(job), std::move(answer));
      wake_.notify_one();
      return true;
    }
  }
  // Once closed, the answer runs here on the caller's thread, before Handle returns.
  answer(std::unexpected(std::string(commands::kExiting)));
  return true;
}

void Facility::Shutdown() {
  std::deque<std::pair<Job, commands::Answer>> waiting;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    waiting.swap(queue_);
  }
  // Cancelling first lets a running check or download end early, so the join need not wait for it
  // in full. Install takes no context and is waited for.
  cancel_();
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  for (auto& [job, answer] : waiting) answer(std::unexpected(std::string(commands::kExiting)));
}

void Facility::work(std::stop_token stop) {
  while (true) {
    std::pair<Job, commands::Answer> next;
    {
      std::unique_lock lock(mu_);
      // False means a stop was requested with the queue empty, as Shutdown leaves it.
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    commands::Outcome outcome = next.first(ctx_);
    post_([answer = std::move(next.second), outcome = std::move(outcome)]() mutable {
      answer(std::move(outcome));
    });
  }
}

}  // namespace vantle::desktop::updater
