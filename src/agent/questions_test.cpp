/*
 * Tests the checks on asked questions, the shortening of tool inputs, and the round trip of
 * questions and permissions through a manager. The first two are plain calls. The others share a
 * fixture with two backends: one leaves the asking to the test, the other asks a question set and
 * a permission at the same time from inside its run. A fake clock ends the timed asks, futures
 * hand over what the blocked calls returned, and the session's recorded events show what was
 * announced and in which order.
 */
#include "agent/questions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent_testing.h"
#include "agent/errors.h"
#include "agent/manager.h"
#include "base/clock.h"
#include "base/log.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {
namespace {

using namespace std::chrono_literals;
using Answers = std::map<std::string, std::string>;

// Success gives an empty text, so comparing with "" prints the error's own words when a call fails
// unexpectedly.
std::string questionsErrText(const base::Status& st) { return st ? "" : st.error().Text(); }

// A question with n options labelled "A", "B", ...
std::string questionJSON(std::string_view text, int n, std::string_view label = "") {
  // Writing the text through json::Write escapes quotes and control characters, so texts such as "
  // \n " still give valid JSON.
  std::string out = "{\"question\": " + *json::Write(json::Value(text)) + ", \"options\": [";
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    // A given label is used for every option; otherwise option i gets the letter i places after
    // 'A', so 3 options are "A", "B" and "C".
    std::string l = label.empty() ? std::string(1, static_cast<char>('A' + i)) : std::string(label);
    out += "{\"label\": " + *json::Write(json::Value(l)) + "}";
  }
  return out + "]}";
}

std::string ask(const std::vector<std::string>& questions) {
  // The extra "other" member is there to show that unknown members are ignored.
  std::string out = "{\"other\": 1, \"questions\": [";
  for (size_t i = 0; i < questions.size(); ++i) {
    if (i > 0) out += ", ";
    out += questions[i];
  }
  return out + "]}";
}

std::vector<Question> twoQuestions() {
  auto q = ParseQuestions(ask({questionJSON("Color?", 2), questionJSON("Size?", 3)}));
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. A failure yields an empty list instead.
  EXPECT_TRUE(q);
  return q ? *q : std::vector<Question>{};
}

TEST(ParseQuestionsTest, Checks) {
  struct Case {
    const char* name;
    std::string raw;
    std::string want;  // empty: accepted
  };
  // A valid question placed first in several cases, so that the reported index has to be that of
  // the bad question and not simply 0.
  const std::string q = questionJSON("Color?", 2);
  // The repeated "Color?" also has just one option, which shows that the repeat is reported before
  // the option count. The cases with 4 questions and 4 options sit exactly on the upper limits.
  const std::vector<Case> cases = {
      {"no questions", ask({}), "ask 1 to 4 questions, not 0"},
      {"five questions",
       ask({questionJSON("a", 2), questionJSON("b", 2), questionJSON("c", 2), questionJSON("d", 2),
            questionJSON("e", 2)}),
       "ask 1 to 4 questions, not 5"},
      {"four questions",
       ask({questionJSON("a", 2), questionJSON("b", 2), questionJSON("c", 2),
            questionJSON("d", 4)}),
       ""},
      {"no member", "{}", "ask 1 to 4 questions, not 0"},
      {"one option", ask({q, questionJSON("Size?", 1)}),
       "questions[1] needs 2 to 4 options, not 1 (the user can always write their own answer)"},
      {"five options", ask({questionJSON("Size?", 5)}),
       "questions[0] needs 2 to 4 options, not 5 (the user can always write their own answer)"},
      {"label of spaces", ask({q, questionJSON("Size?", 2, "  \t")}),
       "questions[1].options[0] needs a label"},
      {"text of spaces", ask({questionJSON(" \n ", 2)}), "questions[0] needs its question text"},
      {"repeated text", ask({q, questionJSON("Size?", 2), questionJSON("Color?", 1)}),
       "questions[2] repeats \"Color?\"; each question needs its own text"},
      {"texts differing by a leading space", ask({q, questionJSON(" Color?", 2)}), ""},
      {"not JSON", "{\"questions\": [", ""},
      {"not a list", "{\"questions\": {}}", ""},
  };
  for (const Case& c : cases) {
    auto got = ParseQuestions(c.raw);
    // The name picks the kind of check: cases starting with "not " must fail to decode. Only the
    // "questions: " prefix is compared, since the rest of the message comes from the decoder.
    // Their empty want is not used.
    if (std::string_view(c.name).starts_with("not ")) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_TRUE(got.error().Text().starts_with("questions: ")) << got.error().Text();
      continue;
    }
    if (c.want.empty()) {
      EXPECT_TRUE(got) << c.name << ": " << (got ? "" : got.error().Text());
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().Text(), c.want) << c.name;
    }
  }
  // Checks the returned values, not just acceptance: the leading space is kept and the options
  // stay in order.
  auto got = ParseQuestions(ask({q, questionJSON(" Color?", 2)}));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[1].text, " Color?");
  EXPECT_EQ((*got)[0].options[1].label, "B");
}

