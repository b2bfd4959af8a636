// Test helpers: an in-process backend whose runs follow a script, and waits on a session's
// events. Header-only so that the tests of the engine and the API can use them too.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/backend.h"
#include "agent/session.h"
#include "base/context.h"
#include "base/error.h"

namespace vantle::agent {

// A backend whose runs emit Script, then, when Hold is set, wait until Release or the run's
// cancellation, then return Fail (or success). Set the public fields before the first run.
class FakeBackend : public Backend {
 public:
  explicit FakeBackend(std::string id, std::string name = "")
      : id_(std::move(id)), name_(name.empty() ? "Fake " + id_ : std::move(name)) {}

  std::vector<Event> script;
  bool hold = false;
  std::optional<base::Error> fail;
  // The probe's answer; by default available with this backend's id and name.
  std::function<BackendStatus(const base::Context&)> onProbe;

  std::string ID() const override { return id_; }
  std::string Name() const override { return name_; }

  BackendStatus Probe(const base::Context& ctx) override {
    probes_.fetch_add(1);
    if (onProbe) return onProbe(ctx);
    return BackendStatus{.id = id_, .name = name_, .available = true};
  }

  base::Status Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) override {
    {
      std::lock_guard lock(mu_);
      specs_.push_back(spec);
      ++started_;
    }
    cv_.notify_all();
    for (const Event& e : script) emit(e);
    if (hold) {
      // Woken by Release, or by the run's end through the callback below.
      auto stop = base::AfterFunc(ctx, [this] {
        std::lock_guard lock(mu_);
        cv_.notify_all();
      });
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return released_ || ctx.Done(); });
      lock.unlock();
      stop();
    }
    if (fail) return base::Fail(*fail);
    return base::Ok();
  }

  // Lets every held run, and every later one, return.
  void Release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

  // Waits until n runs have entered Run (at most 10 seconds); true when they did.
  bool WaitStarted(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ >= n; });
  }

  std::vector<Spec> Specs() const {
    std::lock_guard lock(mu_);
    return specs_;
  }
  int Probes() const { return probes_.load(); }

 private:
  std::string id_;
  std::string name_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Spec> specs_;
  int started_ = 0;
  bool released_ = false;
  std::atomic<int> probes_{0};
};

// A fake backend with a default model.
class FakeModeler : public FakeBackend, public defaultModeler {
 public:
  FakeModeler(std::string id, std::string model) : FakeBackend(std::move(id)), model_(model) {}
  std::string DefaultModel() const override { return model_; }

 private:
  std::string model_;
};

// Waits until the session has recorded n "ended" events in all (at most 10 seconds) and returns
// the n-th, or nothing when it did not come.
inline std::optional<Event> WaitEnded(Session& s, int n = 1) {
  auto sub = s.Subscribe();
  int seen = 0;
  std::optional<Event> out;
  auto look = [&](const Event& e) {
    if (e.type == kEventEnded && ++seen == n) out = e;
  };
  for (const Event& e : sub.past) look(e);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!out && std::chrono::steady_clock::now() < until) {
    if (auto e = sub.queue->PopFor(std::chrono::milliseconds(50))) look(*e);
  }
  sub.cancel();
  return out;
}

}  // namespace vantle::agent
