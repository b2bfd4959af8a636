/*
 * Tests how vantle mcp finds a running daemon and switches between it and an engine of its own
 * process. The ProbeDaemon tests send real HTTP requests to a small health server. Most
 * SwitchingBackend tests use a harness whose probe result, engines and clock the test sets, so a
 * call's returned text tells which backend served it. The usual sequence is to start the backend,
 * change what the probe will find, advance the clock by a second so that the next call probes
 * again, then check who answered. Two tests use newSwitchingBackend instead, with its own
 * discovery through a record written for a temporary home.
 */
#include "switch.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "base/scoped_env.h"
#include "buildinfo/buildinfo.h"
#include "discovery.h"
#include "fsx/testdir.h"
#include "mcp/server.h"
#include "netguard/client.h"

namespace vantle::cmd {
namespace {

// A health route on 127.0.0.1 that answers with a fixed status and body.
class healthServer {
 public:
  healthServer(int status, std::string body) {
    // Runs on a server thread while the test reads auth_ from its own, hence the lock around the
    // write.
    srv_.Get("/api/health", [this, status, body](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        auth_ = req.get_header_value("Authorization");
      }
      res.status = status;
      res.set_content(body, "application/json");
    });
    // Binding before the thread starts fixes the port first, so listen() is valid as soon as the
    // constructor returns.
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~healthServer() {
    // stop() makes listen_after_bind return, which lets the join finish. The join comes before the
    // members go, so no handler can still use mu_ or auth_.
    srv_.stop();
    thread_.join();
  }
  std::string listen() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string auth() {
    std::lock_guard lock(mu_);
    return auth_;
  }