TEST(ShortenInputTest, Limits) {
  // {"a":"…"} is 8 bytes around its text.
  const json::Value exact = json::Value::Object({{"a", std::string(4088, 'x')}});
  ASSERT_EQ(json::Write(exact)->size(), 4096u);
  EXPECT_TRUE(shortenInput(exact).SameAs(exact));

  // Brackets and quotes add 4 bytes, so 4093 of text give 4097, one over the limit. A list has no
  // members to cut, so the result is null.
  const json::Value list = json::Value::Array({json::Value(std::string(4093, 'x'))});
  ASSERT_EQ(json::Write(list)->size(), 4097u);
  EXPECT_TRUE(shortenInput(list).IsNull());
  // A bare text over the limit is not shortened either; it becomes null like the list.
  EXPECT_TRUE(shortenInput(json::Value(std::string(5000, 'x'))).IsNull());
  EXPECT_TRUE(shortenInput(json::Value()).IsNull());

  // The script alone takes the object over the limit. The "edge" text has exactly 1000 bytes and
  // must stay whole, because only longer texts are cut.
  const json::Value big = json::Value::Object({{"script", std::string(5000, 's')},
                                               {"path", "/a/b"},
                                               {"n", 42},
                                               {"edge", std::string(1000, 'e')},
                                               {"list", json::Value::Array({1, 2})}});
  const json::Value got = shortenInput(big);
  ASSERT_TRUE(got.IsObject());
  // The mark comes on top of the 1000 bytes kept, so the cut text is slightly longer than
  // maxPermissionText.
  EXPECT_EQ(got.Get("script").AsString(), std::string(1000, 's') + "\u2026");
  EXPECT_EQ(got.Get("path").AsString(), "/a/b");
  EXPECT_EQ(got.Get("n").AsNumber(), 42);
  EXPECT_EQ(got.Get("edge").AsString(), std::string(1000, 'e'));
  EXPECT_EQ(got.Get("list").Size(), 2u);
  // The backend's own request is left as it was.
  EXPECT_EQ(big.Get("script").AsString().size(), 5000u);
}

// A backend that asks questions and a permission through its Spec, at the same time, and
// keeps what came back.
class AskingBackend : public FakeBackend {
 public:
  AskingBackend() : FakeBackend("asker") {}

  // Tests that need another request or list must set it before the run starts, since Run reads
  // these members on the run's side.
  PermissionRequest request{.tool = "Bash", .title = "Run a command", .description = "",
                            .input = json::Value::Object({{"command", "ls"}}), .answeredAuto = false};
  std::vector<Question> list;
  // A promise takes one value and gives out one future, so a backend object serves a single run
  // per test.
  std::promise<Decision> decided;
  std::promise<base::Result<Answers>> answered;

  base::Status Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) override {
    // Both calls block until the user reacts, so the permission is asked on its own thread while
    // the questions are asked on this one. Either event may therefore come first.
    std::jthread permit([&] { decided.set_value(spec.permit(ctx, "perm-1", request)); });
    answered.set_value(spec.ask(ctx, "backend-q", list));
    // The jthread joins when the function is left, so Run does not return before the permission
    // has been decided.
    return FakeBackend::Run(ctx, spec, emit);
  }
};

class QuestionsTest : public ::testing::Test {
 protected:
  base::FakeClock clock;
  std::shared_ptr<FakeBackend> held = std::make_shared<FakeBackend>("claude");
  std::shared_ptr<AskingBackend> asker = std::make_shared<AskingBackend>();
  std::unique_ptr<Manager> m;

  void SetUp() override {
    // The tests count on both kinds of run staying active until they are released or stopped.
    held->hold = true;
    asker->hold = true;
    asker->list = twoQuestions();
    m = NewManager(base::Logger::Discard(), {held, asker}, clock);
  }
  // Destroys the manager while the backends and the clock it was given still exist.
  void TearDown() override { m.reset(); }

