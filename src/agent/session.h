// One agent conversation on one document: its summary, the backend's own conversation id for
// resuming, and the numbered stream of events its runs produce. Every event is kept in memory
// (the last maxEvents), appended to the session's event log when there is a store, and offered
// to every live subscriber.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agent/event.h"
#include "agent/records.h"
#include "agent/waits.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/queue.h"

namespace vantle::agent {

class Store;
struct storedSession;

// The most events a session keeps in memory and, after loading, in its log.
inline constexpr size_t maxEvents = 5000;
// The backlog a subscriber may have before it loses events.
inline constexpr size_t subscriberQueueSize = 256;

class Session : public std::enable_shared_from_this<Session> {
 public:
  // A session with this summary and no events. store may be null; clock stamps the events.
  // Sessions are always held by shared_ptr (subscriptions refer back to them).
  Session(SessionInfo info, std::shared_ptr<Store> store, base::Clock& clock = base::RealClock());
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A copy of the summary.
  SessionInfo Info() const;
  // A copy of the kept events, oldest first.
  std::vector<Event> Events() const;
  // The digest of the skill guide last sent to the agent.
  std::string Skill() const;
  // Whether the backend's conversation id is known (a follow-up run resumes it).
  bool HasThread() const;

  // Every event recorded before Subscribe is in Past, every later one is offered to Queue
  // (which holds subscriberQueueSize; a full queue loses events, showing as a gap in "seq"), and
  // none is in both. Cancel removes and closes the queue; calling it again does nothing. The
  // session never closes a queue by itself.
  struct Subscription {
    std::vector<Event> past;
    std::shared_ptr<base::BoundedQueue<Event>> queue;
    std::function<void()> cancel;
  };
  Subscription Subscribe();

  // Records one event: numbers it ("seq", one above the last), stamps "at" with the current
  // time in UTC, keeps it, appends it to the event log and offers it to every subscriber
  // without waiting. Backends report through it; safe from any thread. Holds the session's
  // lock for the whole recording, so the order of "seq", the log and every queue agree.
  void emit(Event e);

 private:
  friend class Manager;
  friend class Store;

  // What the store keeps of the session besides its events. Called with mu_ held.
  storedSession recordLocked() const;

  // Questions and permissions (questions.cpp). Events are recorded after mu_ is let go.
  //
  // Opens a question set under id, replacing any earlier one: ErrNoUser for a sub-agent,
  // ErrSkipped when no run is in progress; records the "pending" "question" event.
  base::Result<std::shared_ptr<questionSet>> openQuestions(const std::string& id,
                                                           std::vector<Question> list);
  // Settles the open set under id as skipped or answered, records its "question" event and
  // fires its signal. ErrNoQuestion when there is none or it is settled (or, with only, when the
  // set under id is another one); ErrBadAnswer for answers that do not fit. Nothing changes
  // on an error.
  base::Status settleQuestions(std::string_view id, std::map<std::string, std::string> answers,
                               bool skipped, const questionSet* only = nullptr);
  // The set under id, or null.
  std::shared_ptr<questionSet> questionSetFor(std::string_view id) const;
  // Where the set stands, for the manager's Ask.
  QuestionResult resultOf(std::string_view id, const questionSet& set) const;
  // The Ask callback of a run: asks and waits until the set is settled or ctx ends (then it is
  // skipped). The answers, or ErrSkipped, ErrNoUser.
  base::Result<std::map<std::string, std::string>> askUser(const base::Context& ctx,
                                                           std::string_view id,
                                                           const std::vector<Question>& list);
  // Skips every set still open, in ascending id order. Called when a run ends.
  void skipOpenQuestions();
  // The Permit callback of a run: records the request, waits for the user's decision, or for
  // ctx or the run to end ("deny"), and records the outcome.
  Decision permit(const base::Context& ctx, std::string_view id, const PermissionRequest& req);
  // Hands the user's decision to a waiting request. ErrNoPermission when none waits under id.
  base::Status answerPermission(std::string_view id, const Decision& d);

  // The result of this session as a sub-agent (subagents.cpp).
  ChildResult childResult() const;

  mutable std::mutex mu_;
  SessionInfo info_;
  std::string threadID_;
  std::string skill_;
  std::string workDir_;
  std::deque<Event> events_;
  int64_t lastSeq_ = 0;
  std::vector<std::shared_ptr<base::BoundedQueue<Event>>> subscribers_;
  std::shared_ptr<Store> store_;
  base::Clock* clock_;

  // The run in progress: its context and the function that cancels it (empty while idle).
  base::Context runCtx_;
  base::CancelFunc cancel_;
  // Taken from the current run's request and handed down to sub-agents.
  int spawnAllowed_ = 0;
  int spawnStarted_ = 0;
  std::string effort_;
  bool autoApprove_ = false;
  std::vector<agent::Slot> helpers_;
  // Sub-agents of the current run, and those the user went on to continue on their own.
  std::vector<std::shared_ptr<Session>> children_;
  std::vector<std::shared_ptr<Session>> taken_;
  // Requests waiting on the user, and every question set asked (settled ones stay, so that a
  // later wait on their id returns at once).
  std::map<std::string, std::shared_ptr<permitSlot>, std::less<>> permits_;
  std::map<std::string, std::shared_ptr<questionSet>, std::less<>> questions_;
};

}  // namespace vantle::agent
