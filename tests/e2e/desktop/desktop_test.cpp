// The vantle program in a real X session: its window, page, connection, policy, command
// channel, fatal start-ups, exit and restart.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/write.h"
#include "session.h"
#include "session_test.h"

namespace vantle::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kBin = VANTLE_DESKTOP_BIN_DIR;
const std::string kProgram = kBin + "/vantle-e2e";

std::string JsonText(const json::Value& v) { return json::Write(v).value_or("?"); }

std::string ProcName(pid_t pid) {
  std::string comm = Session::ReadFile("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// The daemon child of the program, once it runs (a fake daemon may run under another name).
pid_t DaemonOf(pid_t app, const std::string& name = "vantle-daemon") {
  for (pid_t c : Session::Children(app)) {
    if (ProcName(c) == name) return c;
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

const char* kReady = "return document.readyState === 'complete' && !!window.__VANTLE_DESKTOP__";

// A copy of the program in a folder of its own, beside the given fake daemon (or none).
std::string Isolated(const Session& s, const std::string& name, const std::string& fake_daemon) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(s.root()) / name;
  fs::create_directories(dir);
  fs::copy_file(kProgram, dir / "vantle-e2e", fs::copy_options::overwrite_existing);
  if (!fake_daemon.empty()) {
    std::ofstream(dir / "vantle-daemon") << fake_daemon;
    chmod((dir / "vantle-daemon").c_str(), 0755);
  }
  return (dir / "vantle-e2e").string();
}

class DesktopTest : public SessionTest {
 protected:
  Launched Launch(const std::string& program = kProgram) {
    Launched l = session_->Launch(program);
    logs_.push_back(l.log);
    return l;
  }
  json::Value Eval(const std::string& body) {
    std::string err;
    json::Value v = session_->Eval(body, &err);
    EXPECT_EQ(err, "") << body;
    return v;
  }
  // Evaluates and gives the error text (the rejection) or "".
  std::string EvalError(const std::string& body) {
    std::string err;
    session_->Eval(body, &err);
    return err;
  }

};

TEST_F(DesktopTest, WindowPageConnectionAndHome) {
  Launched app = Launch();
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));

  auto windows = session_->Windows("Vantle");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(JsonText(Eval("return [innerWidth, innerHeight]")), "[1440,900]");
  // The window cannot be made smaller than its minimum.
  session_->X({"xdotool", "windowsize", "--sync", windows[0], "600", "400"});
  std::this_thread::sleep_for(500ms);
  json::Value small = Eval("return [innerWidth, innerHeight]");
  EXPECT_GE(small.At(0).AsNumber(), 1024) << JsonText(small);
  EXPECT_GE(small.At(1).AsNumber(), 680) << JsonText(small);

  // The connection object names the daemon and the token it keeps in its token file.
  json::Value conn = Eval("return window.__VANTLE__");
  EXPECT_THAT(conn.Get("apiBase").AsString(), StartsWith("http://127.0.0.1:"));
  std::string token = conn.Get("token").AsString();
  EXPECT_EQ(token.size(), 64u);
  auto record = json::Parse(Session::ReadFile(session_->vantle_home() + "/run/daemon.json"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->Get("listen").AsString(), conn.Get("apiBase").AsString().substr(7));
  std::string from_file = Session::ReadFile(record->Get("tokenFile").AsString());
  while (!from_file.empty() && from_file.back() == '\n') from_file.pop_back();
  EXPECT_EQ(from_file, token);

  EXPECT_EQ(JsonText(Eval(R"(const d = window.__VANTLE_DESKTOP__;
      return [d.desktop, Object.isFrozen(d), typeof d.invoke, typeof d.invokeRaw,
              typeof d.listen, location.href.startsWith("vantle-app://localhost/")])")),
            "[true,true,\"function\",\"function\",\"function\",true]");

  // Projects made through the API (from the page: loopback is allowed) show on Home.
  Eval(R"(const c = window.__VANTLE__;
      for (const name of ["Alpha deck", "Beta site", "Gamma app"]) {
        const r = await fetch(c.apiBase + "/api/documents", {method: "POST",
          headers: {"Authorization": "Bearer " + c.token, "Content-Type": "application/json"},
          body: JSON.stringify({name})});
        if (!r.ok) throw new Error("create " + name + ": " + r.status);
      }
      location.reload();)");
  EXPECT_TRUE(session_->EvalUntil(
      R"(const names = [...document.querySelectorAll("[data-project-id]")]
           .map(e => e.getAttribute("aria-label"));
         return ["Alpha deck", "Beta site", "Gamma app"].every(n => names.includes(n));)",
      30s));
  EXPECT_TRUE(Session::Alive(app.pid));
}

TEST_F(DesktopTest, PolicyFilesFramesAndNavigation) {
  Launched app = Launch();
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));

  // The policy: the daemon on 127.0.0.1 is reachable, the same daemon under another name is
  // not, and injected inline code never runs.
  json::Value csp = Eval(R"(
      const seen = [];
      document.addEventListener("securitypolicyviolation", e => seen.push(e.violatedDirective));
      const c = window.__VANTLE__;
      const port = new URL(c.apiBase).port;
      const ok = await fetch(c.apiBase + "/api/health");
      let other = "allowed";
      try { await fetch("http://localhost:" + port + "/api/health"); } catch { other = "blocked"; }
      window.__inline = 0;
      const box = document.createElement("div");
      box.innerHTML = '<img src="/missing.png" onerror="window.__inline = 1">';
      document.body.appendChild(box);
      const s = document.createElement("script");
      s.textContent = "window.__inline = 2";
      document.body.appendChild(s);
      await new Promise(r => setTimeout(r, 500));
      box.remove();
      return {health: ok.status, other, inline: window.__inline,
              connect: seen.some(d => d.startsWith("connect-src")),
              script: seen.some(d => d.startsWith("script-src"))};)");
  EXPECT_EQ(JsonText(csp), R"({"connect":true,"health":200,"inline":0,"other":"blocked","script":true})");

  // Files are typed and carry the policy; unknown ones are 404.
  json::Value files = Eval(R"(
      const script = document.querySelector("script[type=module]").getAttribute("src");
      const out = [];
      for (const p of ["/index.html", script, "/vantle-mark.svg", "/nope.js"]) {
        const r = await fetch(p);
        out.push([r.status, r.headers.get("content-type"),
                  (r.headers.get("content-security-policy") || "").startsWith("default-src")]);
      }
      return out;)");
  EXPECT_EQ(JsonText(files),
            R"([[200,"text/html; charset=utf-8",true],[200,"text/javascript; charset=utf-8",true],)"
            R"([200,"image/svg+xml",true],[404,"text/plain; charset=utf-8",true]])");

  // A subframe, even one showing an app page, gets neither the connection nor the bridge.
  json::Value frames = Eval(R"(
      const out = [];
      for (const setup of [f => { f.srcdoc = "<p>x</p>"; }, f => { f.src = "/vantle-mark.svg"; }]) {
        const f = document.createElement("iframe");
        setup(f);
        const loaded = new Promise(r => f.onload = r);
        document.body.appendChild(f);
        await loaded;
        out.push([typeof f.contentWindow.__VANTLE__, typeof f.contentWindow.__VANTLE_DESKTOP__]);
        f.remove();
      }
      return out;)");
  EXPECT_EQ(JsonText(frames), R"([["undefined","undefined"],["undefined","undefined"]])");

  // Navigating away and opening windows are refused.
  EXPECT_EQ(JsonText(Eval("return window.open('vantle-app://localhost/index.html') === null")), "true");
  Eval(R"(setTimeout(() => { location.href = "http://127.0.0.1:1/"; }, 0); return 0;)");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(JsonText(Eval("return [location.href.startsWith('vantle-app://localhost/'), "
                      "!!window.__VANTLE_DESKTOP__]")),
            "[true,true]");
  EXPECT_EQ(session_->Windows("Vantle").size(), 1u);
  EXPECT_TRUE(Session::Alive(app.pid));
}