 private:
  httplib::Server srv_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::string auth_;
};

// Each row pairs a health reply with what the probe must make of it. An expectedPid of 0 accepts
// whichever daemon answers; another value demands a body that decodes and names that pid. A
// missing or zero protocol counts as 1, so {"pid":41,"version":"0.9.0"} gives protocol 1, while a
// reply that is not accepted leaves version and protocol at "" and 0.
TEST(ProbeDaemon, Answers) {
  struct probeCase {
    std::string name;
    int status;
    std::string body;
    int expectedPid;
    bool answers;
    std::string version;
    int protocol;
  };
  const std::vector<probeCase> cases = {
      {"any daemon", 200, R"({"pid":41,"version":"0.9.0","protocol":2})", 0, true, "0.9.0", 2},
      {"no protocol", 200, R"({"pid":41,"version":"0.9.0"})", 0, true, "0.9.0", 1},
      {"protocol 0", 200, R"({"pid":41,"protocol":0})", 0, true, "", 1},
      {"undecodable, no pid wanted", 200, "ok", 0, true, "", 1},
      {"the expected pid", 200, R"({"pid":41,"version":"1","protocol":1})", 41, true, "1", 1},
      {"another pid", 200, R"({"pid":42,"version":"1","protocol":1})", 41, false, "", 0},
      {"undecodable with a pid wanted", 200, "ok", 41, false, "", 0},
      {"pid of the wrong type", 200, R"({"pid":"41"})", 41, false, "", 0},
      {"refused token", 401, R"({"error":"unauthorized"})", 0, false, "", 0},
  };
  for (const probeCase& c : cases) {
    // A new server for each row, so the Authorization header checked below comes from this row's
    // probe and not from an earlier one.
    healthServer server(c.status, c.body);
    config::Config cfg;
    cfg.Listen = server.listen();
    cfg.Token = "tok";
    daemonProbe p = probeDaemon(cfg, c.expectedPid);
    EXPECT_EQ(p.Answers, c.answers) << c.name;
    EXPECT_EQ(p.Version, c.version) << c.name;
    EXPECT_EQ(p.Protocol, c.protocol) << c.name;
    EXPECT_EQ(p.Listen, cfg.Listen);
    EXPECT_EQ(p.Token, "tok");
    EXPECT_EQ(server.auth(), "Bearer tok") << c.name;
    // Answering and being compatible are separate: the first row answers with protocol 2, so
    // Answers is true and Compatible() is false.
    EXPECT_EQ(p.Compatible(), c.answers && c.protocol == 1) << c.name;
  }
}

TEST(ProbeDaemon, NobodyListening) {
  std::string listen;
  {
    // Taking a free port and giving it up at the end of the scope yields an address where nothing
    // listens any more.
    healthServer gone(200, "{}");
    listen = gone.listen();
  }
  config::Config cfg;
  cfg.Listen = listen;
  EXPECT_FALSE(probeDaemon(cfg, 0).Answers);
  // An address that cannot be parsed must come back as no answer too, not as an exception.
  cfg.Listen = "not an address";
  EXPECT_FALSE(probeDaemon(cfg, 0).Answers);
}

TEST(ProbeDaemon, MismatchText) {
  // The version is state of the whole process, so a test that checks this text sets it itself
  // instead of relying on test order.
  buildinfo::SetVersion("0.1.10");
  daemonProbe p{.Listen = "127.0.0.1:1", .Answers = true, .Version = "2.0.0", .Protocol = 2};
  EXPECT_EQ(p.mismatch().Text(),
            "the running Vantle app (version 2.0.0, protocol 2) does not match this vantle mcp "
            "(version 0.1.10, protocol 1): update the older one");
}

using namespace std::chrono_literals;

// Log records kept in memory.
class logBook {
 public:
  // The logger keeps a pointer to this book, so the book must outlive whatever logs through it.
  // The lock is needed because the background re-check may log while a test reads.
  base::Logger logger() {
    return base::Logger([this](std::string_view record) {
      std::lock_guard lock(mu_);
      text_ += record;
    });
  }
  // How many records carry this message.
  int count(std::string_view msg) {
    std::lock_guard lock(mu_);
    // The closing quote is part of the needle, so a longer message that merely starts with msg is
    // not counted.
    std::string needle = "msg=\"" + std::string(msg) + "\"";
    int n = 0;
    for (size_t at = text_.find(needle); at != std::string::npos; at = text_.find(needle, at + 1)) {
      ++n;
    }
    return n;
  }
  std::string text() {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  std::mutex mu_;
  std::string text_;
};

// A real "connection refused": what a call to a daemon that just exited gets.
base::Error refusedConnection() {
  std::string url;
  {
    // The server only reserves a port; once it is destroyed, the request below is refused by the
    // system, which gives a genuine network error instead of an imitation.
    healthServer gone(200, "{}");
    url = "http://" + gone.listen() + "/api/documents";
  }
  netguard::Client client(netguard::ClientOptions{.timeout = 5s, .allow_private = true});
  auto r = client.Get(base::Background(), url);
  EXPECT_FALSE(r.has_value());
  // The refusal is wrapped in an outer message, so the switching backend has to recognise it
  // through the wrapping.
  return base::Wrap("daemon request /api/documents",
                    r ? base::Error("connected after all") : r.error());
}

// An engine of this process that answers with its own name.
class fakeLocal : public localBackend {
 public:
  // The base class gets no real engine, so the calls the tests make must be overridden here. The
  // flag is borrowed from the test and shared by its engines, and must outlive them.
  fakeLocal(std::string name, std::atomic<bool>* generatingFlag)
      : localBackend(nullptr, ""), name(std::move(name)), generatingFlag(generatingFlag) {}
  std::string name;
  std::atomic<bool>* generatingFlag;
  // Atomic because the background re-check may close the engine while the test thread polls this.
  std::atomic<bool> closed{false};

