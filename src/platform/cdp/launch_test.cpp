// The client against small fake browsers: failures at start, unanswered calls, a browser that
// dies under a call, and the stop sequence.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/context.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/test_helpers.h"

namespace vantle::cdp {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

std::string Fake(const std::string& name) { return std::string(VANTLE_TESTDATA_DIR) + "/" + name; }

base::Context LaunchDeadline(std::chrono::milliseconds d) {
  // The cancel function is dropped on purpose: the deadline ends the context.
  return base::WithTimeout(base::Background(), d).first;
}

Options Opts(std::string path, const TempDir& tmp, std::vector<std::string> flags = {}) {
  Options o;
  o.path = std::move(path);
  o.flags = std::move(flags);
  o.tempDir = tmp.Path();
  o.grace = 200ms;
  return o;
}

// Up to 20 s: a loaded machine may take seconds to start the program that writes it.
int ReadPid(const std::string& file) {
  for (const auto until = std::chrono::steady_clock::now() + 20s;
       std::chrono::steady_clock::now() < until;) {
    const std::string text = testing::ReadFile(file);
    if (!text.empty()) return std::atoi(text.c_str());
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

TEST(LaunchTest, ProgramThatExitsAtOnceNamesHowAndWhy) {
  TempDir tmp;
  auto b = Browser::Launch(LaunchDeadline(10s), Opts(Fake("exits-at-once.sh"), tmp));
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Text(),
            "browser exited at start (exit status 3): fake browser: cannot open display");
  EXPECT_TRUE(tmp.Empty()) << "the profile folder was left behind";
}

TEST(LaunchTest, MissingProgramFailsWithTheLookup) {
  TempDir tmp;
  auto b = Browser::Launch(LaunchDeadline(10s), Opts("vantle-no-such-browser", tmp));
  ASSERT_FALSE(b);
  EXPECT_NE(b.error().Text().find("executable file not found"), std::string::npos)
      << b.error().Text();
  EXPECT_TRUE(tmp.Empty());
}

TEST(LaunchTest, ProgramThatNeverAnswersIsBoundByTheContextAndStopped) {
  TempDir tmp;
  TempDir pids;
  const std::string pid_file = pids.Path() + "/pid";
  const auto start = std::chrono::steady_clock::now();
  auto b = Browser::Launch(LaunchDeadline(300ms),
                           Opts(Fake("never-answers.sh"), tmp, {"--pid-file=" + pid_file}));
  ASSERT_FALSE(b);
  EXPECT_TRUE(base::Is(b.error(), base::ErrDeadlineExceeded)) << b.error().Text();
  EXPECT_EQ(b.error().Text(), "browser did not answer at start: context deadline exceeded");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  const int pid = ReadPid(pid_file);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(testing::WaitGroupGone(pid, 1s)) << "the fake browser still runs";
  EXPECT_TRUE(tmp.Empty());
}

TEST(LaunchTest, ContextAlreadyEndedStartsNothing) {
  TempDir tmp;
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  auto b = Browser::Launch(ctx, Opts(Fake("answers-some.sh"), tmp));
  ASSERT_FALSE(b);
  EXPECT_TRUE(base::Is(b.error(), base::ErrCanceled));
  EXPECT_TRUE(tmp.Empty());
}

class FakeBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = Browser::Launch(LaunchDeadline(10s), Opts(Fake("answers-some.sh"), tmp_));
    ASSERT_TRUE(b) << b.error().Text();
    browser_ = *b;
  }

  TempDir tmp_;
  std::shared_ptr<Browser> browser_;
};

TEST_F(FakeBrowserTest, StartsAndReportsItsProduct) {
  EXPECT_EQ(browser_->Product(), "Fake/1.0");
  EXPECT_TRUE(browser_->Alive());
  EXPECT_TRUE(browser_->Err());
  EXPECT_FALSE(tmp_.Empty()) << "no profile folder was made";
}

TEST_F(FakeBrowserTest, ProtocolErrorNamesTheMethod) {
  auto r = browser_->Call(LaunchDeadline(5s), "Fail.me");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "Fail.me: boom");
  EXPECT_TRUE(browser_->Alive()) << "an error answer is no reason to give the browser up";
}

TEST_F(FakeBrowserTest, UnansweredCallEndsAtTheDeadline) {
  auto r = browser_->Call(LaunchDeadline(200ms), "Never.answered");
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrDeadlineExceeded)) << r.error().Text();
  // The connection is still good for the next call.
  EXPECT_FALSE(browser_->Call(LaunchDeadline(5s), "Fail.me").error().Text().empty());
}

