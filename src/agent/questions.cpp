/*
 * Carries questions and permission requests from a running agent to the user and brings the
 * outcome back. A question set is stored in the session's table under the session mutex, announced
 * with a pending event and waited on through its signal; settling it under the same mutex fixes
 * the outcome once, emits a second event and fires the signal. A permission request goes a similar
 * way with a one-decision slot, which leaves the table once it is answered or its wait ends.
 * Events are emitted and waits are made with the session mutex released. Settling a set does not
 * remove it, so a later ask by id can still read the outcome.
 */
#include "agent/questions.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "agent/errors.h"
#include "agent/ids.h"
#include "agent/json_decode.h"
#include "agent/manager.h"
#include "agent/session.h"
#include "base/gofmt.h"
#include "base/strings.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {

namespace {

// The error messages in ParseQuestions spell these limits out as words, so a changed bound needs
// its message changed too.
constexpr size_t kMinQuestions = 1;
constexpr size_t kMaxQuestions = 4;
constexpr size_t kMinOptions = 2;
constexpr size_t kMaxOptions = 4;

constexpr std::string_view kPending = "pending";
constexpr std::string_view kAnswered = "answered";
constexpr std::string_view kSkipped = "skipped";

bool blank(std::string_view s) { return base::TrimSpace(s).empty(); }

// The member of the ask: {"questions": [...]}.
struct askArgs {
  std::vector<Question> list;
  static base::Result<askArgs> FromJSON(const json::Value& v) {
    askArgs a;
    detail::Fields f(v, "questions");
    // A missing member leaves the list empty, and the count check in ParseQuestions then reports 0
    // questions.
    f.Records("questions", a.list);
    TRY(f.Done());
    return a;
  }
};

}  // namespace

// ---- Signals and slots ----

void Signal::Fire() const {
  {
    // The flag changes under the waiters' mutex, so a waiter cannot test it, miss the change and
    // then sleep through the notification.
    std::lock_guard lock(st_->mu);
    st_->fired = true;
  }
  st_->cv.notify_all();
}

bool Signal::Fired() const {
  std::lock_guard lock(st_->mu);
  return st_->fired;
}

// Blocks until the signal fires or one of the contexts ends. The result is true whenever the
// signal has fired, even if a context ended too; false means that only a context ended.
bool Signal::Wait(const base::Context& ctx, const base::Context* other) const {
  // The wake-ups take only the signal's own lock, so whoever ends a context may hold any other.
  auto wake = [st = st_] {
    // Nothing is changed here, but taking the lock still matters: a waiter that has just seen its
    // context alive holds the mutex until it sleeps, so this notification cannot slip in between.
    std::lock_guard lock(st->mu);
    st->cv.notify_all();
  };
  // Registered before the wait starts: a context that ended earlier is seen by the predicate's
  // first check, one that ends later runs wake.
  auto stopA = base::AfterFunc(ctx, wake);
  std::function<bool()> stopB;
  if (other != nullptr) stopB = base::AfterFunc(*other, wake);
  bool fired = false;
  {
    std::unique_lock lock(st_->mu);
    st_->cv.wait(lock, [&] {
      return st_->fired || ctx.Done() || (other != nullptr && other->Done());
    });
    fired = st_->fired;
  }
  // The callbacks are withdrawn after the mutex is released, because a wake running at this moment
  // needs that mutex.
  stopA();
  // Without a second context stopB is empty, and calling an empty std::function throws.
  if (stopB) stopB();
  return fired;
}

// The first decision wins: a later Put returns false and changes nothing.
bool permitSlot::Put(const Decision& d) {
  {
    std::lock_guard lock(mu_);
    if (d_) return false;
    d_ = d;
  }
  // Fired only after the decision is stored, so a waiter woken by the signal finds it with Get.
  ready_.Fire();
  return true;
}

// Does not wait; the result is empty until a Put has succeeded.
std::optional<Decision> permitSlot::Get() const {
  std::lock_guard lock(mu_);
  return d_;
}

// ---- Checking questions ----

