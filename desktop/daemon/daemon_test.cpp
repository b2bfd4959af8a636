/*
 * Runs Daemon against a real child process: each fixture test gets a temporary folder where
 * "vantle-daemon" links to a fake that prints given bytes and then behaves as told. Behave passes
 * these orders in environment variables the child inherits, so it has to come before
 * Daemon::start. The fake records its pid, arguments and environment in a file that ReadRecord
 * parses, and Gone checks that the process was reaped. Several tests compare elapsed time with the
 * poll settings to tell a quick end from a kill. The last tests need no child.
 */
#include "desktop/daemon/daemon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "base/scoped_env.h"
#include "json/parse.h"

namespace vantle::desktop::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the fake daemon wrote about itself.
struct Record {
  // Stays 0 when there is no record or no pid line in it. Gone(0) is false, so a child that did
  // not record itself fails the check and does not pass it by accident.
  int pid = 0;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
};

// Signal 0 only probes for the process. An ended child that nobody has reaped is still found, so
// true means the daemon was reaped too. The pid > 0 check keeps out kill(0, ...), which would
// address the test's own process group.
bool Gone(int pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

bool IsToken(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A folder that stands for the desktop program's own: "vantle-daemon" in it is the fake.
class FakeDaemonTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vantle-desktop-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_symlink(fs::path(VANTLE_TESTDATA_DIR) / "fake-daemon", dir_ / "vantle-daemon");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The executable "vantle" is not created, since start uses just the folder part of the path.
  // make_token stays empty, which makes start call new_token.
  StartOptions Options() const {
    StartOptions opts;
    const std::string app = (dir_ / "vantle").string();
    opts.locate_app = [app]() -> base::Result<std::string> { return app; };
    opts.listen_wait = 10s;
    opts.stop_poll = 20ms;
    opts.stop_polls = 250;  // 5 s: a daemon that reads its input ends long before
    return opts;
  }

  // The fake writes these bytes first and then does `then` (see testdata/fake-daemon).
  void Behave(const std::string& out, const std::string& then) {
    const fs::path file = dir_ / "out.bin";
    std::ofstream(file, std::ios::binary) << out;
    env_.clear();
    env_.push_back(std::make_unique<base::ScopedEnv>("FAKE_DAEMON_OUT", file.string()));
    env_.push_back(std::make_unique<base::ScopedEnv>("FAKE_DAEMON_THEN", then));
    env_.push_back(std::make_unique<base::ScopedEnv>("FAKE_DAEMON_RECORD", RecordPath()));
    env_.push_back(std::make_unique<base::ScopedEnv>("FAKE_DAEMON_DONE", DonePath()));
    // A table calls Behave once per case; without the removal a case could read the pid or the
    // done mark of the child before it.
    fs::remove(RecordPath());
    fs::remove(DonePath());
  }

  std::string RecordPath() const { return (dir_ / "record.txt").string(); }
  std::string DonePath() const { return (dir_ / "done.txt").string(); }

  Record ReadRecord() const {
    Record r;
    std::ifstream in(RecordPath());
    std::string line;
    while (std::getline(in, line)) {
      if (line.starts_with("pid=")) r.pid = std::stoi(line.substr(4));
      if (line.starts_with("arg=")) r.args.push_back(line.substr(4));
      if (line.starts_with("env:")) {
        // The first "=" splits the line, so a value may hold more of them: in "env:A=b=c" eq is 5,
        // the name is "A" and the value "b=c".
        const size_t eq = line.find('=');
        r.env[line.substr(4, eq - 4)] = line.substr(eq + 1);
      }
    }
    return r;
  }

  fs::path dir_;
  std::vector<std::unique_ptr<base::ScopedEnv>> env_;
};

TEST_F(FakeDaemonTest, StartTakesTheReportedAddress) {
  struct Case {
    std::string name, out, then, addr;
  };
  // The address is kept exactly as reported, even with nothing after the colon. White space around
  // the JSON is accepted, "\r" included, and once the output has ended, a last line without a
  // newline counts as complete.
  const Case cases[] = {
      {"default port", "{\"listen\":\"127.0.0.1:9373\"}\n", "stdin", "127.0.0.1:9373"},
      {"fallback port", "{\"listen\":\"127.0.0.1:41234\"}\nlater output\n", "stdin",
       "127.0.0.1:41234"},
      {"crlf", "{\"listen\":\"127.0.0.1:5\"}\r\n", "stdin", "127.0.0.1:5"},
      {"white space around", " {\"listen\":\"127.0.0.1:\"} \n", "stdin", "127.0.0.1:"},
      {"more members", "{\"pid\":3,\"listen\":\"127.0.0.1:6\"}\n", "stdin", "127.0.0.1:6"},
      {"last line without newline, then exit", "{\"listen\":\"127.0.0.1:7\"}", "exit",
       "127.0.0.1:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Behave(c.out, c.then);
    base::Result<std::unique_ptr<Daemon>> d = Daemon::start(Options());
    ASSERT_TRUE(d.has_value()) << d.error().Text();
    EXPECT_EQ((*d)->addr, c.addr);
    EXPECT_TRUE(IsToken((*d)->token)) << (*d)->token;
    const int pid = ReadRecord().pid;
    (*d)->stop();
    EXPECT_TRUE(Gone(pid));
  }
}

// start has killed and reaped the child by the time it returns an error, so Gone can be asked at
// once with no waiting.
TEST_F(FakeDaemonTest, StartFailuresKillTheChild) {
  struct Case {
    std::string name, out, error;
  };
  const Case cases[] = {
      {"not json", "hello\n",
       "unexpected daemon output: invalid character 'h' looking for beginning of value"},
      {"json then more", "{\"listen\":\"127.0.0.1:1\"} x\n",
       "unexpected daemon output: invalid character 'x' after top-level value"},
      {"empty object", "{}\n", "daemon did not report its address"},
      {"number", "{\"listen\":9373}\n", "daemon did not report its address"},
      {"not an object", "[\"127.0.0.1:1\"]\n", "daemon did not report its address"},
      {"ipv6 loopback", "{\"listen\":\"[::1]:9373\"}\n",
       "daemon must listen on loopback, got [::1]:9373"},
      {"every interface", "{\"listen\":\"0.0.0.0:9373\"}\n",
       "daemon must listen on loopback, got 0.0.0.0:9373"},
      {"no port separator", "{\"listen\":\"127.0.0.1\"}\n",
       "daemon must listen on loopback, got 127.0.0.1"},
      {"another host", "{\"listen\":\"127.0.0.10:1\"}\n",
       "daemon must listen on loopback, got 127.0.0.10:1"},
      {"first line not utf-8", "\xff\xfe\n", "the Vantle daemon did not start"},
      {"silent", "", "the Vantle daemon did not start"},
      {"line without newline while running", "{\"listen\":\"127.0.0.1:7\"}",
       "the Vantle daemon did not start"},
  };
  StartOptions opts = Options();
  // Long enough for the fake to start and print on a loaded machine; the silent cases wait it out.
  opts.listen_wait = 5s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Behave(c.out, "ignore");  // the fake would live on unless killed
    base::Result<std::unique_ptr<Daemon>> d = Daemon::start(opts);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().Text(), c.error);
    const Record r = ReadRecord();
    EXPECT_TRUE(Gone(r.pid)) << r.pid;
  }
}