  base::Result<json::Value> Comments(const base::Context&, const std::string&, const std::string&,
                                     bool) override {
    return json::Value(name);
  }
  base::Result<execute::RunResult> Execute(const base::Context&, const std::string&,
                                        const execute::Request&) override {
    execute::RunResult r;
    r.success = true;
    r.logs = {name};
    return r;
  }
  base::Result<json::Value> ReplyComment(const base::Context&, const std::string&,
                                         const std::string&, const std::string&) override {
    return json::Value(name);
  }
  base::Result<std::string> Skill(const base::Context&, const std::string&) override {
    return name;
  }
  base::Result<json::Value> State(const base::Context&, const std::string&) override {
    return json::Value(name);
  }
  bool generating() const override { return generatingFlag->load(); }
  // Only records the call, so a test can still inspect the engine after it was handed over.
  void close() override { closed = true; }
};

// A daemon's backend that answers with its address, or fails as the test says.
class fakeRemote : public engineBackend {
 public:
  explicit fakeRemote(std::string name) : name(std::move(name)) {}
  std::string name;
  std::mutex mu;
  // While set, calls that go through answer() fail with this error. Guarded by mu, so tests lock
  // it before setting a failure.
  std::optional<base::Error> failure;

  // The single source of replies for the overrides below, so one failure setting affects them all
  // alike.
  base::Result<std::string> answer() {
    std::lock_guard lock(mu);
    if (failure) return base::Fail(*failure);
    return name;
  }
  base::Result<json::Value> Comments(const base::Context&, const std::string&, const std::string&,
                                     bool) override {
    return json::Value(TRY(answer()));
  }
  base::Result<execute::RunResult> Execute(const base::Context&, const std::string&,
                                        const execute::Request&) override {
    execute::RunResult r;
    r.success = true;
    // TRY returns a failure of answer() to the caller at once, so a failing daemon never yields a
    // run result.
    r.logs = {TRY(answer())};
    return r;
  }
  base::Result<json::Value> ReplyComment(const base::Context&, const std::string&,
                                         const std::string&, const std::string&) override {
    return json::Value(TRY(answer()));
  }
  base::Result<std::string> Skill(const base::Context&, const std::string&) override {
    return answer();
  }
  base::Result<json::Value> State(const base::Context&, const std::string&) override {
    return json::Value(TRY(answer()));
  }
};

daemonProbe noDaemon() { return daemonProbe{.Listen = "127.0.0.1:9373"}; }
daemonProbe daemonAt(std::string listen, int protocol = 1) {
  return daemonProbe{.Listen = std::move(listen),
                     .Token = "tok",
                     .Answers = true,
                     .Version = protocol == 1 ? "0.1.10" : "9.0.0",
                     .Protocol = protocol};
}

// A switching backend over a world the test controls: what the probe finds, whether the local
// engine generates, and a clock that only moves when told (the background re-check is slow
// unless a test asks otherwise).
struct harness {
  // Member order matters: b is declared last and so destroyed first, before the clock, log book
  // and lists that its callbacks and logger refer to.
  base::FakeClock clock;
  logBook logs;
  std::mutex mu;
  daemonProbe probe = noDaemon();
  int finds = 0;
  std::atomic<bool> generating{false};
  std::vector<std::shared_ptr<fakeLocal>> locals;
  std::vector<std::shared_ptr<fakeRemote>> remotes;
  std::unique_ptr<switchingBackend> b;

  // The fake clock stands in unless realClock.
  explicit harness(switchTimes t = {.handoverEvery = 1h}, bool realClock = false) {
    if (!realClock) t.clock = &clock;
    // The three callbacks are the probe, the maker of local engines and the maker of remote
    // backends. Each takes mu because the backend's own thread may call them while the test
    // changes or reads the same fields.
    b = std::make_unique<switchingBackend>(
        [this](const base::Context&) {
          std::lock_guard lock(mu);
          ++finds;
          return probe;
        },
        [this] {
          std::lock_guard lock(mu);
          // Engines are numbered from 1 in order of creation, so "local-1" is the first and a
          // needless restart would show up as "local-2".
          auto l = std::make_shared<fakeLocal>("local-" + std::to_string(locals.size() + 1),
                                               &generating);
          // The list keeps a second owner, so tests can check closed on an engine the backend has
          // already dropped.
          locals.push_back(l);
          return l;
        },
        [this](const daemonProbe& p) {
          std::lock_guard lock(mu);
          auto r = std::make_shared<fakeRemote>("remote " + p.Listen);
          remotes.push_back(r);
          return r;
        },
        logs.logger(), t);
  }
  // Ends the background work while the mutex, lists and clock it uses still exist.
  ~harness() { b->Close(); }

