/*
 * Checks how a Dispatcher turns a named call into a run of one of the functions in Bodies, and how
 * the answer comes back. Argument errors and synchronous commands are answered inside Dispatch;
 * bodies that take a JobContext run on job threads, and their answers sit in a FakeLoop until
 * RunUntil runs them on the test thread. A Recorder counts and keeps the answer. The callbacks
 * hold plain pointers to the loop and the recorder, so both must outlive whatever may still call
 * them.
 */
#include "desktop/commands/dispatcher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/write.h"

namespace vantle::desktop::commands {
namespace {

using project_files::SaveKind;

// A stand-in for the event loop: posted functions wait in a queue until the test runs them on
// its own thread, which plays the loop thread.
class FakeLoop {
 public:
  // The returned function points to this loop and may be called from job threads, hence the lock.
  // Declare the loop before the Dispatcher in a test, so that it is destroyed after it.
  PostToLoop Post() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(fn));
      cv_.notify_all();
    };
  }
  // Runs posted functions until pred holds or the time is up.
  bool RunUntil(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // The deadline is fixed once, so limit covers the whole call and not each wait.
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      std::unique_lock lock(mu_);
      // On time-out pred gets a last check, so the result says whether it holds, not whether the
      // time ran out.
      if (!cv_.wait_until(lock, end, [&] { return !queue_.empty(); })) return pred();
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      // Unlocked before the call: fn may post again, and job threads can go on posting while it
      // runs.
      lock.unlock();
      fn();
    }
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

// Keeps the answer to one call; calls shows whether a second one came. The fields have no lock, so
// answers must arrive on the thread that reads them.
struct Recorder {
  std::optional<Outcome> outcome;
  int calls = 0;
  std::thread::id thread;
  Answer Get() {
    return [this](Outcome o) {
      ++calls;
      thread = std::this_thread::get_id();
      outcome = std::move(o);
    };
  }
};

// args must be valid JSON: the parse result is dereferenced unchecked.
Call JsonCall(std::string name, std::string_view args) {
  return Call{std::move(name), *json::Parse(args)};
}
Call RawCall(std::string name) { return Call{std::move(name), RawBody{"bytes", {}}}; }