TEST_F(FakeBrowserTest, CanceledContextEndsAWaitingCallAtOnce) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 60s);
  std::jthread canceler([&cancel] {
    std::this_thread::sleep_for(100ms);
    cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  auto r = browser_->Call(ctx, "Never.answered");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrCanceled)) << r.error().Text();
  EXPECT_LT(took, 5s);
}

TEST_F(FakeBrowserTest, BrowserThatDiesFailsPendingAndLaterCalls) {
  std::optional<base::Result<json::Value>> pending;
  std::jthread waiter([&] { pending = browser_->Call(LaunchDeadline(60s), "Never.answered"); });
  std::this_thread::sleep_for(100ms);
  (void)browser_->Call(LaunchDeadline(60s), "Exit.now");  // the fake exits with status 7
  waiter.join();
  ASSERT_TRUE(pending.has_value());
  ASSERT_FALSE(*pending);
  EXPECT_TRUE(base::Is(pending->error(), ErrBrowserGone)) << pending->error().Text();
  EXPECT_EQ(pending->error().Text(), "browser is gone: exit status 7");
  EXPECT_FALSE(browser_->Alive());
  EXPECT_EQ(browser_->Err().error().Text(), "browser is gone: exit status 7");
  auto later = browser_->NewTab(LaunchDeadline(60s));
  ASSERT_FALSE(later);
  EXPECT_TRUE(base::Is(later.error(), ErrBrowserGone));
  browser_->Close();
  EXPECT_TRUE(tmp_.Empty());
}

// A browser can lose a tab's close that meets the tab's navigation, and a closed tab's session
// may still pause a request: the tab is closed again once it shows it lives on, the request is
// failed rather than left waiting (either would keep the tab open for good), and a tab the
// browser said is gone is not closed again.
TEST(LostCloseTest, TheTabIsClosedAgainAndItsPausedRequestFailed) {
  TempDir tmp;
  TempDir records;
  const std::string record = records.Path() + "/record";
  auto b = Browser::Launch(LaunchDeadline(10s),
                           Opts(Fake("loses-a-close.sh"), tmp, {"--record=" + record}));
  ASSERT_TRUE(b) << b.error().Text();
  auto tab = (*b)->NewTab(LaunchDeadline(10s));
  ASSERT_TRUE(tab) << tab.error().Text();
  ASSERT_TRUE((*tab)->Close(LaunchDeadline(10s)));
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       std::chrono::steady_clock::now() < until &&
       testing::ReadFile(record).find("end\n") == std::string::npos;) {
    std::this_thread::sleep_for(10ms);
  }
  // Commands are taken in order: once the second probe is answered, whatever the browser's last
  // event brought from the client has been recorded.
  (void)(*b)->Call(LaunchDeadline(10s), "Probe.first");
  (void)(*b)->Call(LaunchDeadline(10s), "Probe.second");
  const std::string sent = testing::ReadFile(record);
  size_t closes = 0;
  for (size_t at = sent.find("Target.closeTarget\n"); at != std::string::npos;
       at = sent.find("Target.closeTarget\n", at + 1)) {
    ++closes;
  }
  EXPECT_NE(sent.find("Target.setDiscoverTargets\n"), std::string::npos) << sent;
  EXPECT_EQ(closes, 2u) << sent;
  EXPECT_NE(sent.find("Fetch.failRequest R1 Aborted\n"), std::string::npos) << sent;
  (*b)->Close();
}

TEST_F(FakeBrowserTest, CloseFailsPendingCallsAndRemovesTheProfile) {
  const int pid = browser_->Pid();
  std::optional<base::Result<json::Value>> pending;
  std::jthread waiter([&] { pending = browser_->Call(LaunchDeadline(60s), "Never.answered"); });
  std::this_thread::sleep_for(100ms);
  browser_->Close();
  waiter.join();
  ASSERT_FALSE(*pending);
  EXPECT_EQ(pending->error().Text(), "browser is gone: closed");
  EXPECT_FALSE(browser_->Alive());
  EXPECT_TRUE(testing::WaitGroupGone(pid, 1s));
  EXPECT_TRUE(tmp_.Empty());
  browser_->Close();  // a second close does nothing
}