  void set(daemonProbe p) {
    std::lock_guard lock(mu);
    probe = std::move(p);
  }
  int findCount() {
    std::lock_guard lock(mu);
    return finds;
  }
  // Which backend served a call.
  std::string served() {
    // Skill names no document, which makes this the probe for calls that must not open the app;
    // servedDoc covers calls that do name one.
    auto r = b->Skill(base::Background(), "vantle");
    return r ? *r : "error: " + r.error().Text();
  }
  std::string servedDoc(const std::string& path = "a.vnt") {
    auto r = b->Execute(base::Background(), path, execute::Request{.input = "1"});
    if (!r) return "error: " + r.error().Text();
    // Both fakes put their name in the first log line, which is how an Execute result reveals who
    // ran it.
    return r->logs.empty() ? "" : r->logs[0];
  }
};

TEST(SwitchingBackend, RunsAnEngineOfItsOwnWithoutADaemon) {
  harness h;
  h.b->start();
  // start() itself probes once; the calls below happen at the same clock time and add no probe.
  EXPECT_EQ(h.findCount(), 1);
  EXPECT_EQ(h.served(), "local-1");
  EXPECT_EQ(h.servedDoc(), "local-1");
  // The comment tools, but no questions and no sub-agents.
  std::vector<std::string> names;
  for (const mcp::Tool& t : mcp::Tools(*h.b)) names.push_back(t.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"execute", "get_app_state", "get_style",
                                             "read_skill", "get_comments", "reply_comment"}));
}

TEST(SwitchingBackend, HandsOverToADaemonThatComesUp) {
  harness h;
  h.b->start();
  h.set(daemonAt("127.0.0.1:9400"));
  // Less than a second after the last probe: no probe, still the engine of this process.
  EXPECT_EQ(h.served(), "local-1");
  // A full second since the last probe makes the next call look again, and that same call is
  // already served by the daemon it finds.
  h.clock.Advance(1s);
  EXPECT_EQ(h.servedDoc(), "remote 127.0.0.1:9400");
  EXPECT_TRUE(h.locals[0]->closed) << "the daemon cannot open documents this engine holds";
  h.clock.Advance(1s);
  EXPECT_EQ(h.served(), "remote 127.0.0.1:9400");
  EXPECT_EQ(h.remotes.size(), 1u) << "the same daemon keeps its backend";
  EXPECT_EQ(h.logs.count("mcp: Vantle app is running, handing documents over to it"), 1);
  EXPECT_NE(h.logs.text().find("addr=127.0.0.1:9400"), std::string::npos);

  // Another daemon (another address) replaces the backend without a second hand-over record.
  h.set(daemonAt("127.0.0.1:9401"));
  h.clock.Advance(1s);
  EXPECT_EQ(h.served(), "remote 127.0.0.1:9401");
  EXPECT_EQ(h.logs.count("mcp: Vantle app is running, handing documents over to it"), 1);
}

TEST(SwitchingBackend, TheBackgroundRecheckHandsOverWithoutACall) {
  // The fake clock is never advanced here, so the hand-over can only come from the re-check, whose
  // 5 ms pass in real time, and not from the one-second rule for calls.
  harness h(switchTimes{.handoverEvery = 5ms});
  h.b->start();
  h.set(daemonAt("127.0.0.1:9400"));
  // Polls for up to 2000 × 5 ms, about ten seconds, and stops as soon as the engine is closed, so
  // a slow machine does not fail the test.
  for (int i = 0; i < 2000 && !h.locals[0]->closed; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(h.locals[0]->closed);
  EXPECT_EQ(h.logs.count("mcp: Vantle app is running, handing documents over to it"), 1);
  // With a daemon in use the re-check stands still: only calls probe.
  int finds = h.findCount();
  // Ten re-check periods go by, enough for a re-check that was still running to raise the count.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(h.findCount(), finds);
  EXPECT_EQ(h.served(), "remote 127.0.0.1:9400");
}

TEST(SwitchingBackend, ADaemonThatLeftIsReplacedWithinTheCall) {
  harness h;
  // Set before start(), so the backend attaches to the daemon at once and no local engine is made.
  h.set(daemonAt("127.0.0.1:9400"));
  h.b->start();
  EXPECT_EQ(h.served(), "remote 127.0.0.1:9400");
  ASSERT_TRUE(h.locals.empty());

  // The daemon exits: the next call meets a refused connection, probes once more and retries
  // on a new engine of this process.
  h.set(noDaemon());
  {
    std::lock_guard lock(h.remotes[0]->mu);
    h.remotes[0]->failure = refusedConnection();
  }
  int finds = h.findCount();
  EXPECT_EQ(h.servedDoc(), "local-1");
  // The clock has not moved, so this one extra probe was caused by the refusal and not by the
  // one-second rule.
  EXPECT_EQ(h.findCount(), finds + 1);
  EXPECT_EQ(h.logs.count("mcp: Vantle app is gone, running the engine in-process"), 1);
}

TEST(SwitchingBackend, OtherFailuresOfADaemonAreNotRetried) {
  harness h;
  h.set(daemonAt("127.0.0.1:9400"));
  h.b->start();
  {
    std::lock_guard lock(h.remotes[0]->mu);
    // The words of a refused connection, but a connection was made: not retried.
    h.remotes[0]->failure = base::Error("daemon returned 500: connection refused");
  }
  int finds = h.findCount();
  EXPECT_EQ(h.served(), "error: daemon returned 500: connection refused");
  // An unchanged count and an empty engine list show that the error went straight to the caller.
  // Repeating a call the daemon did receive could run it twice.
  EXPECT_EQ(h.findCount(), finds);
  EXPECT_TRUE(h.locals.empty());
}

TEST(SwitchingBackend, NoHandOverWhileALocalGenerationIsPending) {
  harness h;
  h.b->start();
  // Stands for work still running in the local engine, which closing it would cut off.
  h.generating = true;
  h.set(daemonAt("127.0.0.1:9400"));
  h.clock.Advance(1s);
  EXPECT_EQ(h.servedDoc(), "local-1");
  EXPECT_FALSE(h.locals[0]->closed);
  // Nor does a daemon of another protocol close it.
  h.set(daemonAt("127.0.0.1:9400", 2));
  h.clock.Advance(1s);
  // The pending generation also outranks the mismatch: the call is served locally instead of
  // failing with the update message.
  EXPECT_EQ(h.servedDoc(), "local-1");
  EXPECT_FALSE(h.locals[0]->closed);

  // Nothing is remembered from the delayed attempts; the next due probe hands over as usual and
  // logs it once.
  h.generating = false;
  h.set(daemonAt("127.0.0.1:9400"));
  h.clock.Advance(1s);
  EXPECT_EQ(h.servedDoc(), "remote 127.0.0.1:9400");
  EXPECT_TRUE(h.locals[0]->closed);
  EXPECT_EQ(h.logs.count("mcp: Vantle app is running, handing documents over to it"), 1);
}

TEST(SwitchingBackend, TwoCallsLessThanASecondApartProbeOnce) {
  harness h;
  h.b->start();
  h.clock.Advance(1s);
  EXPECT_EQ(h.served(), "local-1");
  EXPECT_EQ(h.findCount(), 2);
  h.clock.Advance(999ms);
  EXPECT_EQ(h.servedDoc(), "local-1");
  EXPECT_EQ(h.findCount(), 2);
  h.clock.Advance(1ms);
  EXPECT_EQ(h.served(), "local-1");
  EXPECT_EQ(h.findCount(), 3);
}

TEST(SwitchingBackend, CloseEndsTheEngineForGood) {
  harness h;  // the background re-check waits an hour: Close must wake it
  h.b->start();
  h.b->Close();
  EXPECT_TRUE(h.locals[0]->closed);
  // Makes a probe due, so the unchanged count below is owed to Close and not to the one-second
  // limit.
  h.clock.Advance(1s);
  int finds = h.findCount();
  EXPECT_EQ(h.served(), "error: no Vantle engine is running");
  EXPECT_EQ(h.findCount(), finds) << "nothing is probed after Close";
  EXPECT_EQ(h.locals.size(), 1u);
  // Close must accept being called again; the harness destructor calls it once more after this.
  h.b->Close();
}

// A daemon that answers its health route like the real one.
void announce(const config::Config& cfg, const std::string& listen) {
  // Works on a copy, so the caller's Listen stays as it was and can differ from the announced
  // address.
  config::Config c = cfg;
  c.Listen = listen;
  auto written = writeDiscovery(c);  // names this process, which is alive
  // ASSERT_TRUE needs a function returning void and leaves only this helper, so the calling test
  // goes on after a failure here.
  ASSERT_TRUE(written) << written.error().Text();
}

TEST(SwitchingBackend, RefusesToWorkBesideADaemonOfAnotherProtocol) {
  buildinfo::SetVersion("0.1.10");
  base::ScopedEnv noListen("VANTLE_LISTEN", "");
  fsx::TestDir home;
  config::Config cfg;
  cfg.Home = home.Path();
  cfg.Listen = "127.0.0.1:9373";
  logBook logs;
  std::atomic<bool> generating{false};
  std::vector<std::shared_ptr<fakeLocal>> locals;
  base::FakeClock clock;

  auto other = std::make_unique<healthServer>(
      200, "{\"ok\":true,\"version\":\"9.0.0\",\"protocol\":2,\"pid\":" +
               std::to_string(::getpid()) + "}");
  announce(cfg, other->listen());

  // Uses the real discovery and probe; only the engine factory is replaced, and that has to happen
  // before start(), which may already need an engine.
  auto b = newSwitchingBackend(cfg, logs.logger(),
                               switchTimes{.handoverEvery = 1h, .clock = &clock});
  b->newLocal = [&] {
    auto l = std::make_shared<fakeLocal>("local-" + std::to_string(locals.size() + 1),
                                         &generating);
    locals.push_back(l);
    return l;
  };
  b->start();
  const std::string mismatch =
      "the running Vantle app (version 9.0.0, protocol 2) does not match this vantle mcp "
      "(version 0.1.10, protocol 1): update the older one";
  // Each round moves the clock by a second, so later rounds probe again. The refusal must hold
  // each time, while the warning checked below is logged just once.
  for (int i = 0; i < 3; ++i) {
    auto r = b->Skill(base::Background(), "vantle");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), mismatch);
    auto e = b->Execute(base::Background(), "a.vnt", execute::Request{});
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().Text(), mismatch);
    clock.Advance(1s);
  }
  EXPECT_TRUE(locals.empty());
  EXPECT_EQ(logs.count("mcp: cannot attach to the running Vantle app"), 1);
  EXPECT_NE(logs.text().find("level=WARN"), std::string::npos);

  // It goes away (its record stays behind, naming a live process): work resumes here.
  other.reset();
  clock.Advance(1s);
  auto r = b->Skill(base::Background(), "vantle");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(*r, "local-1");
  b->Close();
}

