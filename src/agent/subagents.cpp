// Sub-agents: sessions an agent starts inside its own run, each on a node of the same document,
// and the results the agent collects from them.
#include <algorithm>
#include <utility>

#include "agent/errors.h"
#include "agent/manager.h"
#include "agent/session.h"
#include "base/gofmt.h"
#include "base/strings.h"

namespace vantle::agent {

namespace {

// The longest sub-agent reply handed back to its parent, in bytes.
constexpr size_t maxReply = 4000;

constexpr std::string_view kChildRunning = "running";
constexpr std::string_view kChildDetached = "detached";

}  // namespace

// Starts a batch of sub-agents for one prompt of the parent. mu_ is held throughout, so another
// Spawn cannot use up the room found in step 7 before the sessions start. The parent's own lock is
// taken inside it, briefly, first to copy its state and later to record each child.
GroupStart Manager::Spawn(std::string_view parentID, std::vector<RunRequest> requests) {
  std::lock_guard lock(mu_);
  GroupStart out;
  // 1.
  auto pit = sessions_.find(parentID);
  if (pit == sessions_.end()) {
    out.err = base::Fail(ErrNoSession);
    return out;
  }
  const std::shared_ptr<Session> parent = pit->second;
  // 2.
  SessionInfo info;
  int allowed = 0;
  int started = 0;
  std::string effort;
  bool autoApprove = false;
  std::vector<agent::Slot> slots;
  base::Context runCtx;
  bool running = false;
  {
    // One locked copy, so the checks below see values that belong together; the lock is free again
    // before startLocked runs.
    std::lock_guard plock(parent->mu_);
    info = parent->info_;
    allowed = parent->spawnAllowed_;
    started = parent->spawnStarted_;
    effort = parent->effort_;
    autoApprove = parent->autoApprove_;
    slots = parent->helpers_;
    runCtx = parent->runCtx_;
    running = static_cast<bool>(parent->cancel_) && !runCtx.Done();
  }
  // 3. Sub-agents start no sub-agents of their own.
  if (!info.parentID.empty() || allowed <= 0) {
    out.err = base::Fail(ErrNoSpawn);
    return out;
  }
  // 4.
  if (!running) {
    out.err = base::Fail(ErrNotRunning);
    return out;
  }
  // 5.
  const int n = static_cast<int>(requests.size());
  if (n == 0) {
    out.err = base::Fail("give at least one task");
    return out;
  }
  // 6. and 7.: the whole batch or none of it.
  if (n > allowed - started) {
    // With 5 allowed and 3 started, a batch of 3 is refused whole and the message says 2 left.
    out.err = base::Fail(base::Errorw(ErrSpawnLimit, "{}: {} left for this prompt", ErrSpawnLimit,
                                      allowed - started));
    return out;
  }
  if (n + running_ + reserved_ > maxRunning) {
    out.err = base::Fail(base::Errorw(ErrTooManyRuns, "{}: room for {} more agents now",
                                      ErrTooManyRuns, maxRunning - running_ - reserved_));
    return out;
  }
  // 8.
  const std::string groupID = info.groupID.empty() ? info.id : info.groupID;
  for (int i = 0; i < n; ++i) {
    // Counts over the whole prompt, not the batch: with 2 started before, a batch of 2 gets
    // slots[2] and slots[3] and the slot numbers 3 and 4. started is a copy, so the increments
    // below do not shift it.
    const int k = started + i;
    RunRequest req = std::move(requests[static_cast<size_t>(i)]);
    // Whatever the caller put in these fields is replaced: a sub-agent begins as a new session on
    // the parent's document and may start none itself.
    req.sessionID.clear();
    req.docID = info.docID;
    req.spawn = 0;
    req.helpers.clear();
    req.backend = info.backend;
    req.model = info.model;
    req.effort = effort;
    if (k < static_cast<int>(slots.size())) {
      const agent::Slot& slot = slots[static_cast<size_t>(k)];
      if (slot.backend.empty() || slot.backend == info.backend) {
        if (!slot.model.empty()) req.model = slot.model;
      } else {
        // Another program: its own model choice (empty lets its default apply) and no effort,
        // whose values differ between programs.
        req.backend = slot.backend;
        req.model = slot.model;
        req.effort.clear();
      }
    }
    req.autoApprove = autoApprove;
    req.slot = k + 1;
    req.parentID = info.id;
    req.groupID = groupID;
    // Under the parent's run: its end cancels the sub-agent's run too.
    auto s = startLocked(runCtx, std::move(req));
    if (!s) {
      // Sessions started earlier in the loop keep running and stay in out.sessions, beside the
      // error.
      out.err = base::Fail(s.error());
      return out;
    }
    {
      std::lock_guard plock(parent->mu_);
      // Counted after the start succeeded, so a failed one uses up none of the allowance.
      ++parent->spawnStarted_;
      parent->children_.push_back(*s);
    }
    out.sessions.push_back(std::move(*s));
  }
  return out;
}

// Makes the test of step 3 in Spawn and no more: the parent may still be idle or have used up its
// allowance.
bool Manager::CanSpawn(std::string_view sessionID) const {
  std::shared_ptr<Session> s = Get(sessionID);
  if (!s) return false;
  std::lock_guard slock(s->mu_);
  return s->info_.parentID.empty() && s->spawnAllowed_ > 0;
}

// Collects results in the order of ids or, when ids is empty, the children first and then those
// the user took over. Both lists are copied at the start, but childResult is asked after the wait,
// so it shows the state at that later moment.
base::Result<std::vector<ChildResult>> Manager::Wait(const base::Context& ctx,
                                                     std::string_view parentID,
                                                     const std::vector<std::string>& ids,
                                                     std::chrono::nanoseconds limit) {
  // 1.
  std::shared_ptr<Session> parent = Get(parentID);
  if (!parent) return base::Fail(ErrNoSession);
  // 2.
  std::vector<std::shared_ptr<Session>> children;
  std::vector<std::shared_ptr<Session>> taken;
  {
    std::lock_guard plock(parent->mu_);
    children = parent->children_;
    taken = parent->taken_;
  }
  // 3. Ids are read outside the parent's lock: a session's lock is never taken under another's.
  std::map<std::string, std::shared_ptr<Session>, std::less<>> childByID;
  std::map<std::string, std::shared_ptr<Session>, std::less<>> takenByID;
  std::vector<std::string> all;
  for (const auto& c : children) {
    std::string id = c->Info().id;
    childByID.emplace(id, c);
    all.push_back(std::move(id));
  }
  for (const auto& c : taken) {
    std::string id = c->Info().id;
    takenByID.emplace(id, c);
    all.push_back(std::move(id));
  }
  // 4.
  const std::vector<std::string>& list = ids.empty() ? all : ids;
  if (list.empty()) return base::Fail("no sub-agents were started for this prompt");
  // 5.
  for (const std::string& id : list) {
    // Checked for the whole list before any waiting, so one unknown id fails the call at once.
    if (!childByID.contains(id) && !takenByID.contains(id)) {
      return base::Fail(base::Errorw(ErrNoSession, "{}: {} is not one of your sub-agents",
                                     ErrNoSession, base::Quote(id)));
    }
  }
  // 6. and 7. Past the limit the results show who is still running; the caller's own end
  // ends the call.
  std::vector<std::string> awaited;
  for (const std::string& id : list) {
    if (!takenByID.contains(id)) awaited.push_back(id);
  }
  {
    auto [wctx, cancel] = base::WithTimeout(ctx, limit, clock_);
    const base::Status st = Await(wctx, awaited);
    cancel();
    // The limit ends wctx and leaves ctx as it was; testing ctx tells a timeout from the caller's
    // own end.
    if (!st && ctx.Done()) return base::Fail(ctx.Err().error());
  }
  // 8.
  std::vector<ChildResult> out;
  out.reserve(list.size());
  for (const std::string& id : list) {
    if (auto t = takenByID.find(id); t != takenByID.end()) {
      out.push_back(ChildResult{.id = id,
                                .name = t->second->Info().title,
                                .status = std::string(kChildDetached),
                                .reply = "",
                                .error = "the user is continuing this agent in its own tab"});
      continue;
    }
    // Step 5 found the id in one of the maps and it is not in takenByID, so at cannot throw.
    out.push_back(childByID.at(id)->childResult());
  }
  return out;
}

ChildResult Session::childResult() const {
  std::lock_guard lock(mu_);
  // 1.
  ChildResult r{.id = info_.id,
                .name = info_.title,
                .status = std::string(kChildRunning),
                .reply = "",
                .error = ""};
  // 2. The latest run starts at its "prompt" event.
  auto from = events_.begin();
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (it->type == kEventPrompt) from = it;
  }
  // 3.
  const Event* reply = nullptr;
  for (auto it = from; it != events_.end(); ++it) {
    if (it->type == kEventEnded) {
      r.status = it->status;
      r.error = it->error;
    } else if (it->type == kEventText) {
      // The last text wins: for prompt, text A, text B, ended the reply is B. The pointer is good
      // while the lock is held, as events_ stays unchanged.
      reply = &*it;
    }
  }
  // 4.
  if (info_.running) {
    // The flag outranks the log, so an end found there is not reported while the session runs; a
    // text found above is still handed back.
    r.status = kChildRunning;
    r.error.clear();
  }
  // 5.
  if (reply != nullptr) r.reply = truncate(base::TrimSpace(reply->text), maxReply);
  return r;
}

}  // namespace vantle::agent
