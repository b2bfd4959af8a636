// The daemon child ending under the program: killed while a project is open, a later launch
// while it is gone, and two programs without a session bus that each run one. The page says
// what happened and offers the restart; the files that announced the dead daemon go; a daemon's
// record survives another program's exit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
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

// The web process that draws the program's page: a child of the program, or of a child.
pid_t WebProcessOf(pid_t app, pid_t other_than = -1, std::chrono::milliseconds limit = 30s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<pid_t> all = Session::Children(app);
    for (size_t i = 0; i < all.size(); ++i) {
      for (pid_t c : Session::Children(all[i])) all.push_back(c);
    }
    for (pid_t c : all) {
      if (c != other_than && ProcName(c).starts_with("WebKitWebProces") && Session::Alive(c)) {
        return c;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

// Another program that takes a port of the loopback address once it is free: it counts the
// connections made to it and closes each at once.
class PortTaker {
 public:
  explicit PortTaker(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
             ::listen(fd_, 16) == 0;
    if (!bound_) return;
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ++connections_;
        ::close(c);
      }
    });
  }
  ~PortTaker() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }
  int connections() const { return connections_.load(); }

 private:
  int fd_ = -1;
  bool bound_ = false;
  std::atomic<int> connections_{0};
  std::jthread thread_;
};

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

  // The pointer rests on the project's tab: the tab's tooltip (its path) shows. The tab comes
  // with the project's own render, which a loaded machine can bring after the save state.
  ASSERT_TRUE(page_->Until("return !!document.querySelector('.titlebar-tabs [role=tab]')", 30s));
  json::Value tab = page_->Eval(
      "const r = document.querySelector('.titlebar-tabs [role=tab]').getBoundingClientRect();"
      "return [Math.round(r.x + 10), Math.round(r.y + r.height / 2)]");
  ASSERT_TRUE(tab.IsArray());
  const std::set<std::string> before = page_->Dialogs();
  page_->Focus(page_->main());
  session_->X({"xdotool", "mousemove", "--window", page_->main(),
               std::to_string(static_cast<int>(tab.At(0).AsNumber())),
               std::to_string(static_cast<int>(tab.At(1).AsNumber()))});
  const std::string tooltip = page_->NewDialog(before);
  ASSERT_NE(tooltip, "");
  const std::string apiBase = page_->Eval("return window.__VANTLE__.apiBase").AsString();
  const int port = std::stoi(apiBase.substr(apiBase.rfind(':') + 1));

  ::kill(daemon, SIGKILL);
  ASSERT_TRUE(GoneWithin(daemon, 10s));
  // Another program takes the port: the page must never call it, nor hand it the token.
  // (The port is free once the dead daemon's process is gone for good.)
  auto taker = std::make_unique<PortTaker>(port);
  for (auto end = std::chrono::steady_clock::now() + 20s;
       !taker->bound() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(100ms);
    taker = std::make_unique<PortTaker>(port);
  }
  ASSERT_TRUE(taker->bound()) << port << ": " << std::strerror(errno);
  // The page says so in words, on this screen, with the way out.
  EXPECT_TRUE(page_->Shows(kBanner));
  EXPECT_TRUE(page_->Until("return !!window.__t.button('Restart Vantle', '[role=alert]')"));
  // The dead daemon's record and token file are gone.
  EXPECT_TRUE(RecordNames(0));
  EXPECT_EQ(TokenFilesHolding(token), 0);
  // A save fails in words about the daemon; the header says what is known: the service stopped.
  page_->Key(page_->main(), "ctrl+s");
  EXPECT_TRUE(page_->Shows("Could not save: Vantle's background service has stopped."));
  EXPECT_EQ(page_->Eval("return document.querySelector('[data-testid=save-state]').textContent")
                .AsString(),
            "Service stopped");
  EXPECT_FALSE(page_->Shows("Load failed", 200ms));
  EXPECT_FALSE(page_->Shows("Reconnecting", 200ms));

  // Home's Retry is the way out there: the program starts again with a daemon of its own.
  page_->Eval("location.hash = '#/'; return true");
  // The tab went with the editor, and its tooltip with it.
  EXPECT_TRUE(page_->DialogGone(tooltip, 10s));
  ASSERT_TRUE(page_->Until("return !!window.__t.button('Retry')", 30s));
  EXPECT_TRUE(page_->Shows(kBanner));
  // Home's footer tells of no daemon either.
  EXPECT_TRUE(page_->Until(
      "const s = document.querySelector('[data-testid=daemon-status]');"
      "return !!s && s.textContent.includes('Daemon stopped') && !s.querySelector('.dot.ok')"));
  // A page loaded now knows it from its first moment.
  page_->Eval("location.reload(); return true");
  ASSERT_TRUE(page_->Until("return window.__t === undefined"));  // the old page is gone
  ASSERT_TRUE(page_->Ready());
  EXPECT_TRUE(page_->Shows(kBanner));
  ASSERT_TRUE(page_->Until("return !!window.__t.button('Retry')", 30s));
  EXPECT_EQ(taker->connections(), 0);
  taker.reset();
  page_->Click("Retry");
  EXPECT_EQ(session_->Wait(app.pid, 15s), 0);
  ASSERT_TRUE(page_->Ready());  // the new program's page
  EXPECT_NE(page_->Eval("return window.__VANTLE__.token").AsString(), token);
  EXPECT_FALSE(page_->Shows(kBanner, 500ms));
  EXPECT_EQ(session_->Windows("Vantle").size(), 1u);
}

