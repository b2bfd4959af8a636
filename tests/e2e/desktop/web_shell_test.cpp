// The web client inside the real program window: opened documents, the native file dialogs and
// questions, the title bar's window buttons, links, skills, restart, Present's fullscreen and the
// shortcuts dialog, driven through the page and, where a person would, with xdotool keys and
// clicks.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/write.h"
#include "session.h"
#include "session_test.h"
#include "window_page.h"

namespace vantle::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::string kProgram = std::string(VANTLE_DESKTOP_BIN_DIR) + "/vantle-e2e";
// The page is up and Home (or a project) has rendered.
const char* kReady =
    "return document.readyState === 'complete' && !!window.__VANTLE_DESKTOP__ && "
    "!!document.querySelector('#root > *')";


std::string ProcName(pid_t pid) {
  std::string comm = Session::ReadFile("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

pid_t ChildNamed(pid_t parent, const std::string& name) {
  for (pid_t c : Session::Children(parent)) {
    if (ProcName(c) == name && Session::Alive(c)) return c;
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

class WebShellTest : public SessionTest {
 protected:
  void Release() override { page_.reset(); }

  // Starts the program in folder with args (env adds variables) and waits for its page.
  Launched Start(const std::string& folder, const std::vector<std::string>& args = {},
                 const std::vector<std::string>& env = {}) {
    fs::create_directories(folder);
    std::vector<std::string> argv = {"-C", folder};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(kProgram);
    argv.insert(argv.end(), args.begin(), args.end());
    Launched l = session_->Launch("env", argv);
    logs_.push_back(l.log);
    app_ = l.pid;
    return l;
  }
  // The page of the program started last.
  bool Ready() {
    page_ = std::make_unique<WindowPage>(*session_, app_);
    if (!page_->Ready()) return false;
    main_ = page_->main();
    return true;
  }
  json::Value Eval(const std::string& body) { return page_->Eval(body); }
  bool Until(const std::string& body, std::chrono::milliseconds limit = 20s) {
    return page_->Until(body, limit);
  }
  std::string Hash() { return Eval("return location.hash").AsString(); }
  bool HashBecomes(const std::string& want) {
    return Until("return location.hash === " + Js(want));
  }
  void Click(const std::string& text, const std::string& scope = "") { page_->Click(text, scope); }
  bool Shows(const std::string& text, std::chrono::milliseconds limit = 20s) {
    return page_->Shows(text, limit);
  }
  json::Value Create(const std::string& name) { return page_->Create(name); }
  void OpenSettings(const std::string& page) { page_->OpenSettings(page); }
  std::string NewDialog() { return page_->NewDialog(); }
  bool DialogGone(const std::string& id) { return page_->DialogGone(id); }
  std::string Title(const std::string& window) {
    std::string out = session_->X({"xdotool", "getwindowname", window});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // The window's title once it reads want, else the last one read: a dialog is mapped with the
  // application's name and gets its own title after.
  std::string TitleBecomes(const std::string& window, const std::string& want,
                           std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    std::string title = Title(window);
    while (title != want && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(50ms);
      title = Title(window);
    }
    return title;
  }
  void Focus(const std::string& window) { page_->Focus(window); }
  void Key(const std::string& window, const std::string& key) { page_->Key(window, key); }
  void TypePath(const std::string& window, const std::string& path) {
    page_->TypePath(window, path);
  }
  std::string WmState() {
    std::string out = session_->X({"xprop", "-id", main_, "WM_STATE"});
    size_t at = out.find("window state: ");
    if (at == std::string::npos) return "";
    std::string state = out.substr(at + 14);
    return state.substr(0, state.find('\n'));
  }
  bool WmStateBecomes(const std::string& want, std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (WmState() != want) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  // The _NET_WM_STATE atoms of the window as xprop prints them.
  std::string NetWmState() { return session_->X({"xprop", "-id", main_, "_NET_WM_STATE"}); }
  std::string Root(const std::string& sub) { return session_->root() + "/" + sub; }

  // A fake xdg-open first on PATH that writes each argument it gets on a line.
  std::string FakeOpener(std::string* log) {
    fs::path bin = Root("bin");
    fs::create_directories(bin);
    *log = Root("opener.log");
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                    << *log << "'; done\n";
    chmod((bin / "xdg-open").c_str(), 0755);
    return "PATH=" + bin.string() + ":/usr/local/bin:/usr/bin:/bin";
  }

  std::unique_ptr<WindowPage> page_;
  std::string main_;
  pid_t app_ = -1;
};

TEST_F(WebShellTest, OpenedDocumentsOpenTheirProjects) {
  // Two documents made by a first run, which then closes.
  Launched maker = Start(Root("maker"));
  ASSERT_TRUE(Ready());
  json::Value one = Create("First plan");
  json::Value two = Create("Second plan");
  json::Value three = Create("Third plan");
  ASSERT_TRUE(one.IsObject() && two.IsObject() && three.IsObject());
  // The window may go before the answer: the program's exit is what counts.
  std::string closing;
  session_->Eval("window.__VANTLE_DESKTOP__.invoke('window:close'); return true", &closing, 5s);
  ASSERT_EQ(session_->Wait(maker.pid, 15s), 0);

  // A first launch with a document opens its project.
  const std::string path1 = one.Get("path").AsString();
  Launched app = Start(Root("first"), {path1});
  ASSERT_TRUE(Ready());
  EXPECT_TRUE(HashBecomes("#/project/" + one.Get("id").AsString())) << Hash();
  EXPECT_TRUE(Shows("First plan"));

  // A later launch with two documents, while Home is shown, hands them over and ends; the
  // running window opens both, each with its tab, in order, and shows the last.
  Eval("location.hash = '#/'; return true");
  ASSERT_TRUE(HashBecomes("#/"));
  Launched later =
      Start(Root("later"), {two.Get("path").AsString(), three.Get("path").AsString()});
  EXPECT_EQ(session_->Wait(later.pid, 5s), 0);
  app_ = app.pid;
  EXPECT_TRUE(HashBecomes("#/project/" + three.Get("id").AsString())) << Hash();
  EXPECT_TRUE(Until("return JSON.stringify([...document.querySelectorAll("
                    "'.titlebar-tabs [role=tab]')]"
                    ".map((t) => t.textContent.trim()).filter((t) => t !== 'Home')) === "
                    "'[\"First plan\",\"Second plan\",\"Third plan\"]'"))
      << Json(Eval("return [...document.querySelectorAll('[role=tab]')].map((t) => t.textContent)"));
  EXPECT_TRUE(Session::Alive(app.pid));
}

TEST_F(WebShellTest, OpenFileUsesTheNativeDialog) {
  Start(Root("open"));
  ASSERT_TRUE(Ready());
  json::Value doc = Create("Typed path");
  ASSERT_TRUE(doc.IsObject());
  ASSERT_TRUE(Until("return !!window.__t.button('Open file')"));
  Click("Open file");
  std::string dialog = NewDialog();
  ASSERT_NE(dialog, "");
  // The page shows no dialog of its own.
  EXPECT_FALSE(Shows("Paste the full path of a .vnt file", 500ms));
  TypePath(dialog, doc.Get("path").AsString());
  EXPECT_TRUE(HashBecomes("#/project/" + doc.Get("id").AsString())) << Hash();
  EXPECT_TRUE(DialogGone(dialog));
}

TEST_F(WebShellTest, DeletingAProjectAsksNatively) {
  Start(Root("delete"));
  ASSERT_TRUE(Ready());
  json::Value doc = Create("Doomed deck");
  ASSERT_TRUE(doc.IsObject());
  const std::string id = doc.Get("id").AsString();
  const std::string card = "[data-project-id=\"" + id + "\"]";
  // The old page is marked, so that only the new one counts as ready.
  Eval("window.__old = true; location.reload(); return true");
  ASSERT_TRUE(Until("return !window.__old", 30s));
  ASSERT_TRUE(Ready());
  ASSERT_TRUE(Until("return !!document.querySelector(" + Js(card) + ")"));

  for (const std::string key : {"Escape", "Return"}) {
    SCOPED_TRACE(key);
    // A real right click on the card opens its menu.
    json::Value at = Eval("const r = document.querySelector(" + Js(card) +
                          ").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), "
                          "Math.round(r.y + r.height / 2)]");
    Focus(main_);
    session_->X({"xdotool", "mousemove", "--window", main_,
                 std::to_string(static_cast<int>(at.At(0).AsNumber())),
                 std::to_string(static_cast<int>(at.At(1).AsNumber())), "click", "3"});
    ASSERT_TRUE(Until("return !!window.__t.button('Delete…')", 10s));
    Click("Delete…");
    std::string dialog = NewDialog();
    ASSERT_NE(dialog, "");
    EXPECT_EQ(TitleBecomes(dialog, "Delete “Doomed deck”?"), "Delete “Doomed deck”?");
    Key(dialog, key);
    EXPECT_TRUE(DialogGone(dialog));
    if (key == "Escape") {
      std::this_thread::sleep_for(1s);
      EXPECT_TRUE(fs::exists(doc.Get("path").AsString()));
      EXPECT_EQ(Json(Eval("return !!document.querySelector(" + Js(card) + ")")), "true");
    } else {
      EXPECT_TRUE(Until("return !document.querySelector(" + Js(card) + ")"));
      EXPECT_FALSE(fs::exists(doc.Get("path").AsString()));
    }
  }
}

TEST_F(WebShellTest, TitleBarButtonsActOnTheWindow) {
  Launched app = Start(Root("buttons"));
  ASSERT_TRUE(Ready());
  json::Value doc = Create("Window test");
  ASSERT_TRUE(doc.IsObject());
  Eval("location.hash = " + Js("#/project/" + doc.Get("id").AsString()) + "; return true");
  const std::string bar = "[role=banner]";
  ASSERT_TRUE(Until("return !!window.__t.button('Minimize', '[role=banner]')", 30s));
  ASSERT_TRUE(WmStateBecomes("Normal"));

  Click("Minimize", bar);
  EXPECT_TRUE(WmStateBecomes("Iconic")) << WmState();
  session_->X({"xdotool", "windowactivate", "--sync", main_});
  ASSERT_TRUE(WmStateBecomes("Normal"));

  Click("Maximize", bar);
  EXPECT_TRUE(Until("return innerWidth === 1920", 5s));
  EXPECT_THAT(NetWmState(), HasSubstr("_NET_WM_STATE_MAXIMIZED_HORZ"));
  Click("Maximize", bar);
  EXPECT_TRUE(Until("return innerWidth === 1440", 5s));
  EXPECT_THAT(NetWmState(), ::testing::Not(HasSubstr("_NET_WM_STATE_MAXIMIZED_HORZ")));

  // A press on the bar's free space, then a move: the window follows the pointer.
  auto position = [&] {
    std::string out = session_->X({"xdotool", "getwindowgeometry", main_});
    size_t at = out.find("Position: ");
    if (at == std::string::npos) return std::pair(-1, -1);
    std::string p = out.substr(at + 10, out.find(' ', at + 10) - at - 10);
    return std::pair(std::stoi(p.substr(0, p.find(','))), std::stoi(p.substr(p.find(',') + 1)));
  };
  json::Value free = Eval(
      "const r = document.querySelector('[role=tablist]').getBoundingClientRect();"
      "return [Math.round(r.right - 20), Math.round(r.y + r.height / 2)]");
  auto before = position();
  Focus(main_);
  session_->X({"xdotool", "mousemove", "--window", main_,
               std::to_string(static_cast<int>(free.At(0).AsNumber())),
               std::to_string(static_cast<int>(free.At(1).AsNumber())), "mousedown", "1"});
  // The press reaches the window manager through the page and the shell, so a loaded machine starts
  // the move late: nudge the pointer until the window first moves, then measure from there.
  auto started = before;
  for (auto until = std::chrono::steady_clock::now() + 15s;
       started == before && std::chrono::steady_clock::now() < until;) {
    session_->X({"xdotool", "mousemove_relative", "--", "-4", "3"});
    std::this_thread::sleep_for(100ms);
    started = position();
  }
  ASSERT_NE(started, before) << "the window never started to follow the pointer";
  std::this_thread::sleep_for(200ms);
  started = position();
  for (int step = 1; step <= 10; ++step) {
    session_->X({"xdotool", "mousemove_relative", "--", "-20", "15"});
    std::this_thread::sleep_for(30ms);
  }
  std::pair<int, int> after;
  for (auto until = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    after = position();
    if (std::abs(after.first - started.first + 200) <= 30 && std::abs(after.second - started.second - 150) <= 30)
      break;
  }
  session_->X({"xdotool", "mouseup", "1"});
  EXPECT_NEAR(after.first - started.first, -200, 30);
  EXPECT_NEAR(after.second - started.second, 150, 30);

  pid_t daemon = ChildNamed(app.pid, "vantle-daemon");
  ASSERT_GT(daemon, 0);
  std::string err;
  session_->Eval("window.__t.click('Close window', '[role=banner]'); return true", &err, 5s);
  EXPECT_EQ(session_->Wait(app.pid, 60s), 0);
  EXPECT_TRUE(GoneWithin(daemon, 15s));
}

TEST_F(WebShellTest, EveryScreenHasTheWindowsControlsAndItsEdgesResize) {
  Launched app = Start(Root("chrome"));
  ASSERT_TRUE(Ready());
  const std::string chrome = "[role=group][aria-label=Window]";
  // A real click in the middle of a control, as a person clicks: nothing in front takes it. The
  // control is looked for again for a while: a screen that is still settling may draw it anew.
  auto clickControl = [&](const std::string& label) {
    json::Value at;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      at = Eval("const b = window.__t.button(" + Js(label) + ", " + Js(chrome) + "); if (!b) return null;"
                "const r = b.getBoundingClientRect();"
                "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]");
      if (at.IsArray()) break;
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(at.IsArray() && at.Size() == 2) << label;
    page_->ClickAt(static_cast<int>(at.At(0).AsNumber()), static_cast<int>(at.At(1).AsNumber()));
  };
  auto geometry = [&] {
    std::string out = session_->X({"xdotool", "getwindowgeometry", main_});
    size_t at = out.find("Geometry: ");
    if (at == std::string::npos) return std::pair(-1, -1);
    std::string g = out.substr(at + 10, out.find('\n', at) - at - 10);
    return std::pair(std::stoi(g.substr(0, g.find('x'))), std::stoi(g.substr(g.find('x') + 1)));
  };

  // Home: the controls, and the handle that moves the window.
  ASSERT_TRUE(Until("return !!window.__t.button('Close window', " + Js(chrome) + ")"));
  clickControl("Maximize");
  EXPECT_TRUE(Until("return innerWidth === 1920", 5s));
  clickControl("Maximize");
  EXPECT_TRUE(Until("return innerWidth === 1440", 5s));

  // The right edge, pulled 120 pixels outwards, widens the window by as much.
  ASSERT_TRUE(WmStateBecomes("Normal"));
  auto before = geometry();
  ASSERT_EQ(before.first, 1440);
  Focus(main_);
  session_->X({"xdotool", "mousemove", "--window", main_, std::to_string(before.first - 2),
               std::to_string(before.second / 2), "mousedown", "1"});
  for (int step = 0; step < 12; ++step) {
    session_->X({"xdotool", "mousemove_relative", "--", "10", "0"});
    std::this_thread::sleep_for(40ms);
  }
  std::pair<int, int> after;
  for (auto until = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    after = geometry();
    if (after.first >= before.first + 100) break;
  }
  session_->X({"xdotool", "mouseup", "1"});
  EXPECT_NEAR(after.first - before.first, 120, 25);
  EXPECT_EQ(after.second, before.second);

  // Settings covers the page: the controls stay in front of it and answer a real click.
  OpenSettings("About");
  ASSERT_TRUE(Until("return !!window.__t.button('Minimize', " + Js(chrome) + ")"));
  clickControl("Minimize");
  EXPECT_TRUE(WmStateBecomes("Iconic")) << WmState();
  session_->X({"xdotool", "windowactivate", "--sync", main_});
  ASSERT_TRUE(WmStateBecomes("Normal"));
  Key(main_, "Escape");

  // An error screen has them too, and Close window ends the program there.
  Eval("location.hash = '#/project/0123456789ab'; return true");
  ASSERT_TRUE(Shows("Return to workspace", 30s));
  ASSERT_TRUE(Until("return !!window.__t.button('Close window', " + Js(chrome) + ")"));
  pid_t daemon = ChildNamed(app.pid, "vantle-daemon");
  clickControl("Close window");
  EXPECT_EQ(session_->Wait(app.pid, 60s), 0);
  EXPECT_TRUE(GoneWithin(daemon, 15s));
}

TEST_F(WebShellTest, HelpAndVersionPrintAndEnd) {
  // Without a running program: printed, and no window opens.
  Launched version = Start(Root("version"), {"--version"});
  EXPECT_EQ(session_->Wait(version.pid, 10s), 0);
  EXPECT_EQ(Session::ReadFile(version.log), "vantle 0.1.10\n");
  // With one: printed too, and nothing is handed over.
  Launched app = Start(Root("running"));
  ASSERT_TRUE(Ready());
  Launched help = Start(Root("help"), {"--help", "a.vnt"});
  EXPECT_EQ(session_->Wait(help.pid, 10s), 0);
  EXPECT_THAT(Session::ReadFile(help.log), HasSubstr("Usage: vantle [document.vnt ...]"));
  EXPECT_FALSE(Until("return location.hash.startsWith('#/project/')", 1s));
  EXPECT_EQ(session_->Windows("Vantle").size(), 1u);
  EXPECT_TRUE(Session::Alive(app.pid));
}

TEST_F(WebShellTest, TheWindowIsDarkFromItsFirstFrame) {
  Start(Root("dark"));
  std::vector<std::string> shown;
  for (auto end = std::chrono::steady_clock::now() + 60s;
       shown.empty() && std::chrono::steady_clock::now() < end;) {
    shown = session_->Windows("Vantle");
    if (shown.empty()) std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(shown.size(), 1u);
  // The first pictures of the window, while the page loads: the client's background, never the
  // toolkit's light grey.
  for (int i = 0; i < 10; ++i) {
    std::string pixel =
        session_->X({"import", "-window", shown[0], "-crop", "1x1+20+450", "txt:-"});
    EXPECT_THAT(pixel, ::testing::Not(HasSubstr("#F6F5F4"))) << i;
    if (i > 0) continue;
    // The first: dark, whatever of the page is already there.
    size_t hash = pixel.find('#', pixel.find('\n'));  // after the header line
    ASSERT_NE(hash, std::string::npos) << pixel;
    for (int c = 0; c < 3; ++c) {
      EXPECT_LT(std::stoi(pixel.substr(hash + 1 + 2 * c, 2), nullptr, 16), 0x40) << pixel;
    }
  }
}

TEST_F(WebShellTest, LinksGoToTheDesktopsOpener) {
  std::string log;
  std::string path = FakeOpener(&log);
  Start(Root("links"), {}, {path});
  ASSERT_TRUE(Ready());
  OpenSettings("Image & Vector");
  ASSERT_TRUE(Until("return !!window.__t.button('Get a key', '[role=group][aria-label=OpenAI]')"));
  Click("Get a key", "[role=group][aria-label=OpenAI]");
  EXPECT_TRUE(FileHolds(log, "https://platform.openai.com/api-keys\n"))
      << Session::ReadFile(log);

  Click("About", "nav[aria-label=\"Settings pages\"]");
  ASSERT_TRUE(Until("return !!window.__t.button('Send feedback')"));
  Click("Send feedback");
  const std::string mail =
      "mailto:feedback@vantle.example?subject=Vantle%20feedback%20(0.1.10)"
      "&body=%0A%0A--%0AVantle%200.1.10%20on%20Linux";
  EXPECT_TRUE(FileHolds(log, "https://platform.openai.com/api-keys\n" + mail + "\n"))
      << Session::ReadFile(log);
}

TEST_F(WebShellTest, FolderInstallsAPickedSkill) {
  const std::string skill = Root("skills src/brand");
  fs::create_directories(skill);
  std::ofstream(skill + "/SKILL.md") << "---\nname: brand\ndescription: Brand voice.\n---\n# Brand\n";
  Start(Root("skills"));
  ASSERT_TRUE(Ready());
  OpenSettings("Skills");
  ASSERT_TRUE(Until("return !!window.__t.button('Folder')"));
  Click("Folder");
  std::string dialog = NewDialog();
  ASSERT_NE(dialog, "");
  TypePath(dialog, skill + "/");
  EXPECT_TRUE(Shows("Installed brand. Type /brand in the composer to use it."));
  EXPECT_TRUE(fs::exists(session_->vantle_home() + "/skills/brand/SKILL.md"));
}

TEST_F(WebShellTest, RestartNowRestartsTheProgram) {
  Launched first = Start(Root("restart"));
  ASSERT_TRUE(Ready());
  const std::string token = Eval("return window.__VANTLE__.token").AsString();
  OpenSettings("Advanced");
  ASSERT_TRUE(Until("return !!document.querySelector('select[aria-label=Renderer]')"));
  Eval(R"(const s = document.querySelector('select[aria-label=Renderer]');
          s.value = "none"; s.dispatchEvent(new Event("change", {bubbles: true})); return true;)");
  EXPECT_TRUE(Shows("Restart Vantle to apply: renderer."));
  EXPECT_FALSE(Shows("Quit and reopen", 200ms));
  pid_t daemon = ChildNamed(first.pid, "vantle-daemon");
  ASSERT_GT(daemon, 0);
  Click("Restart now");
  EXPECT_EQ(session_->Wait(first.pid, 15s), 0);
  EXPECT_TRUE(GoneWithin(daemon, 15s));
  // The new program answers on the same control socket, with a daemon of its own.
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  EXPECT_NE(Eval("return window.__VANTLE__.token").AsString(), token);
  EXPECT_EQ(session_->Windows("Vantle").size(), 1u);
}

TEST_F(WebShellTest, PresentEntersAndLeavesFullscreen) {
  Start(Root("present"));
  ASSERT_TRUE(Ready());
  json::Value doc = Create("Slides");
  ASSERT_TRUE(doc.IsObject());
  const std::string id = doc.Get("id").AsString();
  std::vector<std::string> made = page_->Edit(id, R"([{"op": "insert", "parent": "document",
      "node": {"type": "frame", "name": "Start", "x": 0, "y": 0, "width": 390, "height": 844,
               "layout": "none", "fill": "#ffffff"}}])");
  ASSERT_EQ(made.size(), 1u);
  Eval("location.hash = " + Js("#/project/" + id + "?present=" + made[0]) +
       "; return true");
  ASSERT_TRUE(Until("return !!window.__t.button('Fullscreen', '[data-testid=present]')", 30s));
  const std::string full = "_NET_WM_STATE_FULLSCREEN";
  auto fullscreenBecomes = [&](bool on) {
    auto end = std::chrono::steady_clock::now() + 20s;
    while ((NetWmState().find(full) != std::string::npos) != on) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  };

  // The player's key: the window itself goes fullscreen, and the bar reads it back.
  Key(main_, "f");
  EXPECT_TRUE(fullscreenBecomes(true)) << NetWmState();
  EXPECT_TRUE(Until("return !!window.__t.button('Exit fullscreen', '[data-testid=present]')"));
  Key(main_, "f");
  EXPECT_TRUE(fullscreenBecomes(false)) << NetWmState();
  EXPECT_TRUE(Until("return !!window.__t.button('Fullscreen', '[data-testid=present]')"));

  // Leaving the player leaves the fullscreen it entered.
  Click("Fullscreen", "[data-testid=present]");
  EXPECT_TRUE(fullscreenBecomes(true)) << NetWmState();
  Click("Exit Present", "[data-testid=present]");
  EXPECT_TRUE(fullscreenBecomes(false)) << NetWmState();
  EXPECT_TRUE(Until("return location.hash.startsWith(" + Js("#/project/" + id) +
                    ") && !location.hash.includes('present')"))
      << Hash();
}

TEST_F(WebShellTest, PresentsControlsLieClearOfTheWindowButtons) {
  Launched app = Start(Root("present-buttons"));
  ASSERT_TRUE(Ready());
  json::Value doc = Create("Deck");
  ASSERT_TRUE(doc.IsObject());
  const std::string id = doc.Get("id").AsString();
  std::vector<std::string> made = page_->Edit(id, R"([{"op": "insert", "parent": "document",
      "node": {"type": "frame", "name": "Start", "x": 0, "y": 0, "width": 390, "height": 844,
               "layout": "none", "fill": "#ffffff"}}])");
  ASSERT_EQ(made.size(), 1u);
  const std::string present = "[data-testid=present]";
  auto enter = [&] {
    Eval("location.hash = " + Js("#/project/" + id + "?present=" + made[0]) + "; return true");
    return Until("return !!window.__t.button('Exit Present', " + Js(present) + ")", 30s);
  };
  auto left = [&] {
    return Until("return !document.querySelector(" + Js(present) + ") && location.hash === " +
                 Js("#/project/" + id));
  };
  auto fullscreen = [&] { return NetWmState().find("_NET_WM_STATE_FULLSCREEN") != std::string::npos; };
  // The middle of the element a selector finds, in window coordinates; null when there is none.
  auto centreOf = [&](const std::string& selector) {
    return Eval("const e = document.querySelector(" + Js(selector) + "); if (!e) return null;"
                "const r = e.getBoundingClientRect();"
                "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]");
  };
  // Every control of the player (which covers the rest of the page) that shares room with a
  // window button; there must be none.
  const std::string overlaps =
      "const wb = [...document.querySelectorAll('.window-buttons button')];"
      "const top = document.querySelector('[data-testid=present]');"
      "const others = [...top.querySelectorAll('button, select, a, input')]"
      "  .filter((e) => !e.closest('.window-buttons') && e.getClientRects().length > 0);"
      "const hit = [];"
      "for (const b of wb) { const r = b.getBoundingClientRect();"
      "  for (const o of others) { const q = o.getBoundingClientRect();"
      "    if (q.right > r.left && q.left < r.right && q.bottom > r.top && q.top < r.bottom)"
      "      hit.push(o.getAttribute('aria-label') || o.textContent); } }"
      "return { buttons: wb.length, hit }";

  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "fullscreen" : "in the window");
    for (const char* target : {"[aria-label='Exit Present'] kbd", "[aria-label='Exit Present']"}) {
      SCOPED_TRACE(target);
      ASSERT_TRUE(enter());
      if (full) {
        Click("Fullscreen", present);
        ASSERT_TRUE(Until("return !!window.__t.button('Exit fullscreen', " + Js(present) + ")"));
        ASSERT_TRUE(fullscreen()) << NetWmState();
      }
      json::Value o = Eval(overlaps);
      EXPECT_EQ(o.Get("buttons").AsNumber(), 3) << Json(o);
      EXPECT_EQ(o.Get("hit").Size(), 0u) << Json(o);
      // A real click, as a person clicks: the bar is shown by the pointer's move first (a
      // fullscreen player hides it while the pointer rests).
      json::Value at = centreOf(target);
      ASSERT_TRUE(at.IsArray());
      const int x = static_cast<int>(at.At(0).AsNumber()), y = static_cast<int>(at.At(1).AsNumber());
      Focus(main_);
      session_->X({"xdotool", "mousemove", "--window", main_, std::to_string(x - 3), std::to_string(y)});
      ASSERT_TRUE(Until("return !document.querySelector('[data-testid=present-bar][data-hidden]')"));
      page_->ClickAt(x, y);
      EXPECT_TRUE(left()) << Hash();
      EXPECT_TRUE(Session::Alive(app.pid));
      EXPECT_THAT(NetWmState(), ::testing::Not(HasSubstr("_NET_WM_STATE_MAXIMIZED_HORZ")));
      EXPECT_TRUE(Until("return innerWidth === 1440", 10s)) << Eval("return innerWidth").AsNumber();
    }
  }
}

TEST_F(WebShellTest, QuestionMarkOpensTheShortcuts) {
  Start(Root("keys"));
  ASSERT_TRUE(Ready());
  Key(main_, "question");
  EXPECT_TRUE(Shows("Keyboard shortcuts", 10s));
  EXPECT_TRUE(Shows("Close the project tab"));
  EXPECT_TRUE(Shows("Open a project file"));
  EXPECT_FALSE(Shows("the browser keeps those keys", 200ms));
}

}  // namespace
}  // namespace vantle::e2e