  // A non-empty parent makes the session a sub-agent's, which openQuestions refuses. A failed
  // start is reported and gives a null session.
  std::shared_ptr<Session> run(std::string backend, std::string parent = "") {
    RunRequest r;
    r.docID = "doc1";
    r.backend = std::move(backend);
    r.prompt = "go";
    r.parentID = std::move(parent);
    auto s = m->Run(std::move(r));
    EXPECT_TRUE(s) << s.error().Text();
    return s ? *s : nullptr;
  }

  // The events of the given type, in order.
  static std::vector<Event> eventsOf(const Session& s, std::string_view type) {
    std::vector<Event> out;
    for (const Event& e : s.Events()) {
      if (e.type == type) out.push_back(e);
    }
    return out;
  }

  // Waits until the session has recorded n events of the type (at most 10 seconds).
  static bool waitEvents(Session& s, std::string_view type, size_t n) {
    // Uses real time and not the fixture's fake clock, because the events come from other threads
    // that run in real time.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      // At least n is enough, so a test that needs an exact number has to compare the size itself.
      if (eventsOf(s, type).size() >= n) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
};

TEST_F(QuestionsTest, AskWaitsAnswersAndAsksAgainByID) {
  auto s = run("claude");
  const std::string id = s->Info().id;
  // Ask blocks until its limit passes, so it runs on another thread while this one moves the
  // clock.
  auto pending = std::async(std::launch::async,
                            [&] { return m->Ask(base::Background(), id, "", 45s, twoQuestions()); });
  // The clock may move only once Ask has set its timer. Advanced too early, the 45 seconds would
  // be over before the limit started to count, and Ask would go on waiting.
  clock.WaitForTimers(1);
  clock.Advance(45s);
  auto r = pending.get();
  ASSERT_TRUE(r) << r.error().Text();
  // Reaching the limit is not an error: the set stays open and its id can be used again.
  EXPECT_EQ(r->status, "pending");
  // "q-" and 16 hex digits for 8 random bytes make 18 characters.
  ASSERT_EQ(r->questionID.size(), 18u);
  EXPECT_TRUE(r->questionID.starts_with("q-"));
  // The search starts after the two prefix characters; npos means that only hex digits follow.
  EXPECT_EQ(r->questionID.find_first_not_of("0123456789abcdef", 2), std::string::npos);
  const std::string qid = r->questionID;

  // Errors leave the set open.
  struct Bad {
    const char* name;
    Answers answers;
    bool skipped;
    std::string want;
  };
  // One case for each way settleQuestions rejects answers. They run in turn against the same set,
  // so each also shows that the one before left it open.
  const std::vector<Bad> bad = {
      {"other letter case", {{"color?", "Red"}}, false,
       "these answers do not fit the questions: \"color?\" is not one of the questions asked"},
      {"no answers", {}, false,
       "these answers do not fit the questions: give answers by question text, or skip"},
      {"skip with an answer", {{"Color?", "Red"}}, true,
       "these answers do not fit the questions: skip without answers"},
  };
  for (const Bad& b : bad) {
    auto st = m->AnswerQuestion(id, qid, b.answers, b.skipped);
    ASSERT_FALSE(st) << b.name;
    EXPECT_TRUE(base::Is(st.error(), ErrBadAnswer)) << b.name;
    EXPECT_EQ(st.error().Text(), b.want) << b.name;
  }
  EXPECT_TRUE(base::Is(m->AnswerQuestion(id, "q-0000000000000000", {{"Color?", "Red"}}, false)
                           .error(),
                       ErrNoQuestion));
  EXPECT_TRUE(base::Is(m->AnswerQuestion("nobody", qid, {}, true).error(), ErrNoSession));

  // Only the first question answered, by its exact text.
  ASSERT_EQ(questionsErrText(m->AnswerQuestion(id, qid, {{"Color?", "Red"}}, false)), "");
  // The set is already settled, so this returns without the clock moving. The list is empty
  // because an ask by id does not use it.
  auto again = m->Ask(base::Background(), id, qid, 45s, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, "answered");
  EXPECT_EQ(again->answers, (Answers{{"Color?", "Red"}}));
  EXPECT_EQ(again->questionID, qid);

  // A set is settled as a whole: "Size?" was left unanswered, yet it cannot be added afterwards.
  auto second = m->AnswerQuestion(id, qid, {{"Size?", "L"}}, false);
  EXPECT_TRUE(base::Is(second.error(), ErrNoQuestion));

  const auto events = eventsOf(*s, kEventQuestion);
  // One pending and one answered event: the rejected answers and the second ask add none.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].itemID, qid);
  EXPECT_EQ(events[0].status, "pending");
  ASSERT_TRUE(events[0].question);
  EXPECT_EQ(events[0].question->list.size(), 2u);
  // The pending event keeps the state it was emitted with, although the set has been answered
  // since.
  EXPECT_TRUE(events[0].question->answers.empty());
  EXPECT_EQ(events[1].status, "answered");
  EXPECT_EQ(events[1].question->answers, (Answers{{"Color?", "Red"}}));

  auto unknown = m->Ask(base::Background(), id, "q-1", 1s, {});
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(base::Is(unknown.error(), ErrNoQuestion));
  EXPECT_EQ(unknown.error().Text(), "no such question is waiting: \"q-1\"");
}

TEST_F(QuestionsTest, SkipSettlesAndAWaitingAskWakes) {
  auto s = run("claude");
  const std::string id = s->Info().id;
  // With a limit of 0 the call returns at once as pending, which opens a set without a second
  // thread.
  auto first = m->Ask(base::Background(), id, "", 0s, twoQuestions());
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, "pending");
  auto waiting = std::async(std::launch::async, [&] {
    return m->Ask(base::Background(), id, first->questionID, 24h, {});
  });
  // Makes sure the second ask is waiting before the skip arrives. The clock is never advanced
  // here, so its 24 hours cannot run out and only the skip can wake it.
  clock.WaitForTimers(1);
  ASSERT_EQ(questionsErrText(m->AnswerQuestion(id, first->questionID, {}, true)), "");
  auto r = waiting.get();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, "skipped");
  EXPECT_TRUE(r->answers.empty());
  EXPECT_EQ(eventsOf(*s, kEventQuestion).back().status, "skipped");
}