TEST(LaunchTest, StubbornBrowserIsKilledAfterTheGrace) {
  TempDir tmp;
  auto b = Browser::Launch(LaunchDeadline(10s), Opts(Fake("answers-some.sh"), tmp, {"--stubborn"}));
  ASSERT_TRUE(b) << b.error().Text();
  const int pid = (*b)->Pid();
  const auto start = std::chrono::steady_clock::now();
  (*b)->Close();
  const auto took = std::chrono::steady_clock::now() - start;
  // Browser.close and SIGTERM were ignored, so both graces passed before SIGKILL.
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 5s);
  EXPECT_TRUE(testing::WaitGroupGone(pid, 1s));
  EXPECT_TRUE(tmp.Empty());
}

// A process id that no process has any more: a child that ended and was reaped.
pid_t EndedPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// A child that waits until it is killed; reaped when this ends.
class LiveChild {
 public:
  LiveChild() : pid_(::fork()) {
    if (pid_ == 0) {
      for (;;) ::pause();
    }
  }
  ~LiveChild() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_;
};

std::string Host() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

// Profile folders that a killed program left are removed at the next start; those of programs
// and browsers that still run, other names, files and links are not.
TEST(StaleProfileTest, OnlyFoldersOfEndedProgramsAndBrowsersGo) {
  namespace fs = std::filesystem;
  TempDir tmp;
  TempDir elsewhere;
  const std::string ended = std::to_string(EndedPid());
  const std::string endedBrowser = std::to_string(EndedPid());
  LiveChild otherProgram;
  const std::string live = std::to_string(otherProgram.Pid());
  const std::string self = std::to_string(::getpid());

  struct Case {
    std::string name;
    std::string kind;  // "dir", "file" or "link"
    std::string lock;  // the SingletonLock link's target, "" for none
    bool removed;
  };
  const std::vector<Case> cases = {
      {"vantle-chrome-" + ended + "-a1B2c3", "dir", "", true},
      {"vantle-chrome-" + ended + "-d4E5f6", "dir", Host() + "-" + endedBrowser, true},
      {"vantle-chrome-" + ended + "-g7H8i9", "dir", Host() + "-" + live, false},
      {"vantle-chrome-" + ended + "-j1K2l3", "dir", "elsewhere.example-" + endedBrowser, false},
      {"vantle-chrome-" + live + "-m4N5o6", "dir", "", false},
      {"vantle-chrome-" + self + "-p7Q8r9", "dir", "", false},
      {"vantle-chrome-s1T2u3", "dir", "", false},
      {"vantle-chrome-" + ended + "-long-name", "dir", "", false},
      {"other-" + ended + "-v4W5x6", "dir", "", false},
      {"vantle-chrome-" + ended + "-y7Z8a9", "file", "", false},
      {"vantle-chrome-" + ended + "-b1C2d3", "link", "", false},
  };
  for (const Case& c : cases) {
    const fs::path p = fs::path(tmp.Path()) / c.name;
    if (c.kind == "dir") {
      fs::create_directories(p / "Default" / "Cache");
      std::ofstream(p / "Default" / "Cache" / "data") << "cached";
      if (!c.lock.empty()) fs::create_symlink(c.lock, p / "SingletonLock");
    } else if (c.kind == "file") {
      std::ofstream(p) << "not a profile";
    } else {
      fs::create_directory_symlink(elsewhere.Path(), p);
    }
  }
  std::ofstream(fs::path(elsewhere.Path()) / "keep") << "kept";

  EXPECT_EQ(RemoveStaleProfiles(tmp.Path()), 2);
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(fs::symlink_status(fs::path(tmp.Path()) / c.name)), !c.removed)
        << c.name;
  }
  EXPECT_TRUE(fs::exists(fs::path(elsewhere.Path()) / "keep")) << "a link is not followed";
}

TEST(StaleProfileTest, AProfileInUseIsKeptAndNamedAfterItsProgram) {
  TempDir tmp;
  auto b = Browser::Launch(LaunchDeadline(10s), Opts(Fake("answers-some.sh"), tmp));
  ASSERT_TRUE(b) << b.error().Text();
  const std::string profile = (*b)->ProfileDir();
  EXPECT_TRUE(std::filesystem::path(profile).filename().string().starts_with(
      "vantle-chrome-" + std::to_string(::getpid()) + "-"))
      << profile;
  EXPECT_EQ(RemoveStaleProfiles(tmp.Path()), 0);
  EXPECT_TRUE(std::filesystem::exists(profile));
  (*b)->Close();
  EXPECT_TRUE(tmp.Empty());
}

}  // namespace
}  // namespace vantle::cdp