TEST(SwitchingBackend, FindsOnlyADaemonAnnouncedForItsHome) {
  base::ScopedEnv noListen("VANTLE_LISTEN", "");
  fsx::TestDir home;
  config::Config cfg;
  cfg.Home = home.Path();
  healthServer daemon(200, "{\"version\":\"0.1.10\",\"protocol\":1,\"pid\":" +
                               std::to_string(::getpid()) + "}");
  // Listening at the configured address is not enough without a record.
  cfg.Listen = daemon.listen();
  auto b = newSwitchingBackend(cfg, base::Logger::Discard());
  EXPECT_FALSE(b->find(base::Background()).Answers);

  announce(cfg, daemon.listen());
  // Points the configured address elsewhere, so an answer can only have come from the address in
  // the record.
  cfg.Listen = "127.0.0.1:9";
  b = newSwitchingBackend(cfg, base::Logger::Discard());
  daemonProbe p = b->find(base::Background());
  EXPECT_TRUE(p.Compatible());
  EXPECT_EQ(p.Listen, daemon.listen());

  // With VANTLE_LISTEN the configured address is probed, record or not.
  base::ScopedEnv listen("VANTLE_LISTEN", "127.0.0.1:9");
  b = newSwitchingBackend(cfg, base::Logger::Discard());
  EXPECT_FALSE(b->find(base::Background()).Answers);
}