TEST_F(DaemonEndTest, AnEndedWebProcessIsReplacedAndAQuickSecondEndAsksToRestart) {
  Launched app = Start(Root("web-process"));
  ASSERT_TRUE(Ready(app.pid));
  json::Value doc = page_->Create("Drawn again");
  ASSERT_TRUE(doc.IsObject());
  const std::string project = "#/project/" + doc.Get("id").AsString();
  page_->Eval("location.hash = " + Js(project) + "; return true");
  ASSERT_TRUE(page_->Until("const s = document.querySelector('[data-testid=save-state]');"
                           "return !!s && s.textContent === 'Saved'",
                           30s));
  pid_t web = WebProcessOf(app.pid);
  ASSERT_GT(web, 0);

  // The page is loaded again where it was, with its tab, and says once what happened.
  ::kill(web, SIGKILL);
  ASSERT_TRUE(page_->Until("return window.__t === undefined", 30s));  // a new page
  ASSERT_TRUE(page_->Ready());
  EXPECT_TRUE(page_->Until("return location.hash === " + Js(project) +
                           " && document.body.textContent.includes('Drawn again')",
                           30s));
  EXPECT_TRUE(page_->Shows("This window was reloaded after it stopped working"));
  EXPECT_TRUE(page_->Shows("its web process crashed"));
  EXPECT_THAT(Session::ReadFile(app.log),
              ::testing::HasSubstr("the window's page stopped (its web process crashed)"));
  // The keys work again: the shortcuts dialog opens on "?".
  page_->Key(page_->main(), "question");
  EXPECT_TRUE(page_->Shows("Keyboard shortcuts"));

  // Ended again right away: no reload in a loop, but a native box with the restart.
  const std::set<std::string> known = page_->Dialogs();
  pid_t again = WebProcessOf(app.pid, web);
  ASSERT_GT(again, 0);
  ::kill(again, SIGKILL);
  const std::string box = page_->NewDialog(known);
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(WebProcessOf(app.pid, again, 2s), -1);  // nothing was loaded again
  page_->Key(box, "Return");                        // "Restart Vantle", the default
  EXPECT_EQ(session_->Wait(app.pid, 15s), 0);
  ASSERT_TRUE(page_->Ready());  // the new program's page
  EXPECT_FALSE(page_->Shows("This window was reloaded", 1s));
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