base::Result<std::vector<Question>> ParseQuestions(std::string_view raw) {
  auto v = json::Parse(raw);
  if (!v) return base::Fail(base::Wrap("questions", v.error()));
  auto args = askArgs::FromJSON(*v);
  if (!args) return base::Fail(base::Wrap("questions", args.error()));
  std::vector<Question>& list = args->list;
  // The count is checked before any single question, so five questions fail on their number even
  // if one of them is blank.
  if (list.size() < kMinQuestions || list.size() > kMaxQuestions) {
    return base::Failf("ask 1 to 4 questions, not {}", list.size());
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const Question& q = list[i];
    if (blank(q.text)) return base::Failf("questions[{}] needs its question text", i);
    // Answers are keyed by question text, so two equal texts could not be told apart. The
    // comparison is exact: "Color?" and " Color?" count as different. With at most 4 questions
    // this takes at most 6 comparisons.
    for (size_t j = 0; j < i; ++j) {
      if (list[j].text == q.text) {
        return base::Failf("questions[{}] repeats {}; each question needs its own text", i,
                           base::Quote(q.text));
      }
    }
    if (q.options.size() < kMinOptions || q.options.size() > kMaxOptions) {
      return base::Failf(
          "questions[{}] needs 2 to 4 options, not {} (the user can always write their own "
          "answer)",
          i, q.options.size());
    }
    for (size_t j = 0; j < q.options.size(); ++j) {
      if (blank(q.options[j].label)) {
        return base::Failf("questions[{}].options[{}] needs a label", i, j);
      }
    }
  }
  // The list is a reference into args, so a plain return would copy it; the move avoids that.
  return std::move(list);
}

// ---- Shortening tool inputs ----

json::Value shortenInput(const json::Value& input) {
  if (input.IsNull()) return input;
  auto text = json::Write(input);
  // An input that cannot be written as JSON does not return here; it is handled like one that is
  // too long.
  if (text && text->size() <= maxPermissionInput) return input;
  if (!input.IsObject()) return nullptr;
  // A copy: the request the backend handed over keeps its own input.
  json::Value out = input.Clone();
  for (json::Member& m : out.Members()) {
    // Sizes are in bytes, and only the object's direct text members are cut. Nested objects and
    // lists stay whole, so the result can still be longer than maxPermissionInput.
    if (m.second.IsString() && m.second.AsString().size() > maxPermissionText) {
      m.second = json::Value(truncate(m.second.AsString(), maxPermissionText));
    }
  }
  return out;
}

// ---- The session's question sets ----

base::Result<std::shared_ptr<questionSet>> Session::openQuestions(const std::string& id,
                                                                  std::vector<Question> list) {
  auto set = std::make_shared<questionSet>();
  set->q.list = std::move(list);
  {
    std::lock_guard lock(mu_);
    // Sub-agents never ask the user: their parent's agent is the one talking to them.
    if (!info_.parentID.empty()) return base::Fail(ErrNoUser);
    // An empty cancel_ is taken to mean that no run is active, so there is nothing to ask for.
    // Manager::Ask turns this error into an ordinary skipped result.
    if (!cancel_) return base::Fail(ErrSkipped);
    // A reused id replaces the earlier set in the table. An asker still waiting on the old set
    // keeps it alive through its own pointer.
    questions_.insert_or_assign(id, set);
  }
  Event e;
  e.type = kEventQuestion;
  e.itemID = id;
  e.status = kPending;
  e.question = set->q;
  emit(std::move(e));
  return set;
}