TEST_F(QuestionsTest, AskWithoutAUser) {
  // An idle session: skipped at once, with no event.
  auto idle = run("claude");
  const std::string idleID = idle->Info().id;
  // Stop alone is not enough; the test waits for the end so that no run is active when it asks.
  ASSERT_EQ(questionsErrText(m->Stop(idleID)), "");
  ASSERT_TRUE(WaitEnded(*idle));
  auto r = m->Ask(base::Background(), idleID, "", 24h, twoQuestions());
  // An ask without a run succeeds with a skipped result, while the sub-agent below gets an error.
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->status, "skipped");
  EXPECT_TRUE(r->questionID.starts_with("q-"));
  EXPECT_TRUE(eventsOf(*idle, kEventQuestion).empty());

  // A sub-agent never asks, even while it runs.
  auto sub = run("claude", "parent-1");
  auto st = m->Ask(base::Background(), sub->Info().id, "", 24h, twoQuestions());
  // The parent check comes before the check for a run, so the error is ErrNoUser whether or not
  // the sub-agent is running.
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrNoUser));
  EXPECT_TRUE(eventsOf(*sub, kEventQuestion).empty());

  EXPECT_TRUE(base::Is(m->Ask(base::Background(), "nobody", "", 1s, {}).error(), ErrNoSession));
}

TEST_F(QuestionsTest, RunEndSkipsOpenSetsInIDOrder) {
  auto s = run("claude");
  const std::string id = s->Info().id;
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    auto r = m->Ask(base::Background(), id, "", 0s, twoQuestions());
    ASSERT_TRUE(r);
    ids.push_back(r->questionID);
  }
  // The middle set is settled beforehand, so the end of the run must leave it alone.
  ASSERT_EQ(questionsErrText(m->AnswerQuestion(id, ids[1], {{"Size?", "M"}}, false)), "");
  held->Release();
  ASSERT_TRUE(WaitEnded(*s));

  std::vector<std::string> open = {ids[0], ids[2]};
  // The ids are random, so the order of asking says nothing about their order; the skips are
  // expected sorted by id.
  std::sort(open.begin(), open.end());
  std::vector<std::string> skipped;
  for (const Event& e : eventsOf(*s, kEventQuestion)) {
    if (e.status == "skipped") skipped.push_back(e.itemID);
  }
  EXPECT_EQ(skipped, open);
  // The skips come before the end of the run.
  EXPECT_EQ(s->Events().back().type, kEventEnded);
  // Settled sets can still be read after the run has ended, each with its own outcome.
  auto r = m->Ask(base::Background(), id, ids[0], 1s, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, "skipped");
  auto answered = m->Ask(base::Background(), id, ids[1], 1s, {});
  EXPECT_EQ(answered->status, "answered");
}