// The end of the output ends the wait for the first line. The 10 s bound lies well under the 20 s
// of listen_wait, so a start that sat the wait out would fail.
TEST_F(FakeDaemonTest, DaemonThatExitsFailsWithoutWaiting) {
  Behave("", "exit");
  StartOptions opts = Options();
  opts.listen_wait = 20s;
  const auto begin = Clock::now();
  base::Result<std::unique_ptr<Daemon>> d = Daemon::start(opts);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().Text(), "the Vantle daemon did not start");
  EXPECT_LT(Clock::now() - begin, 10s);
}

TEST_F(FakeDaemonTest, FailuresBeforeTheChildRuns) {
  struct Case {
    std::string name;
    std::function<base::Result<std::string>()> locate;
    std::function<base::Result<std::string>()> token;
    std::string error;
  };
  const std::string missing = (dir_ / "empty").string();
  fs::create_directory(missing);
  const std::string plain = (dir_ / "plain").string();
  fs::create_directory(plain);
  std::ofstream(fs::path(plain) / "vantle-daemon") << "#!/bin/sh\n";  // not executable
  auto at = [](std::string folder) {
    return [folder]() -> base::Result<std::string> { return folder + "/vantle"; };
  };
  const Case cases[] = {
      {"own executable not found",
       [] { return base::Result<std::string>(base::Fail("no such file")); }, nullptr,
       "locate app: no such file"},
      {"random source fails", at(dir_.string()),
       [] { return base::Result<std::string>(base::Fail("entropy gone")); },
       "random token: entropy gone"},
      {"daemon missing", at(missing), nullptr,
       "start " + missing + "/vantle-daemon: no such file or directory"},
      {"daemon not executable", at(plain), nullptr,
       "start " + plain + "/vantle-daemon: permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Behave("{\"listen\":\"127.0.0.1:1\"}\n", "stdin");
    StartOptions opts = Options();
    opts.locate_app = c.locate;
    // A row without a token function leaves make_token empty, and start falls back to new_token.
    if (c.token) opts.make_token = c.token;
    base::Result<std::unique_ptr<Daemon>> d = Daemon::start(opts);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().Text(), c.error);
    EXPECT_FALSE(fs::exists(RecordPath()));  // no child ran
  }
}