// Settles a set once, with answers or as skipped. The checks come before the first change, so a
// rejected call leaves the set open for another try. A non-null only limits the call to that very
// set, in case the id now belongs to a newer one.
base::Status Session::settleQuestions(std::string_view id,
                                      std::map<std::string, std::string> answers, bool skipped,
                                      const questionSet* only) {
  std::shared_ptr<questionSet> set;
  Questions settled;
  {
    std::lock_guard lock(mu_);
    auto it = questions_.find(id);
    // An unknown id and an already settled set fail alike, so the first outcome stands.
    if (it == questions_.end() || it->second->settled) return base::Fail(ErrNoQuestion);
    if (only != nullptr && it->second.get() != only) return base::Fail(ErrNoQuestion);
    set = it->second;
    if (skipped && !answers.empty()) {
      return base::Fail(base::Errorw(ErrBadAnswer, "{}: skip without answers", ErrBadAnswer));
    }
    if (!skipped) {
      if (answers.empty()) {
        return base::Fail(base::Errorw(ErrBadAnswer, "{}: give answers by question text, or skip",
                                       ErrBadAnswer));
      }
      // Each key must equal a question's text exactly, but not every question needs an answer:
      // with "Color?" and "Size?" asked, an answer to "Color?" alone is accepted.
      for (const auto& [key, answer] : answers) {
        const bool asked = std::any_of(set->q.list.begin(), set->q.list.end(),
                                       [&](const Question& q) { return q.text == key; });
        if (!asked) {
          return base::Fail(base::Errorw(ErrBadAnswer, "{}: {} is not one of the questions asked",
                                         ErrBadAnswer, base::Quote(key)));
        }
      }
      set->q.answers = std::move(answers);
    }
    set->settled = true;
    set->skipped = skipped;
    // Copied under the lock so that the event can be built and emitted after it is released.
    settled = set->q;
  }
  Event e;
  e.type = kEventQuestion;
  e.itemID = std::string(id);
  e.status = skipped ? kSkipped : kAnswered;
  e.question = std::move(settled);
  emit(std::move(e));
  // Fired last, so an asker woken by it resumes after the event has been emitted.
  set->done.Fire();
  return base::Ok();
}

std::shared_ptr<questionSet> Session::questionSetFor(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = questions_.find(id);
  return it == questions_.end() ? nullptr : it->second;
}

// Reads the set under the session mutex, the one settleQuestions holds while changing it. Answers
// are filled in only for an answered set.
QuestionResult Session::resultOf(std::string_view id, const questionSet& set) const {
  std::lock_guard lock(mu_);
  QuestionResult r{.questionID = std::string(id), .status = std::string(kPending), .answers = {}};
  if (set.settled) {
    r.status = set.skipped ? kSkipped : kAnswered;
    if (!set.skipped) r.answers = set.q.answers;
  }
  return r;
}

base::Result<std::map<std::string, std::string>> Session::askUser(
    const base::Context& ctx, std::string_view id, const std::vector<Question>& list) {
  auto set = TRY(openQuestions(std::string(id), list));
  if (!set->done.Wait(ctx)) {
    // Nobody answered in time: the set is skipped, unless the user settled it just now (then
    // this fails and the user's outcome stands).
    (void)settleQuestions(id, {}, true, set.get());
  }
  std::lock_guard lock(mu_);
  // The state is read again under the lock because an answer may have beaten the skip above. A set
  // that was replaced under its id stays unsettled and ends as ErrSkipped.
  if (set->settled && !set->skipped) return set->q.answers;
  return base::Fail(ErrSkipped);
}

// Works in two steps because settleQuestions takes mu_ itself: the open sets are collected under
// the lock and settled after it is released.
void Session::skipOpenQuestions() {
  std::vector<std::pair<std::string, const questionSet*>> open;
  {
    std::lock_guard lock(mu_);
    // The table is ordered by id, so the sets are skipped in ascending id order.
    for (const auto& [id, set] : questions_) {
      if (!set->settled) open.emplace_back(id, set.get());
    }
  }
  // A set answered since the collection makes this call fail, which keeps the user's answer. The
  // raw pointer is only compared there, not followed.
  for (const auto& [id, set] : open) (void)settleQuestions(id, {}, true, set);
}

// ---- The session's permission requests ----