TEST_F(QuestionsTest, BackendIsAnsweredAndAllowed) {
  auto s = run("asker");
  const std::string id = s->Info().id;
  // The backend asks from its own threads, so both requests must be recorded before they can be
  // answered.
  ASSERT_TRUE(waitEvents(*s, kEventQuestion, 1));
  ASSERT_TRUE(waitEvents(*s, kEventPermission, 1));

  // Another session does not see this session's requests, and they keep waiting.
  auto other = run("claude");
  const std::string otherID = other->Info().id;
  EXPECT_TRUE(base::Is(m->Answer(otherID, "perm-1", DecisionAllow).error(), ErrNoPermission));
  EXPECT_TRUE(base::Is(m->AnswerQuestion(otherID, "backend-q", {}, true).error(), ErrNoQuestion));
  EXPECT_TRUE(base::Is(m->Answer("nobody", "perm-1", DecisionAllow).error(), ErrNoSession));
  // Still only the pending event: answers sent to the wrong session changed nothing here.
  EXPECT_EQ(eventsOf(*s, kEventPermission).size(), 1u);

  ASSERT_EQ(questionsErrText(m->Answer(id, "perm-1", DecisionAuto)), "");
  // The first answer took the slot out of the table, so a second one fails even with a different
  // decision.
  EXPECT_TRUE(base::Is(m->Answer(id, "perm-1", DecisionDeny).error(), ErrNoPermission));
  EXPECT_EQ(asker->decided.get_future().get(), DecisionAuto);

  ASSERT_EQ(questionsErrText(m->AnswerQuestion(id, "backend-q", {{"Size?", "S"}, {"Color?", "Blue"}},
                                      false)),
            "");
  auto answers = asker->answered.get_future().get();
  ASSERT_TRUE(answers);
  // The map orders its keys, so the order in which the answers were given does not matter.
  EXPECT_EQ(*answers, (Answers{{"Color?", "Blue"}, {"Size?", "S"}}));

  ASSERT_TRUE(waitEvents(*s, kEventPermission, 2));
  const auto perms = eventsOf(*s, kEventPermission);
  EXPECT_EQ(perms[0].itemID, "perm-1");
  EXPECT_EQ(perms[0].status, "pending");
  // The flag is set only for the decided event, so the pending one must still show it as false.
  EXPECT_FALSE(perms[0].permission->answeredAuto);
  EXPECT_EQ(perms[1].status, "allowed");
  EXPECT_TRUE(perms[1].permission->answeredAuto);
  EXPECT_EQ(perms[1].permission->tool, "Bash");
  // This input is far below the size limit, so the card shows it unchanged.
  EXPECT_EQ(perms[1].permission->input.Get("command").AsString(), "ls");
  (void)m->Stop(otherID);  // cleanup: the test has checked what it needs
}

TEST_F(QuestionsTest, StoppingTheRunSkipsAndDenies) {
  // 5000 bytes of text in a list are over the limit and cannot be shortened member by member, so
  // the card's input becomes null.
  asker->request.input = json::Value::Array({json::Value(std::string(5000, 'x'))});
  auto s = run("asker");
  const std::string id = s->Info().id;
  // Both requests must be open before the stop, so that it ends two real waits.
  ASSERT_TRUE(waitEvents(*s, kEventQuestion, 1));
  ASSERT_TRUE(waitEvents(*s, kEventPermission, 1));
  ASSERT_EQ(questionsErrText(m->Stop(id)), "");

  auto answers = asker->answered.get_future().get();
  ASSERT_FALSE(answers);
  EXPECT_TRUE(base::Is(answers.error(), ErrSkipped));
  // Nobody decided, so the ended wait falls back to a denial.
  EXPECT_EQ(asker->decided.get_future().get(), DecisionDeny);
  auto ended = WaitEnded(*s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, "stopped");

  const auto questions = eventsOf(*s, kEventQuestion);
  // The asking thread and the end of the run may both try to skip the set, but only the first
  // attempt settles it and emits an event.
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1].itemID, "backend-q");
  EXPECT_EQ(questions[1].status, "skipped");
  const auto perms = eventsOf(*s, kEventPermission);
  ASSERT_EQ(perms.size(), 2u);
  EXPECT_EQ(perms[1].status, "denied");
  // A long list is left out of the card.
  EXPECT_TRUE(perms[0].permission->input.IsNull());
  // Late answers fail for different reasons: the permission's slot has left the table, while the
  // question set is still there but settled.
  EXPECT_TRUE(base::Is(m->Answer(id, "perm-1", DecisionAllow).error(), ErrNoPermission));
  EXPECT_TRUE(base::Is(m->AnswerQuestion(id, "backend-q", {}, true).error(), ErrNoQuestion));
}

}  // namespace
}  // namespace vantle::agent
