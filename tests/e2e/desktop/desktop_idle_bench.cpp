// The desktop program at rest: the share of one core that its web process and the program itself
// use over 20 s on Home, first with no field focused, then with the search field focused (its
// caret blinking). Prints figures; never fails a build.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session.h"

using namespace std::chrono_literals;
using vantle::e2e::Session;

namespace {

std::string procName(pid_t pid) {
  std::string comm = Session::ReadFile("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// The web process of the program: a child, or a child's child (the program runs under env,
// which it replaces).
pid_t webProcessOf(pid_t app) {
  std::vector<pid_t> all = Session::Children(app);
  for (size_t i = 0; i < all.size(); ++i) {
    for (pid_t c : Session::Children(all[i])) all.push_back(c);
  }
  for (pid_t c : all) {
    if (procName(c).starts_with("WebKitWebProces")) return c;
  }
  return -1;
}

// User and system time of the process so far, in clock ticks.
long long cpuTicks(pid_t pid) {
  std::string stat = Session::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// Percent of one core each process used over the span.
std::pair<double, double> measure(pid_t web, pid_t app, std::chrono::seconds span) {
  const long long w0 = cpuTicks(web), a0 = cpuTicks(app);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  return {100.0 * (cpuTicks(web) - w0) / hz / secs, 100.0 * (cpuTicks(app) - a0) / hz / secs};
}

}  // namespace

// Arguments, if any, are VAR=value settings of the program's environment (to compare renderers).
int main(int argc, char** argv) {
  if (auto missing = vantle::e2e::MissingTools(); !missing.empty()) {
    std::printf("skipped: needs %s\n", missing.c_str());
    return 0;
  }
  const std::string program = std::string(VANTLE_DESKTOP_BIN_DIR) + "/vantle-e2e";
  Session s;
  if (!s.ok()) {
    std::fprintf(stderr, "session: %s\n", s.error().c_str());
    return 1;
  }
  std::vector<std::string> env(argv + 1, argv + argc);
  env.push_back(program);
  auto app = s.Launch("env", env);
  const char* home = "return document.readyState === 'complete' && "
                     "!!document.querySelector('input[type=search], input[placeholder]')";
  if (!s.EvalUntil(home, 60s)) {
    std::fprintf(stderr, "Home never showed its search field\n");
    return 1;
  }
  pid_t web = webProcessOf(app.pid);
  if (web < 0) {
    std::fprintf(stderr, "no web process found\n");
    return 1;
  }
  const auto span = 20s;
  std::this_thread::sleep_for(5s);  // let start-up work settle
  std::string err;
  s.Eval("document.activeElement && document.activeElement.blur(); return true", &err);
  auto [webIdle, appIdle] = measure(web, app.pid, span);
  // A real focus: the window has the input focus, then the field.
  auto windows = s.Windows("Vantle");
  if (!windows.empty()) s.X({"xdotool", "windowactivate", "--sync", windows[0]});
  s.Eval("const f = document.querySelector('input[type=search], input[placeholder]'); f.focus();"
         "return document.activeElement === f",
         &err);
  std::this_thread::sleep_for(1s);
  auto [webFocused, appFocused] = measure(web, app.pid, span);
  // The same with a bare field of the browser's own, outside the page's styles: what a blinking
  // caret costs by itself.
  s.Eval("const f = document.createElement('input');"
         "f.style.cssText = 'position:fixed;left:8px;bottom:8px;width:80px;z-index:99999';"
         "document.body.appendChild(f); f.focus(); return document.activeElement === f",
         &err);
  std::this_thread::sleep_for(1s);
  auto [webBare, appBare] = measure(web, app.pid, span);
  // Last, the page emptied but for one bare field: the caret without the page around it.
  s.Eval("document.body.replaceChildren(); document.head.querySelectorAll('style, link')"
         ".forEach((e) => e.remove()); const f = document.createElement('input');"
         "document.body.appendChild(f); f.focus(); return document.activeElement === f",
         &err);
  std::this_thread::sleep_for(1s);
  auto [webAlone, appAlone] = measure(web, app.pid, span);
  std::printf("idle on Home, %lld s each: web process %.1f %% of a core unfocused, %.1f %% with "
              "the search field focused, %.1f %% with a bare field focused, %.1f %% with a bare "
              "field on an empty page; program %.1f %%, %.1f %%, %.1f %% and %.1f %%\n",
              static_cast<long long>(span.count()), webIdle, webFocused, webBare, webAlone,
              appIdle, appFocused, appBare, appAlone);
  s.CloseWindow("Vantle");
  s.Wait(app.pid, 15s);
  return 0;
}