Decision Session::permit(const base::Context& ctx, std::string_view id,
                         const PermissionRequest& req) {
  PermissionRequest shown = req;
  auto slot = std::make_shared<permitSlot>();
  base::Context run;
  bool running = false;
  {
    std::lock_guard lock(mu_);
    // Entered before the pending event goes out, so an answer given as soon as the event is seen
    // finds its slot.
    permits_.insert_or_assign(std::string(id), slot);
    running = static_cast<bool>(cancel_);
    if (running) run = runCtx_;
  }
  shown.input = shortenInput(req.input);

  Event pending;
  pending.type = kEventPermission;
  pending.itemID = std::string(id);
  pending.status = "pending";
  pending.permission = shown;
  emit(std::move(pending));

  // The backend's context normally is its run's; the run's own end bounds the wait as well.
  slot->Ready().Wait(ctx, running ? &run : nullptr);
  {
    // Once the slot is out of the table a late answer fails; an answer that took it first has
    // already put its decision in (under this lock).
    std::lock_guard lock(mu_);
    // The slot itself is compared, not just the id, because a newer request with the same id may
    // have replaced it.
    auto it = permits_.find(id);
    if (it != permits_.end() && it->second == slot) permits_.erase(it);
  }
  // A wait that ended without a decision counts as a denial.
  const Decision d = slot->Get().value_or(DecisionDeny);

  Event decided;
  decided.type = kEventPermission;
  decided.itemID = std::string(id);
  decided.status = d == DecisionDeny ? "denied" : "allowed";
  // DecisionAuto is reported as "allowed" too; this flag is what sets it apart on the decided
  // event.
  shown.answeredAuto = d == DecisionAuto;
  decided.permission = std::move(shown);
  emit(std::move(decided));
  return d;
}

base::Status Session::answerPermission(std::string_view id, const Decision& d) {
  std::lock_guard lock(mu_);
  auto it = permits_.find(id);
  if (it == permits_.end()) return base::Fail(ErrNoPermission);
  std::shared_ptr<permitSlot> slot = std::move(it->second);
  // Removed before it is filled, so a second answer to the same id fails with ErrNoPermission.
  permits_.erase(it);
  slot->Put(d);  // never waits: the slot holds one decision
  return base::Ok();
}

// ---- The manager's side ----

base::Result<QuestionResult> Manager::Ask(const base::Context& ctx, std::string_view sessionID,
                                          std::string_view questionID,
                                          std::chrono::nanoseconds limit,
                                          std::vector<Question> list) {
  std::shared_ptr<Session> s = Get(sessionID);
  if (!s) return base::Fail(ErrNoSession);
  std::string id(questionID);
  std::shared_ptr<questionSet> set;
  // A given id means waiting again on a stored set, and the list is then ignored. An empty id
  // opens a new set.
  if (!id.empty()) {
    set = s->questionSetFor(id);
    if (!set) {
      return base::Fail(base::Errorw(ErrNoQuestion, "{}: {}", ErrNoQuestion, base::Quote(id)));
    }
  } else {
    id = "q-" + randomHex(8);
    auto opened = s->openQuestions(id, std::move(list));
    if (!opened) {
      if (base::Is(opened.error(), ErrSkipped)) {
        // The id is returned although no set was stored under it, so asking again with it fails
        // with ErrNoQuestion.
        return QuestionResult{.questionID = id, .status = std::string(kSkipped), .answers = {}};
      }
      return base::Fail(opened.error());
    }
    set = *opened;
  }
  auto [wctx, cancel] = base::WithTimeout(ctx, limit, clock_);
  // The wait's own result is not needed: resultOf reads the outcome under the lock, including an
  // answer that arrived just as the limit passed.
  set->done.Wait(wctx);
  cancel();
  // Still open when the limit passed: the caller may wait again with the id.
  return s->resultOf(id, *set);
}

base::Status Manager::AnswerQuestion(std::string_view sessionID, std::string_view questionID,
                                     std::map<std::string, std::string> answers, bool skipped) {
  std::shared_ptr<Session> s = Get(sessionID);
  if (!s) return base::Fail(ErrNoSession);
  // No particular set is named here, so the answer goes to whichever set the id stands for now.
  return s->settleQuestions(questionID, std::move(answers), skipped);
}

base::Status Manager::Answer(std::string_view sessionID, std::string_view requestID,
                             const Decision& d) {
  std::shared_ptr<Session> s = Get(sessionID);
  if (!s) return base::Fail(ErrNoSession);
  return s->answerPermission(requestID, d);
}

}  // namespace vantle::agent