// The loop is not run in this test, so an answer sent through it would leave calls at 0. Commands
// whose bodies take a JobContext must report argument errors inside Dispatch too.
TEST(DispatcherTest, ArgumentErrorsAreAnsweredBeforeTheBody) {
  bool ran = false;
  Bodies b;
  b.open_url = [&](const std::string&) { ran = true; return Outcome(nullptr); };
  b.set_editor_menus = [&](bool) { ran = true; return Outcome(nullptr); };
  b.pick_skill = [&](const JobContext&, bool) { ran = true; return Outcome(nullptr); };
  b.save_text_file = [&](const JobContext&, const std::string&, const std::string&, SaveKind) {
    ran = true;
    return Outcome(true);
  };
  FakeLoop loop;
  Dispatcher d(b, loop.Post());

  struct Case {
    Call call;
    std::string error;
  };
  const std::string kinds = "`vantle`, `html`, `png`, `jpeg`, `webp`, `pdf`, `svg`";
  std::vector<Case> cases = {
      {JsonCall("save_text_file", R"({"fileName":"a","contents":"x"})"),
       "invalid args `kind` for command `save_text_file`: command save_text_file missing "
       "required key kind"},
      {JsonCall("save_text_file", R"({"fileName":"a","contents":"x","kind":"gif"})"),
       "invalid args `kind` for command `save_text_file`: unknown variant `gif`, expected one "
       "of " + kinds},
      {JsonCall("save_text_file", R"({"fileName":"a","contents":"x","kind":"PNG"})"),
       "invalid args `kind` for command `save_text_file`: unknown variant `PNG`, expected one "
       "of " + kinds},
      // Keys are read in parameter order: the first failure is the one reported.
      {JsonCall("save_text_file", R"({"contents":5})"),
       "invalid args `fileName` for command `save_text_file`: command save_text_file missing "
       "required key fileName"},
      {JsonCall("save_text_file", R"({"fileName":"a","contents":5,"kind":"png"})"),
       "invalid args `contents` for command `save_text_file`: invalid type: number `5`, "
       "expected a string"},
      {JsonCall("open_url", "null"),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {JsonCall("open_url", R"({"URL":"https://x"})"),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {JsonCall("set_editor_menus", R"({"enabled":"yes"})"),
       "invalid args `enabled` for command `set_editor_menus`: invalid type: string \"yes\", "
       "expected a boolean"},
      {RawCall("open_url"),
       "invalid args `url` for command `open_url`: command open_url expected a value for key "
       "url but the IPC call used a bytes payload"},
      {RawCall("pick_skill"),
       "invalid args `folder` for command `pick_skill`: command pick_skill expected a value for "
       "key folder but the IPC call used a bytes payload"},
  };
  for (auto& c : cases) {
    Recorder r;
    std::string name = c.call.name;
    ASSERT_TRUE(d.Dispatch(std::move(c.call), r.Get())) << name;
    EXPECT_EQ(r.calls, 1) << name;  // answered at once, on this thread
    ASSERT_TRUE(r.outcome.has_value());
    ASSERT_FALSE(r.outcome->has_value()) << name;
    EXPECT_EQ(r.outcome->error(), c.error);
  }
  EXPECT_FALSE(ran);
}

// A name must match exactly, in case, length and spacing. For any of these Dispatch returns false
// and leaves the callback uncalled, so answering is left to the caller.
TEST(DispatcherTest, UnknownNamesAreNotRecognised) {
  Bodies b;
  b.open_url = [](const std::string&) { return Outcome(nullptr); };
  FakeLoop loop;
  Dispatcher d(b, loop.Post());
  for (std::string name : {"Open_url", "open_url ", "open", "", "plugin:window|close"}) {
    Recorder r;
    EXPECT_FALSE(d.Dispatch(JsonCall(name, "{}"), r.Get())) << name;
    EXPECT_EQ(r.calls, 0);
  }
  EXPECT_EQ(NotFoundMessage("Open_url"), "Command Open_url not found");
}

TEST(DispatcherTest, SynchronousBodiesRunOnTheCallingThread) {
  std::thread::id body_thread;
  std::string got_url;
  Bodies b;
  b.open_url = [&](const std::string& url) {
    body_thread = std::this_thread::get_id();
    got_url = url;
    return Outcome(std::unexpected("not an allowed link: " + url));
  };
  b.take_opened_documents = [&] {
    return Outcome(json::Value::Array({json::Value("/a.vnt")}));
  };
  FakeLoop loop;
  Dispatcher d(b, loop.Post());

  Recorder r;
  ASSERT_TRUE(d.Dispatch(JsonCall("open_url", R"({"url":"file:///etc"})"), r.Get()));
  EXPECT_EQ(body_thread, std::this_thread::get_id());
  EXPECT_EQ(got_url, "file:///etc");
  ASSERT_EQ(r.calls, 1);
  EXPECT_EQ(r.outcome->error(), "not an allowed link: file:///etc");  // passed on unchanged

  Recorder t;
  ASSERT_TRUE(d.Dispatch(JsonCall("take_opened_documents", "{}"), t.Get()));
  ASSERT_EQ(t.calls, 1);
  ASSERT_TRUE(t.outcome->has_value());
  EXPECT_EQ(json::Write(t.outcome->value()).value_or(""), R"(["/a.vnt"])");
}

// pick_document is a known name, so Dispatch returns true and gives the refusal itself, without a
// turn of the loop; an unknown name makes it return false.
TEST(DispatcherTest, ABodyNotInThisProgramIsRefusedAsNotFound) {
  FakeLoop loop;
  Dispatcher d(Bodies{}, loop.Post());
  Recorder r;
  ASSERT_TRUE(d.Dispatch(JsonCall("pick_document", "{}"), r.Get()));
  ASSERT_EQ(r.calls, 1);
  EXPECT_EQ(r.outcome->error(), "Command pick_document not found");
}

// Holds both bodies at a gate, so the state between Dispatch and the answer can be checked. One
// condition variable serves both directions: the bodies report started, the test sets release.
TEST(DispatcherTest, AsynchronousCallsArePendingAtOnceAndAnswerOnTheLoop) {
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
  bool release = false;
  std::vector<std::thread::id> body_threads;
  Bodies b;
  b.pick_document = [&](const JobContext&) {
    std::unique_lock lock(mu);
    body_threads.push_back(std::this_thread::get_id());
    ++started;
    cv.notify_all();
    // Waiting gives mu up, which lets the other body enter and count itself as well.
    cv.wait(lock, [&] { return release; });
    return Outcome(json::Value("/home/u/a.vnt"));
  };
  b.save_text_file = [&](const JobContext&, const std::string& name, const std::string& text,
                         SaveKind kind) {
    std::unique_lock lock(mu);
    body_threads.push_back(std::this_thread::get_id());
    ++started;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return Outcome(name == "a.html" && text == "<p>" && kind == SaveKind::kHtml);
  };
  FakeLoop loop;
  Dispatcher d(b, loop.Post());

  Recorder pick, save;
  ASSERT_TRUE(d.Dispatch(JsonCall("pick_document", "{}"), pick.Get()));
  ASSERT_TRUE(d.Dispatch(
      JsonCall("save_text_file", R"({"fileName":"a.html","contents":"<p>","kind":"html"})"),
      save.Get()));
  EXPECT_EQ(pick.calls + save.calls, 0);  // Dispatch returned without waiting for the bodies
  {
    // Both bodies run at the same time, neither on this (the loop's) thread.
    std::unique_lock lock(mu);
    // started can reach 2 only if two bodies are inside at once, since neither leaves before
    // release; run one after the other they would stop at 1 and the wait would time out.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return started == 2; }));
    for (auto id : body_threads) EXPECT_NE(id, std::this_thread::get_id());
    release = true;
    cv.notify_all();
  }
  ASSERT_TRUE(loop.RunUntil([&] { return pick.calls == 1 && save.calls == 1; }));
  EXPECT_EQ(pick.thread, std::this_thread::get_id());
  EXPECT_EQ(pick.outcome->value().AsString(), "/home/u/a.vnt");
  EXPECT_TRUE(save.outcome->value().AsBool());
}

// save_binary_file gets the raw body as a pointer, null when the call carried JSON. The two jobs
// may overlap, but each writes a different variable, and the test reads them after both answers
// have come.
TEST(DispatcherTest, RawBodiesReachTheirCommand) {
  std::optional<std::string> seen;
  bool saw_null = false;
  Bodies b;
  b.save_binary_file = [&](const JobContext&, const RawBody* body) {
    if (body == nullptr) {
      saw_null = true;
      return Outcome(std::unexpected(std::string("no body")));
    }
    seen = std::string(body->bytes) + "|" + std::string(body->Header("x-kind").value_or("-"));
    return Outcome(true);
  };
  FakeLoop loop;
  Dispatcher d(b, loop.Post());
  Recorder r1, r2;
  ASSERT_TRUE(d.Dispatch(Call{"save_binary_file", RawBody{"PNG", {{"x-kind", "png"}}}}, r1.Get()));
  ASSERT_TRUE(d.Dispatch(JsonCall("save_binary_file", "{}"), r2.Get()));
  ASSERT_TRUE(loop.RunUntil([&] { return r1.calls == 1 && r2.calls == 1; }));
  EXPECT_EQ(seen, "PNG|png");
  EXPECT_TRUE(saw_null);
  EXPECT_EQ(r2.outcome->error(), "no body");
}

// Shutdown asks the job to stop through jc.stop, joins its thread and answers the pending call
// itself: calls is 1 although the loop has not been run yet.
TEST(DispatcherTest, ShutdownFailsPendingCallsAndJoinsTheJobs) {
  std::atomic<bool> stopped_seen{false};
  std::promise<void> entered;
  Bodies b;
  b.pick_export_folder = [&](const JobContext& jc) {
    // Tells the test that the body is running, so Shutdown meets a job under way and not one still
    // queued. A second run of the body would throw here, as a promise can be set once.
    entered.set_value();
    // A dialog that only ends when the program exits.
    while (!jc.stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stopped_seen = true;
    return Outcome(json::Value("late"));
  };
  FakeLoop loop;
  // These outlive the Dispatcher because the job's late answer is run from the loop after the
  // block has ended.
  Recorder r, after;
  {
    Dispatcher d(b, loop.Post(), 1);
    ASSERT_TRUE(d.Dispatch(JsonCall("pick_export_folder", "{}"), r.Get()));
    entered.get_future().wait();
    d.Shutdown();  // returns only once the job thread has ended
    EXPECT_TRUE(stopped_seen);
    ASSERT_EQ(r.calls, 1);
    EXPECT_EQ(r.outcome->error(), kExiting);
    ASSERT_TRUE(d.Dispatch(JsonCall("pick_export_folder", "{}"), after.Get()));
    EXPECT_EQ(after.calls, 1);
    EXPECT_EQ(after.outcome->error(), kExiting);
  }
  // The job's own late answer, still queued on the loop, changes nothing.
  loop.RunUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(r.calls, 1);
}

// Three calls against a bound of two threads: the third is accepted as well and has to wait its
// turn.
TEST(DispatcherTest, CallsBeyondTheBoundWaitForAFreeThread) {
  std::mutex mu;
  std::condition_variable cv;
  int running = 0, most = 0, left = 3;
  Bodies b;
  b.pick_document = [&](const JobContext&) {
    std::unique_lock lock(mu);
    most = std::max(most, ++running);
    // Nothing notifies cv, so this is a pause of about 30 ms that gives mu up. A sleep with mu
    // held would keep the other bodies out, and most could not rise above 1.
    cv.wait_for(lock, std::chrono::milliseconds(30));
    --running;
    --left;
    return Outcome(nullptr);
  };
  FakeLoop loop;
  Dispatcher d(b, loop.Post(), 2);
  Recorder r[3];
  for (auto& x : r) ASSERT_TRUE(d.Dispatch(JsonCall("pick_document", "{}"), x.Get()));
  ASSERT_TRUE(loop.RunUntil([&] { return r[0].calls + r[1].calls + r[2].calls == 3; }));
  // An upper bound, not equality: on a busy machine the bodies may happen not to overlap.
  EXPECT_LE(most, 2);
}

}  // namespace
}  // namespace vantle::desktop::commands