// An executable path without a folder part means the current folder.
TEST_F(FakeDaemonTest, ExecutableWithoutFolderMeansCurrentFolder) {
  Behave("{\"listen\":\"127.0.0.1:8\"}\n", "stdin");
  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  StartOptions opts = Options();
  opts.locate_app = []() -> base::Result<std::string> { return std::string("vantle"); };
  base::Result<std::unique_ptr<Daemon>> d = Daemon::start(opts);
  // Put back before the assertions, as a failed one returns at once and would leave the process in
  // a folder that TearDown deletes.
  fs::current_path(old);
  ASSERT_TRUE(d.has_value()) << d.error().Text();
  EXPECT_EQ((*d)->addr, "127.0.0.1:8");
}

// Of the variables set here, VANTLE_TOKEN must be replaced by the new token, VANTLE_TOKEN_FILE
// dropped, and the provider keys and the plain variable passed on.
TEST_F(FakeDaemonTest, ArgumentsAndEnvironment) {
  base::ScopedEnv inherited("VANTLE_TOKEN", "inherited-token");
  base::ScopedEnv token_file("VANTLE_TOKEN_FILE", "/tmp/another-daemon.token");
  base::ScopedEnv openai("OPENAI_API_KEY", "sk-test-openai");
  base::ScopedEnv gemini("GEMINI_API_KEY", "test-gemini");
  base::ScopedEnv plain("VANTLE_DESKTOP_TEST_VAR", "kept");
  Behave("{\"listen\":\"127.0.0.1:9373\"}\n", "stdin");

  std::vector<std::string> tokens;
  // Two starts, because each has to make a token of its own. Behave is not called in between, so a
  // record left by the first child would show up as a token mismatch.
  for (int i = 0; i < 2; ++i) {
    base::Result<std::unique_ptr<Daemon>> d = Daemon::start(Options());
    ASSERT_TRUE(d.has_value()) << d.error().Text();
    Record r = ReadRecord();
    EXPECT_EQ(r.args, kDaemonArgs);
    ASSERT_TRUE(r.env.contains("VANTLE_TOKEN"));
    EXPECT_EQ(r.env.at("VANTLE_TOKEN"), (*d)->token);
    EXPECT_TRUE(IsToken(r.env.at("VANTLE_TOKEN"))) << r.env.at("VANTLE_TOKEN");
    EXPECT_FALSE(r.env.contains("VANTLE_TOKEN_FILE"));
    EXPECT_EQ(r.env["OPENAI_API_KEY"], "sk-test-openai");
    EXPECT_EQ(r.env["GEMINI_API_KEY"], "test-gemini");
    EXPECT_EQ(r.env["VANTLE_DESKTOP_TEST_VAR"], "kept");
    tokens.push_back((*d)->token);
  }
  EXPECT_NE(tokens[0], tokens[1]);
  EXPECT_NE(tokens[0], "inherited-token");
}

