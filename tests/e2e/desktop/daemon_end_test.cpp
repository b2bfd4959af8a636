// The daemon child ending under the program: killed while a project is open, a later launch
// while it is gone, and two programs without a session bus that each run one. The page says
// what happened and offers the restart; the files that announced the dead daemon go; a daemon's
// record survives another program's exit.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "session.h"
#include "session_test.h"
#include "window_page.h"

namespace vantle::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = std::string(VANTLE_DESKTOP_BIN_DIR) + "/vantle-e2e";
const char* kReady =
    "return document.readyState === 'complete' && !!window.__VANTLE_DESKTOP__ && "
    "!!document.querySelector('#root > *')";
const char* kBanner = "Vantle needs to restart.";

std::string ProcName(pid_t pid) {
  std::string comm = Session::ReadFile("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

pid_t DaemonOf(pid_t app, std::chrono::milliseconds limit = 30s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (pid_t c : Session::Children(app)) {
      if (ProcName(c) == "vantle-daemon" && Session::Alive(c)) return c;
    }
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

bool GoneWithin(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (Session::Alive(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class DaemonEndTest : public SessionTest {
 protected:
  void Release() override { page_.reset(); }

  Launched Start(const std::string& folder, const std::vector<std::string>& args = {},
                 const std::vector<std::string>& env = {}) {
    fs::create_directories(folder);
    std::vector<std::string> argv = {"-C", folder};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(kProgram);
    argv.insert(argv.end(), args.begin(), args.end());
    Launched l = session_->Launch("env", argv);
    logs_.push_back(l.log);
    return l;
  }
  bool Ready(pid_t app) {
    page_ = std::make_unique<WindowPage>(*session_, app);
    return page_->Ready();
  }
  std::string Root(const std::string& sub) { return session_->root() + "/" + sub; }
  std::string Discovery() { return session_->vantle_home() + "/run/daemon.json"; }
  // The pid the discovery record names; 0 when there is none.
  int RecordedPid() {
    auto v = json::Parse(Session::ReadFile(Discovery()));
    if (!v || !v->IsObject() || !v->Find("pid")) return 0;
    return static_cast<int>(v->Get("pid").AsNumber());
  }
  bool RecordNames(int pid, std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (RecordedPid() != pid) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  // Token files in the run folder that hold token.
  int TokenFilesHolding(const std::string& token) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(session_->vantle_home() + "/run", ec)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("daemon-") && name.ends_with(".token") &&
          Session::ReadFile(e.path().string()) == token) {
        ++n;
      }
    }
    return n;
  }

  std::unique_ptr<WindowPage> page_;
};

TEST_F(DaemonEndTest, AKilledDaemonIsToldAndTheRestartBringsANewOne) {
  Launched app = Start(Root("killed"));
  ASSERT_TRUE(Ready(app.pid));
  json::Value doc = page_->Create("Kept plan");
  ASSERT_TRUE(doc.IsObject());
  const std::string token = page_->Eval("return window.__VANTLE__.token").AsString();
  pid_t daemon = DaemonOf(app.pid);
  ASSERT_GT(daemon, 0);
  ASSERT_TRUE(RecordNames(daemon));
  ASSERT_EQ(TokenFilesHolding(token), 1);
  page_->Eval("location.hash = " + Js("#/project/" + doc.Get("id").AsString()) + "; return true");
  ASSERT_TRUE(page_->Until("const s = document.querySelector('[data-testid=save-state]');"
                           "return !!s && s.textContent === 'Saved'",
                           30s));

  ::kill(daemon, SIGKILL);
  // The page says so in words, on this screen, with the way out.
  EXPECT_TRUE(page_->Shows(kBanner));
  EXPECT_TRUE(page_->Until("return !!window.__t.button('Restart Vantle', '[role=alert]')"));
  // The dead daemon's record and token file are gone.
  EXPECT_TRUE(RecordNames(0));
  EXPECT_EQ(TokenFilesHolding(token), 0);
  // A save fails in words about the daemon, and the header never claims "Saved".
  page_->Key(page_->main(), "ctrl+s");
  EXPECT_TRUE(page_->Shows("Could not save: Vantle's background service has stopped."));
  EXPECT_EQ(page_->Eval("return document.querySelector('[data-testid=save-state]').textContent")
                .AsString(),
            "Not saved");
  EXPECT_FALSE(page_->Shows("Load failed", 200ms));

  // Home's Retry is the way out there: the program starts again with a daemon of its own.
  page_->Eval("location.hash = '#/'; return true");
  ASSERT_TRUE(page_->Until("return !!window.__t.button('Retry')", 30s));
  EXPECT_TRUE(page_->Shows(kBanner));
  page_->Click("Retry");
  EXPECT_EQ(session_->Wait(app.pid, 15s), 0);
  ASSERT_TRUE(page_->Ready());  // the new program's page
  EXPECT_NE(page_->Eval("return window.__VANTLE__.token").AsString(), token);
  EXPECT_FALSE(page_->Shows(kBanner, 500ms));
  EXPECT_EQ(session_->Windows("Vantle").size(), 1u);
}

TEST_F(DaemonEndTest, ALaterLaunchAfterTheDaemonEndedOpensInAFreshProgram) {
  Launched app = Start(Root("first"));
  ASSERT_TRUE(Ready(app.pid));
  json::Value doc = page_->Create("Handed over");
  ASSERT_TRUE(doc.IsObject());
  pid_t daemon = DaemonOf(app.pid);
  ASSERT_GT(daemon, 0);
  ::kill(daemon, SIGKILL);
  ASSERT_TRUE(page_->Shows(kBanner));

  // The later launch hands over and ends; the running program, which cannot open anything,
  // starts again and opens the document with a daemon of its own.
  Launched later = Start(Root("later"), {doc.Get("path").AsString()});
  EXPECT_EQ(session_->Wait(later.pid, 10s), 0);
  EXPECT_EQ(session_->Wait(app.pid, 15s), 0);
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  EXPECT_TRUE(session_->EvalUntil(
      "return location.hash === " + Js("#/project/" + doc.Get("id").AsString()), 60s));
  EXPECT_TRUE(session_->EvalUntil(
      "return document.body.textContent.includes('Handed over') && "
      "!document.body.textContent.includes(" + Js(kBanner) + ")",
      30s));
}

TEST_F(DaemonEndTest, WithoutASessionBusASecondProgramLeavesTheFirstDaemonsRecord) {
  // No bus to register on: each launch runs a program of its own.
  const std::string noBus = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + Root("no-bus");
  Launched first = Start(Root("a"), {}, {noBus});
  ASSERT_TRUE(Ready(first.pid));
  pid_t firstDaemon = DaemonOf(first.pid);
  ASSERT_GT(firstDaemon, 0);
  ASSERT_TRUE(RecordNames(firstDaemon));

  Launched second =
      Start(Root("b"), {}, {noBus, "VANTLE_E2E_CONTROL=" + Root("second.sock")});
  pid_t secondDaemon = DaemonOf(second.pid);
  ASSERT_GT(secondDaemon, 0);
  ASSERT_TRUE(RecordNames(secondDaemon));  // the later daemon announces itself

  // The second program's window closes as a user closes it.
  std::string ids;
  for (auto end = std::chrono::steady_clock::now() + 30s;
       ids.empty() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(200ms);
    ids = session_->X({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(second.pid)});
  }
  std::istringstream in(ids);
  std::string id;
  ASSERT_TRUE(in >> id);
  // On a loaded machine the window manager can let the key pass while it is still settling the
  // focus between the two windows: the close is asked again while that window is still shown.
  std::optional<int> ended;
  for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
    const std::string shown =
        session_->X({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(second.pid)});
    if (shown.find(id) != std::string::npos) {
      session_->X({"xdotool", "windowactivate", "--sync", id, "key", "--clearmodifiers", "alt+F4"});
    }
    ended = session_->Wait(second.pid, attempt < 2 ? 5s : 15s);
  }
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(GoneWithin(secondDaemon, 5s));
  // The first daemon is still there, and still findable.
  EXPECT_TRUE(Session::Alive(firstDaemon));
  EXPECT_EQ(RecordedPid(), firstDaemon);
  EXPECT_TRUE(page_->Until("return !!window.__VANTLE__"));
}

}  // namespace
}  // namespace vantle::e2e