// A frame whose fill is an uploaded picture shows that picture in the window: the render page
// inside the canvas loads the daemon's asset under the window's policy.
TEST_F(DesktopTest, AFramesImageFillIsShown) {
  Launched app = Launch();
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  Eval(R"(const c = window.__VANTLE__;
      const call = async (path, body) => {
        const r = await fetch(c.apiBase + path, {method: "POST",
          headers: {"Authorization": "Bearer " + c.token, "Content-Type": "application/json"},
          body: JSON.stringify(body)});
        if (!r.ok) throw new Error(path + ": " + r.status + " " + await r.text());
        return r.json();
      };
      const doc = await call("/api/documents", {name: "Pictures"});
      const pic = document.createElement("canvas");
      pic.width = pic.height = 8;
      const g = pic.getContext("2d");
      g.fillStyle = "#ff0000";
      g.fillRect(0, 0, 8, 8);
      const data = pic.toDataURL("image/png").split(",")[1];
      const asset = await call("/api/documents/" + doc.id + "/assets", {name: "red.png", data});
      await call("/api/documents/" + doc.id + "/edit", {ops: [{op: "insert", parent: "document",
        node: {type: "frame", name: "Picture", x: 0, y: 0, width: 400, height: 300, layout: "none",
               fill: {type: "image", url: asset.url, mode: "cover"}}}]});
      location.hash = "#/project/" + doc.id;
      return 0;)");
  // The frame's page is in the canvas and its picture has arrived.
  ASSERT_TRUE(session_->EvalUntil(R"(
      const f = document.querySelector("iframe[data-frame-id]");
      const d = f && f.contentDocument;
      if (!d || d.readyState !== "complete") return false;
      return f.contentWindow.performance.getEntriesByType("resource")
          .some(e => e.name.includes("red") && e.responseEnd > 0);)", 60s));
  // On screen: the frame, fitted into the view, is red (nothing else in the window is). A loaded
  // machine paints the arrived picture a while later, so look again until it shows.
  const std::string shot = session_->root() + "/picture.png";
  std::string red;
  for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
    session_->Screenshot(shot);
    red = session_->X({"convert", shot, "-fuzz", "10%", "-fill", "black", "+opaque", "#FF0000", "-fill",
                       "white", "-opaque", "#FF0000", "-format", "%[fx:round(mean*w*h)]", "info:"});
    if (std::stol("0" + red) > 20000L) break;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_GT(std::stol("0" + red), 20000L) << red;
  EXPECT_TRUE(Session::Alive(app.pid));
}

TEST_F(DesktopTest, CommandChannel) {
  Launched app = Launch();
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  const std::string invoke = "return await window.__VANTLE_DESKTOP__.";
  EXPECT_EQ(EvalError(invoke + "invoke('Open_url', {url: 'https://x'})"),
            "Command Open_url not found");
  EXPECT_EQ(EvalError(invoke + "invoke('plugin:window|close')"),
            "Command plugin:window|close not found");
  EXPECT_EQ(EvalError(invoke + "invokeRaw('nope', new Uint8Array([1, 2]), {'x-kind': 'png'})"),
            "Command nope not found");
  // Only POST reaches the commands: a GET to restart_app is refused and restarts nothing.
  EXPECT_EQ(JsonText(Eval(R"(const r = await fetch("vantle-ipc://localhost/restart_app");
                         return r.status;)")),
            "403");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(Session::Alive(app.pid));
}

TEST_F(DesktopTest, ClosingTheWindowStopsTheDaemon) {
  Launched app = Launch();
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  pid_t daemon = DaemonOf(app.pid);
  ASSERT_GT(daemon, 0);
  session_->CloseWindow("Vantle");
  EXPECT_EQ(session_->Wait(app.pid, 15s), 0);
  EXPECT_TRUE(GoneWithin(daemon, 2s));
}

TEST_F(DesktopTest, ADaemonIgnoringItsInputIsKilledAfterTheGrace) {
  std::string program = Isolated(*session_, "stubborn",
                                 "#!/bin/sh\ntrap '' TERM HUP INT\n"
                                 "echo '{\"listen\":\"127.0.0.1:1\"}'\nexec sleep 1000\n");
  Launched app = Launch(program);
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  pid_t daemon = DaemonOf(app.pid, "sleep");
  ASSERT_GT(daemon, 0);
  auto start = std::chrono::steady_clock::now();
  session_->CloseWindow("Vantle");
  EXPECT_EQ(session_->Wait(app.pid, 15s), 0);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 2500ms);
  EXPECT_LT(took, 8s);
  EXPECT_TRUE(GoneWithin(daemon, 2s));
}

TEST_F(DesktopTest, AFailedStartEndsWithTheFatalLineAndNoWindow) {
  struct Case {
    std::string name, fake, message;
  };
  const Case cases[] = {
      {"missing", "", "start " + session_->root() + "/missing/vantle-daemon: "},
      // Prints nothing and keeps running: the wait for its address runs out (20 s).
      {"silent", "#!/bin/sh\nexec sleep 1000\n", "the Vantle daemon did not start"},
  };
  for (const auto& c : cases) {
    Launched app = Launch(Isolated(*session_, c.name, c.fake));
    EXPECT_EQ(session_->Wait(app.pid, 40s), 1) << c.name;
    EXPECT_THAT(Session::ReadFile(app.log),
                HasSubstr("Failed to setup app: set-up step failed: " + c.message))
        << c.name;
    EXPECT_TRUE(session_->Windows("Vantle").empty()) << c.name;
  }
}

TEST_F(DesktopTest, RestartAppStartsANewProcessDaemonAndToken) {
  Launched first = Launch();
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
  pid_t app = first.pid;
  std::set<pid_t> apps = {app};
  std::set<std::string> tokens = {Eval("return window.__VANTLE__.token").AsString()};
  for (int round = 0; round < 3; ++round) {
    pid_t daemon = DaemonOf(app);
    ASSERT_GT(daemon, 0) << round;
    std::string err;
    json::Value answer =
        session_->Eval("return await window.__VANTLE_DESKTOP__.invoke('restart_app')", &err);
    // The answer is null; on a loaded machine the old process can be gone before its answer is
    // read, which the checks below tell apart from a restart that did not happen.
    EXPECT_THAT(err, AnyOf("", "no answer")) << round;
    if (err.empty()) EXPECT_TRUE(answer.IsNull()) << round;
    // The old process ends with 0 (it is our child, or was adopted by us) and its daemon goes.
    EXPECT_EQ(session_->Wait(app, 15s), 0) << round;
    EXPECT_TRUE(GoneWithin(daemon, 2s)) << round;
    // The new instance answers on the same control socket with a fresh token.
    ASSERT_TRUE(session_->EvalUntil(kReady, 60s)) << round;
    std::string token = Eval("return window.__VANTLE__.token").AsString();
    EXPECT_TRUE(tokens.insert(token).second) << round;
    pid_t next = -1;
    for (pid_t c : Session::Children(getpid())) {
      if (ProcName(c) == "vantle-e2e" && Session::Alive(c)) next = c;
    }
    ASSERT_GT(next, 0) << round;
    EXPECT_TRUE(apps.insert(next).second) << round;
    app = next;
  }
  EXPECT_EQ(session_->Windows("Vantle").size(), 1u);
}

}  // namespace
}  // namespace vantle::e2e