// Output after the listen line is read and thrown away, however much and whatever it is: the
// fake gets all 100 MB out and goes on.
TEST_F(FakeDaemonTest, OutputAfterTheListenLineIsDrained) {
  Behave("{\"listen\":\"127.0.0.1:9373\"}\n", "flood");
  base::Result<std::unique_ptr<Daemon>> d = Daemon::start(Options());
  ASSERT_TRUE(d.has_value()) << d.error().Text();
  // The done file appears once the fake has written everything. If the reader stopped after the
  // first line, the pipe would fill up, the fake would block in its write and this loop would run
  // to the deadline.
  const auto deadline = Clock::now() + 120s;
  while (!fs::exists(DonePath()) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(fs::exists(DonePath())) << "the fake was still writing";
  const int pid = ReadRecord().pid;
  (*d)->stop();
  EXPECT_TRUE(Gone(pid));
}

TEST_F(FakeDaemonTest, StopEndsTheInputAndOnlyTheFirstCallCounts) {
  Behave("{\"listen\":\"127.0.0.1:9373\"}\n", "stdin");
  base::Result<std::unique_ptr<Daemon>> d = Daemon::start(Options());
  ASSERT_TRUE(d.has_value()) << d.error().Text();
  const int pid = ReadRecord().pid;
  const auto begin = Clock::now();
  (*d)->stop();
  // The fake ends on the end of its input, well before the 5 s after which it would be killed.
  EXPECT_LT(Clock::now() - begin, 4s);
  EXPECT_TRUE(Gone(pid));
  const auto again = Clock::now();
  (*d)->stop();
  // A single stop_poll sleep is 20 ms in Options, so it alone would break the 15 ms bound.
  EXPECT_LT(Clock::now() - again, 15ms);  // nothing left to do: no poll, no sleep
  d->reset();                             // the destructor's stop does nothing either
}

// The fake that exits may be gone before watch is called or end while it waits; both have to give
// exactly one call. In the stopped row stop wakes the watcher before it closes the child's input,
// so the end goes unreported.
TEST_F(FakeDaemonTest, TheWatchHearsAnEndThatStopDidNotBringAbout) {
  struct Case {
    std::string name;
    std::string then;
    bool kill;  // killed from outside; else stopped by the program
    int want;   // calls of ended
  };
  const Case cases[] = {
      {"killed", "ignore", true, 1},
      {"exited by itself", "exit", false, 1},
      {"stopped", "stdin", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Behave("{\"listen\":\"127.0.0.1:9373\"}\n", c.then);
    base::Result<std::unique_ptr<Daemon>> d = Daemon::start(Options());
    ASSERT_TRUE(d.has_value()) << d.error().Text();
    EXPECT_EQ((*d)->pid(), ReadRecord().pid);
    // The watcher thread uses these by reference and they are destroyed before d, so the loop body
    // has to call stop, which joins that thread, before it ends.
    std::mutex mu;
    std::condition_variable cv;
    int ended = 0;
    (*d)->watch([&] {
      std::lock_guard lock(mu);
      ++ended;
      cv.notify_all();
    });
    if (c.kill) ::kill((*d)->pid(), SIGKILL);
    if (c.want > 0) {
      std::unique_lock lock(mu);
      EXPECT_TRUE(cv.wait_for(lock, 10s, [&] { return ended > 0; }));
    }
    // Stopping ends the watch: nothing is reported after it.
    (*d)->stop();
    // Lock after stop, not around it: stop joins the watcher, which may be waiting for mu inside
    // the callback.
    std::lock_guard lock(mu);
    EXPECT_EQ(ended, c.want);
  }
}

// The call that takes the child out does the work; the other finds it taken and may return while
// the child is still ending. That is why the check comes after both joins.
TEST_F(FakeDaemonTest, ConcurrentStopsEndTheChildOnce) {
  Behave("{\"listen\":\"127.0.0.1:9373\"}\n", "stdin");
  base::Result<std::unique_ptr<Daemon>> d = Daemon::start(Options());
  ASSERT_TRUE(d.has_value()) << d.error().Text();
  const int pid = ReadRecord().pid;
  std::thread a([&] { (*d)->stop(); });
  std::thread b([&] { (*d)->stop(); });
  a.join();
  b.join();
  EXPECT_TRUE(Gone(pid));
}

TEST_F(FakeDaemonTest, DaemonIgnoringItsInputIsKilledAfterTheWait) {
  Behave("{\"listen\":\"127.0.0.1:9373\"}\n", "ignore");
  StartOptions opts = Options();
  opts.stop_poll = 50ms;
  opts.stop_polls = 4;
  base::Result<std::unique_ptr<Daemon>> d = Daemon::start(opts);
  ASSERT_TRUE(d.has_value()) << d.error().Text();
  const int pid = ReadRecord().pid;
  const auto begin = Clock::now();
  (*d)->stop();
  EXPECT_GE(Clock::now() - begin, 200ms);  // all four checks and sleeps came first
  EXPECT_TRUE(Gone(pid));
}

// A process the daemon left behind may keep its output open; stop still returns.
TEST_F(FakeDaemonTest, StopDoesNotWaitForWhatHoldsTheOutput) {
  Behave("{\"listen\":\"127.0.0.1:9373\"}\n", "grandchild");
  base::Result<std::unique_ptr<Daemon>> d = Daemon::start(Options());
  ASSERT_TRUE(d.has_value()) << d.error().Text();
  const int pid = ReadRecord().pid;
  const auto deadline = Clock::now() + 10s;
  std::error_code ec;
  // The loop ends once the file holds the grandchild's pid. For a file that does not exist yet,
  // file_size returns the largest value and sets ec, so the size test alone would end the wait too
  // soon.
  while ((fs::file_size(DonePath(), ec) == 0 || ec) && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  int grandchild = 0;
  std::ifstream(DonePath()) >> grandchild;
  // Also guards the kill at the end: kill with pid 0 would signal the test's own process group.
  ASSERT_GT(grandchild, 0);
  const auto begin = Clock::now();
  (*d)->stop();
  EXPECT_LT(Clock::now() - begin, 30s);  // the grandchild lives 60 s
  EXPECT_TRUE(Gone(pid));
  EXPECT_FALSE(Gone(grandchild));
  ::kill(grandchild, SIGKILL);
}

// Destroying the Daemon runs stop: the fake ignores its input, so after 2 polls 20 ms apart it is
// killed and reaped before reset returns.
TEST_F(FakeDaemonTest, DiscardingTheValueStopsTheChild) {
  Behave("{\"listen\":\"127.0.0.1:9373\"}\n", "ignore");
  StartOptions opts = Options();
  opts.stop_polls = 2;
  base::Result<std::unique_ptr<Daemon>> d = Daemon::start(opts);
  ASSERT_TRUE(d.has_value()) << d.error().Text();
  const int pid = ReadRecord().pid;
  d->reset();
  EXPECT_TRUE(Gone(pid));
}

TEST_F(FakeDaemonTest, ConnectionScriptOfTheReportedAddress) {
  Behave("{\"listen\":\"127.0.0.1:41234\"}\n", "stdin");
  base::Result<std::unique_ptr<Daemon>> d = Daemon::start(Options());
  ASSERT_TRUE(d.has_value()) << d.error().Text();
  EXPECT_EQ((*d)->connection_script(),
            "window.__VANTLE__ = {\"apiBase\":\"http://127.0.0.1:41234\",\"token\":\"" +
                (*d)->token + "\"};");
}

TEST(ConnectionScriptTest, Table) {
  struct Case {
    std::string addr, token, script;
  };
  const Case cases[] = {
      {"127.0.0.1:9373", "ab12",
       R"(window.__VANTLE__ = {"apiBase":"http://127.0.0.1:9373","token":"ab12"};)"},
      {"127.0.0.1:\"</script><script>alert(1)//\u2028", "t",
       R"(window.__VANTLE__ = {"apiBase":"http://127.0.0.1:\"\u003c/script\u003e\u003cscript\u003ealert(1)//\u2028","token":"t"};)"},
      {"127.0.0.1:a\\b\n&", "t",
       R"(window.__VANTLE__ = {"apiBase":"http://127.0.0.1:a\\b\n\u0026","token":"t"};)"},
  };
  const std::string prefix = "window.__VANTLE__ = ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    const std::string script = ConnectionScript(c.addr, c.token);
    EXPECT_EQ(script, c.script);
    // Read back, the object holds exactly the address it was made from.
    ASSERT_TRUE(script.starts_with(prefix) && script.ends_with(";"));
    // Cuts off the prefix and the closing ";". In the first row the script has 71 characters and
    // the prefix 20, which leaves 71 - 20 - 1 = 50 for the object.
    base::Result<json::Value> v =
        json::Parse(script.substr(prefix.size(), script.size() - prefix.size() - 1));
    ASSERT_TRUE(v.has_value()) << v.error().Text();
    EXPECT_EQ(v->Get("apiBase").AsString(), "http://" + c.addr);
    EXPECT_EQ(v->Get("token").AsString(), c.token);
  }
}

// The expected file name is that of the test program itself, so renaming its build target means
// changing it here.
TEST(OwnExecutableTest, NamesThisProgram) {
  base::Result<std::string> exe = OwnExecutable();
  ASSERT_TRUE(exe.has_value()) << exe.error().Text();
  EXPECT_TRUE(fs::path(*exe).is_absolute());
  EXPECT_EQ(fs::path(*exe).filename(), "vantle_desktop_daemon_test");
}

}  // namespace
}  // namespace vantle::desktop::daemon
