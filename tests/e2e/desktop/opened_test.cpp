// The vantle program in a real X session: documents from the command line and from later
// launches, the window and dialog facilities of the page, the keys that stand in for the menu,
// links and editor menus.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/write.h"
#include "session.h"
#include "session_test.h"

namespace vantle::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::string kBin = VANTLE_DESKTOP_BIN_DIR;
const std::string kProgram = kBin + "/vantle-e2e";

std::string Json(const json::Value& v) { return json::Write(v).value_or("?"); }

std::string ProcName(pid_t pid) {
  std::string comm = Session::ReadFile("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// Processes of this name among the children and grandchildren of this test.
int CountOurs(const std::string& name) {
  int n = 0;
  for (pid_t c : Session::Children(getpid())) {
    if (ProcName(c) == name && Session::Alive(c)) ++n;
    for (pid_t g : Session::Children(c)) {
      if (ProcName(g) == name && Session::Alive(g)) ++n;
    }
  }
  return n;
}

bool GoneWithin(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (Session::Alive(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

const char* kReady = "return document.readyState === 'complete' && !!window.__VANTLE_DESKTOP__";
// Records every event of the given names in window.__events, in order.
const char* kRecord = R"(
    window.__events = [];
    for (const name of ["open-documents", "menu"]) {
      window.__VANTLE_DESKTOP__.listen(name, p => window.__events.push([name, p]));
    }
    return true;)";
const std::string kInvoke = "return await window.__VANTLE_DESKTOP__.invoke";

class OpenedTest : public SessionTest {
 protected:
  // Starts the program in folder (made when missing) with args; env adds variables.
  Launched LaunchIn(const std::string& folder, const std::vector<std::string>& args,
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
  json::Value Eval(const std::string& body) {
    std::string err;
    json::Value v = session_->Eval(body, &err);
    EXPECT_EQ(err, "") << body;
    return v;
  }
  std::string EvalError(const std::string& body) {
    std::string err;
    session_->Eval(body, &err);
    return err;
  }
  std::string Events() { return Json(Eval("return window.__events")); }
  // The window's WM_STATE as xprop reads it ("Normal", "Iconic"), or "".
  std::string WmState(const std::string& id) {
    std::string out = session_->X({"xprop", "-id", id, "WM_STATE"});
    size_t at = out.find("window state: ");
    if (at == std::string::npos) return "";
    std::string state = out.substr(at + 14);
    return state.substr(0, state.find('\n'));
  }
  bool WmStateBecomes(const std::string& id, const std::string& want,
                      std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (WmState(id) != want) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  // The id of the active window, in decimal as xdotool prints it.
  std::string ActiveWindow() {
    std::string out = session_->X({"xdotool", "getactivewindow"});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string Root(const std::string& sub) { return session_->root() + "/" + sub; }
  // The page takes the queue itself and opens each document through the daemon, which makes a
  // missing one: the files appearing show what the page was handed.
  static bool FilesAppear(const std::vector<std::string>& paths, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      bool all = true;
      for (const auto& p : paths) all = all && fs::exists(p);
      if (all) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
  }

};

TEST_F(OpenedTest, TheFirstLaunchQueuesItsDocumentsForThePage) {
  std::string cwd = Root("work");
  Launched app = LaunchIn(cwd, {"--flag", "a.vnt", "notes.txt"});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  EXPECT_TRUE(FilesAppear({cwd + "/a.vnt"}, 30s));
  EXPECT_TRUE(session_->EvalUntil("return location.hash.startsWith('#/project/')", 30s));
  EXPECT_FALSE(fs::exists(cwd + "/notes.txt"));
  EXPECT_EQ(Json(Eval(kInvoke + "('take_opened_documents')")), "[]");
  EXPECT_TRUE(Session::Alive(app.pid));
}

TEST_F(OpenedTest, ALaterLaunchHandsOverAndEnds) {
  Launched first = LaunchIn(Root("first"), {});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  Eval(kRecord);
  ASSERT_EQ(CountOurs("vantle-daemon"), 1);

  // From another folder, twice with the same relative document.
  std::string other = Root("other folder");
  const std::string abs = Root("abs") + "/d.vnt";
  fs::create_directories(other + "/sub");
  fs::create_directories(Root("abs"));
  // The second launch also names a document of its own, last: the page opens a take's documents
  // in order, so once that one is there the page has taken the second launch's queue too (the
  // others exist since the first).
  for (int round = 0; round < 2; ++round) {
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> args = {"--verbose", "sub/b.VANTLE", "c.txt", abs};
    if (round == 1) args.push_back("sub/e.vnt");
    Launched later = LaunchIn(other, args);
    // It hands over and ends at once rather than waiting on anything; 10 s leaves
    // room for a loaded machine and a sanitizer build.
    EXPECT_EQ(session_->Wait(later.pid, 10s), 0) << round;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << round;
  }
  EXPECT_TRUE(session_->EvalUntil("return window.__events.length >= 2", 10s)) << Events();
  EXPECT_EQ(Events(), R"([["open-documents",null],["open-documents",null]])");
  // The relative document joined to the later launch's own folder, the absolute one as given.
  EXPECT_TRUE(FilesAppear({other + "/sub/b.VANTLE", abs, other + "/sub/e.vnt"}, 30s));
  EXPECT_FALSE(fs::exists(other + "/c.txt"));
  EXPECT_EQ(Json(Eval(kInvoke + "('take_opened_documents')")), "[]");
  // Still one program, one daemon, one window.
  EXPECT_EQ(CountOurs("vantle-daemon"), 1);
  EXPECT_EQ(CountOurs("vantle-e2e"), 1);
  EXPECT_EQ(session_->Windows("Vantle").size(), 1u);
  EXPECT_TRUE(Session::Alive(first.pid));
}

TEST_F(OpenedTest, ALaterLaunchBringsTheWindowBackOnlyWithADocument) {
  LaunchIn(Root("first"), {});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  Eval(kRecord);
  auto windows = session_->Windows("Vantle");
  ASSERT_EQ(windows.size(), 1u);
  const std::string id = windows[0];
  ASSERT_TRUE(WmStateBecomes(id, "Normal", 5s));

  EXPECT_EQ(Json(Eval(kInvoke + "('window:minimize')")), "null");
  ASSERT_TRUE(WmStateBecomes(id, "Iconic", 5s));

  // Nothing to open: nothing is sent and the window stays minimized.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"notes.txt"}}) {
    Launched later = LaunchIn(Root("later"), args);
    EXPECT_EQ(session_->Wait(later.pid, 10s), 0);
  }
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(WmState(id), "Iconic");
  EXPECT_EQ(Events(), "[]");

  // A document: queued, announced, and the window comes back normal and active.
  Launched later = LaunchIn(Root("later"), {"x.vnt"});
  EXPECT_EQ(session_->Wait(later.pid, 10s), 0);
  EXPECT_TRUE(WmStateBecomes(id, "Normal", 15s)) << WmState(id);
  auto end = std::chrono::steady_clock::now() + 15s;
  while (ActiveWindow() != id && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(ActiveWindow(), id);
  EXPECT_TRUE(session_->EvalUntil("return window.__events.length === 1", 5s)) << Events();
  EXPECT_TRUE(FilesAppear({Root("later") + "/x.vnt"}, 30s));
}

TEST_F(OpenedTest, WindowFacilities) {
  Launched app = LaunchIn(Root("w"), {});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  auto windows = session_->Windows("Vantle");
  ASSERT_EQ(windows.size(), 1u);
  const std::string id = windows[0];

  EXPECT_EQ(Json(Eval(kInvoke + "('app:version')")), "\"0.1.10\"");
  EXPECT_EQ(EvalError(kInvoke + "('window:explode')"), "Command window:explode not found");
  EXPECT_EQ(EvalError(kInvoke + "('app:Version')"), "Command app:Version not found");
  EXPECT_EQ(EvalError(kInvoke + "('window:set_fullscreen', {})"),
            "invalid args `fullscreen` for command `window:set_fullscreen`: command "
            "window:set_fullscreen missing required key fullscreen");

  const char* size = "return [innerWidth, innerHeight]";
  ASSERT_EQ(Json(Eval(size)), "[1440,900]");
  // Maximize, then back: the page follows the window.
  EXPECT_EQ(Json(Eval(kInvoke + "('window:toggle_maximize')")), "null");
  EXPECT_TRUE(session_->EvalUntil("return innerWidth === 1920", 5s)) << Json(Eval(size));
  EXPECT_EQ(Json(Eval(kInvoke + "('window:toggle_maximize')")), "null");
  EXPECT_TRUE(session_->EvalUntil("return innerWidth === 1440 && innerHeight === 900", 5s))
      << Json(Eval(size));

  // Fullscreen on and off.
  EXPECT_EQ(Json(Eval(kInvoke + "('window:is_fullscreen')")), "false");
  EXPECT_EQ(Json(Eval(kInvoke + "('window:set_fullscreen', {fullscreen: true})")), "null");
  EXPECT_TRUE(session_->EvalUntil(
      "return innerWidth === 1920 && innerHeight === 1080 && "
      "await window.__VANTLE_DESKTOP__.invoke('window:is_fullscreen') === true",
      5s))
      << Json(Eval(size));
  EXPECT_EQ(Json(Eval(kInvoke + "('window:set_fullscreen', {fullscreen: false})")), "null");
  EXPECT_TRUE(session_->EvalUntil(
      "return innerWidth === 1440 && innerHeight === 900 && "
      "await window.__VANTLE_DESKTOP__.invoke('window:is_fullscreen') === false",
      5s))
      << Json(Eval(size));

  // Minimize; presenting it again is the window manager's business here.
  EXPECT_EQ(Json(Eval(kInvoke + "('window:minimize')")), "null");
  EXPECT_TRUE(WmStateBecomes(id, "Iconic", 5s));
  session_->X({"xdotool", "windowactivate", "--sync", id});
  ASSERT_TRUE(WmStateBecomes(id, "Normal", 5s));

  // Close: the program ends and its daemon goes.
  pid_t daemon = -1;
  for (pid_t c : Session::Children(app.pid)) {
    if (ProcName(c) == "vantle-daemon") daemon = c;
  }
  ASSERT_GT(daemon, 0);
  std::string err;
  json::Value closed = session_->Eval(kInvoke + "('window:close')", &err, 5s);
  EXPECT_EQ(session_->Wait(app.pid, 15s), 0);
  EXPECT_TRUE(GoneWithin(daemon, 2s));
}

TEST_F(OpenedTest, AStartedDragMovesTheWindowWithThePointer) {
  LaunchIn(Root("drag"), {});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  auto windows = session_->Windows("Vantle");
  ASSERT_EQ(windows.size(), 1u);
  const std::string id = windows[0];
  // As the title bar does: a press starts the window's move.
  Eval(R"(window.__drag = "none";
          document.addEventListener("mousedown", () => {
            window.__VANTLE_DESKTOP__.invoke("window:start_dragging")
              .then(v => { window.__drag = v; }, e => { window.__drag = String(e); });
          }, true);
          return true;)");
  auto position = [&] {
    std::string out = session_->X({"xdotool", "getwindowgeometry", id});
    size_t at = out.find("Position: ");
    return at == std::string::npos ? std::string() : out.substr(at + 10, out.find(' ', at + 10) - at - 10);
  };
  std::string before = position();
  session_->X({"xdotool", "windowactivate", "--sync", id});
  session_->X({"xdotool", "mousemove", "--window", id, "300", "10", "mousedown", "1"});
  EXPECT_TRUE(session_->EvalUntil("return window.__drag === null", 5s));
  for (int step = 1; step <= 10; ++step) {
    session_->X({"xdotool", "mousemove_relative", "--", "20", "15"});
    std::this_thread::sleep_for(30ms);
  }
  session_->X({"xdotool", "mouseup", "1"});
  std::this_thread::sleep_for(300ms);
  std::string after = position();
  EXPECT_NE(before, "");
  EXPECT_NE(after, before);
  auto xy = [](const std::string& p) {
    return std::pair(std::stoi(p.substr(0, p.find(','))), std::stoi(p.substr(p.find(',') + 1)));
  };
  if (!before.empty() && !after.empty()) {
    auto [x0, y0] = xy(before);
    auto [x1, y1] = xy(after);
    EXPECT_NEAR(x1 - x0, 200, 30) << before << " -> " << after;
    EXPECT_NEAR(y1 - y0, 150, 30) << before << " -> " << after;
  }
}

TEST_F(OpenedTest, WithoutASessionBusTheProgramRunsAlone) {
  Launched app =
      LaunchIn(Root("nobus"), {"a.vnt"}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + Root("no-bus")});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  EXPECT_TRUE(FilesAppear({Root("nobus") + "/a.vnt"}, 30s));
  EXPECT_TRUE(Session::Alive(app.pid));
}

TEST_F(OpenedTest, DialogsAnswerReturnAndEscape) {
  LaunchIn(Root("d"), {});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  struct Case {
    std::string facility, args, key, answer;
  };
  const Case cases[] = {
      {"dialog:ask", R"({title: "Delete page", message: "Delete it?", kind: "warning",
                         okLabel: "Delete", cancelLabel: "Keep"})",
       "Return", "true"},
      {"dialog:ask", R"({title: "Delete page", message: "Delete it?", kind: "warning",
                         okLabel: "Delete", cancelLabel: "Keep"})",
       "Escape", "false"},
      {"dialog:message", R"({title: "Could not open the file", message: "gone", kind: "error"})",
       "Return", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.facility + " " + c.key);
    Eval("window.__answer = undefined; window.__VANTLE_DESKTOP__.invoke('" + c.facility + "', " +
         c.args + ").then(v => { window.__answer = v; }, e => { window.__answer = 'error: ' + e; });"
         " return true;");
    std::string title = c.facility == "dialog:ask" ? "Delete page" : "Could not open the file";
    std::vector<std::string> dialogs;
    auto end = std::chrono::steady_clock::now() + 10s;
    while ((dialogs = session_->Windows(title)).empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(Json(Eval("return window.__answer === undefined")), "true");
    session_->X({"xdotool", "windowactivate", "--sync", dialogs[0]});
    std::this_thread::sleep_for(300ms);
    session_->X({"xdotool", "key", "--clearmodifiers", c.key});
    EXPECT_TRUE(session_->EvalUntil("return window.__answer !== undefined", 10s));
    EXPECT_EQ(Json(Eval("return window.__answer")), c.answer);
    end = std::chrono::steady_clock::now() + 15s;
    while (!session_->Windows(title).empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(session_->Windows(title).empty());
  }
}

TEST_F(OpenedTest, AMessageBoxIsWideEnoughForItsTitle) {
  LaunchIn(Root("w"), {});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  // The width of a box with a short message and this title, once it is shown; it is closed again.
  auto widthWith = [&](const std::string& title) {
    Eval("window.__VANTLE_DESKTOP__.invoke('dialog:message', {title: " + Json(json::Value(title)) +
         ", message: 'gone', kind: 'error'}); return true;");
    std::vector<std::string> boxes;
    for (auto end = std::chrono::steady_clock::now() + 10s;
         (boxes = session_->Windows(title)).empty() && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(50ms);
    }
    if (boxes.size() != 1) return -1;
    std::this_thread::sleep_for(500ms);  // mapped, then sized
    std::string geometry = session_->X({"xdotool", "getwindowgeometry", boxes[0]});
    size_t at = geometry.find("Geometry: ");
    int width = at == std::string::npos ? -1 : std::stoi(geometry.substr(at + 10));
    session_->X({"xdotool", "windowactivate", "--sync", boxes[0]});
    session_->X({"xdotool", "key", "--clearmodifiers", "Return"});
    for (auto end = std::chrono::steady_clock::now() + 10s;
         !session_->Windows(title).empty() && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(50ms);
    }
    return width;
  };
  const int narrow = widthWith("X");
  const int wide = widthWith("Could not open the file you chose a moment ago");
  ASSERT_GT(narrow, 0);
  // The message is the same; the longer title alone makes the box wider.
  EXPECT_GT(wide, narrow + 150) << narrow << " " << wide;
}

TEST_F(OpenedTest, KeysStandInForTheMenu) {
  LaunchIn(Root("k"), {});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  Eval(kRecord);
  // What the page itself sees of the keys.
  Eval(R"(window.__keys = [];
          window.addEventListener("keydown", e => {
            if (e.ctrlKey) window.__keys.push(e.code);
          }, true);
          return true;)");
  auto windows = session_->Windows("Vantle");
  ASSERT_EQ(windows.size(), 1u);
  session_->X({"xdotool", "windowactivate", "--sync", windows[0]});
  std::this_thread::sleep_for(300ms);
  // The page acts on these events; "open" shows the native file dialog, which takes the keys
  // that follow, so it comes last.
  for (const char* key : {"ctrl+n", "ctrl+w", "ctrl+shift+e", "ctrl+alt+1", "ctrl+alt+2",
                          "ctrl+alt+p", "ctrl+shift+2", "ctrl+s"}) {
    session_->X({"xdotool", "key", "--clearmodifiers", key});
  }
  EXPECT_TRUE(session_->EvalUntil("return window.__keys.includes('KeyS')", 10s));
  session_->X({"xdotool", "key", "--clearmodifiers", "ctrl+o"});
  EXPECT_TRUE(session_->EvalUntil("return window.__events.length === 8", 10s)) << Events();
  EXPECT_EQ(Events(),
            R"([["menu","new_project"],["menu","close_tab"],["menu","export"],)"
            R"(["menu","toggle_left"],["menu","toggle_right"],["menu","present"],)"
            R"(["menu","zoom_selection"],["menu","open"]])");
  // The menu's keys never reach the page; the others do.
  EXPECT_EQ(Json(Eval("return window.__keys.filter(k => k !== 'ControlLeft' && "
                      "k !== 'ShiftLeft' && k !== 'AltLeft')")),
            R"(["KeyS"])");
}

TEST_F(OpenedTest, LinksAndEditorMenus) {
  // A fake opener first on the program's PATH writes each argument it gets on a line.
  fs::path bin = Root("bin");
  fs::create_directories(bin);
  std::string log = Root("opener.log");
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                  << log << "'; done\necho end >> '" << log << "'\n";
  chmod((bin / "xdg-open").c_str(), 0755);
  std::string cwd = Root("l");
  LaunchIn(cwd, {}, {"PATH=" + bin.string() + ":/usr/local/bin:/usr/bin:/bin"});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));

  EXPECT_EQ(Json(Eval(kInvoke + "('set_editor_menus', {enabled: true})")), "null");
  EXPECT_EQ(Json(Eval(kInvoke + "('set_editor_menus', {enabled: false})")), "null");

  for (const char* refused : {"http://vantle.example/", "https://evil.example/",
                              "mailto:feedback@vantle.example?attach=/etc/passwd", ""}) {
    EXPECT_EQ(EvalError(kInvoke + "('open_url', {url: " + Json(json::Value(refused)) + "})"),
              std::string("not an allowed link: ") + refused);
  }
  const std::string link = "https://vantle.example/docs?q=$(touch x)`touch y`";
  EXPECT_EQ(Json(Eval(kInvoke + "('open_url', {url: " + Json(json::Value(link)) + "})")), "null");
  auto end = std::chrono::steady_clock::now() + 10s;
  while (Session::ReadFile(log).find("end\n") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(Session::ReadFile(log), link + "\nend\n");
  EXPECT_FALSE(fs::exists(cwd + "/x"));
  EXPECT_FALSE(fs::exists(cwd + "/y"));
}

TEST_F(OpenedTest, AMissingOpenerGivesTheSystemsText) {
  fs::path empty = Root("empty-bin");
  fs::create_directories(empty);
  // The daemon is found beside the program, not on PATH.
  LaunchIn(Root("m"), {}, {"PATH=" + empty.string()});
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  EXPECT_EQ(EvalError(kInvoke + "('open_url', {url: 'https://openrouter.ai/keys'})"),
            "No such file or directory");
}

}  // namespace
}  // namespace vantle::e2e