TEST(SwitchingBackend, OpenAppOnLinuxWorksHeadless) {
  harness h;
  std::vector<std::string> launched;
  // Replaces the launcher, so no real app is started. An empty file name asks for the app itself,
  // without a document.
  h.b->launch = [&](const std::string& file) -> base::Status {
    launched.push_back(file);
    return base::Fail("the Vantle app does not run on linux");
  };
  h.b->start();
  EXPECT_EQ(h.served(), "local-1");
  EXPECT_TRUE(launched.empty()) << "a skill names no document: no app";
  EXPECT_EQ(h.servedDoc(), "local-1");
  EXPECT_EQ(h.servedDoc("b.vnt"), "local-1");
  // Two documents were used but only one launch was tried: after a failure the backend stays
  // headless and does not ask again for b.vnt.
  EXPECT_EQ(launched, std::vector<std::string>{""});
  EXPECT_EQ(h.logs.count("mcp: could not open the Vantle app, working headless"), 1);
  EXPECT_NE(h.logs.text().find("error=\"the Vantle app does not run on linux\""),
            std::string::npos);
}

TEST(SwitchingBackend, OpenAppWaitsForTheAppAndShowsEachDocumentOnce) {
  harness h;
  h.b->workDir = "/work/designs";
  std::vector<std::string> launched;
  h.b->launch = [&](const std::string& file) -> base::Status {
    launched.push_back(file);
    if (file.empty()) {
      // set() locks the harness mutex, so launch must be called without that mutex held. The
      // daemon becomes visible to the next probe, as if the app had just come up.
      h.set(daemonAt("127.0.0.1:9400"));  // the app starts its daemon
      return base::Ok();
    }
    return base::Fail("no window");
  };
  h.b->start();
  EXPECT_EQ(h.servedDoc("home"), "remote 127.0.0.1:9400");
  EXPECT_EQ(h.servedDoc("home.vnt"), "remote 127.0.0.1:9400");
  EXPECT_EQ(h.servedDoc("/tmp/other.vnt"), "remote 127.0.0.1:9400");
  // "home" gains the .vnt ending and the working directory, which makes it the same document as
  // "home.vnt", so that one is shown once. The absolute path is kept as it is.
  EXPECT_EQ(launched, (std::vector<std::string>{"", "/work/designs/home.vnt", "/tmp/other.vnt"}));
  // Failing to show a document is only logged; both calls were still served by the daemon.
  EXPECT_EQ(h.logs.count("mcp: could not show the document in the Vantle app"), 2);
  EXPECT_EQ(h.logs.count("mcp: Vantle app is running, handing documents over to it"), 1);
}

TEST(SwitchingBackend, OpenAppGivesUpOnAnAppThatDoesNotStart) {
  // Uses the real clock because the wait happens inside the call, where the test has no chance to
  // advance a fake one.
  harness h(switchTimes{.handoverEvery = 1h, .appStartWait = 30ms, .appPause = 5ms}, true);
  h.b->appWait = 30ms;
  int launches = 0;
  // Reports success but never makes a daemon appear, so the wait has to run out before the call
  // falls back to the local engine.
  h.b->launch = [&](const std::string&) -> base::Status {
    ++launches;
    return base::Ok();
  };
  h.b->start();
  EXPECT_EQ(h.servedDoc(), "local-1");
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(h.logs.count("mcp: the Vantle app did not start in time, working headless"), 1);
  EXPECT_NE(h.logs.text().find("waited=30ms"), std::string::npos);
}

}  // namespace
}  // namespace vantle::cmd
