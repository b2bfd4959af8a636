// Start-up of the desktop program: from launching vantle-e2e to the Home screen listing 50
// projects, median of 5 launches in one X session. Prints figures; never fails a build.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "session.h"

using namespace std::chrono_literals;
using vantle::e2e::Session;

// Seeds the projects through a first instance and closes it, then times launches one after another
// against the same stored projects. Missing tools end the run with 0 and a skip message, while a
// failed session, set-up or launch ends it with 1 and no figures.
int main() {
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
  const std::string listed =
      "return document.querySelectorAll('[data-project-id]').length >= 50";
  // The projects are made once, through the first instance's page.
  auto first = s.Launch(program);
  std::string err;
  // Each POST is awaited before the next, and a refused one throws, so its text lands in err and
  // the run stops before timing an incomplete list.
  s.Eval(R"(const c = window.__VANTLE__;
      for (let i = 0; i < 50; i++) {
        const r = await fetch(c.apiBase + "/api/documents", {method: "POST",
          headers: {"Authorization": "Bearer " + c.token, "Content-Type": "application/json"},
          body: JSON.stringify({name: "Project " + i})});
        if (!r.ok) throw new Error("create: " + r.status);
      })",
         &err, 60s);
  if (!err.empty()) {
    std::fprintf(stderr, "setup: %s\n", err.c_str());
    return 1;
  }
  s.CloseWindow("Vantle");
  s.Wait(first.pid, 15s);

  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    // Done before the clock starts: the instances share this control path, so a leftover entry
    // must not be taken for the new launch's. On a missing path unlink just fails, which is
    // ignored.
    unlink(s.control().c_str());
    auto start = std::chrono::steady_clock::now();
    auto app = s.Launch(program);
    if (!s.EvalUntil(listed, 60s)) {
      std::fprintf(stderr, "launch %d: Home never listed the projects\n", i);
      return 1;
    }
    // The span includes the polling in EvalUntil, but not the closing below.
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    s.CloseWindow("Vantle");
    s.Wait(app.pid, 15s);
  }
  // Sorting puts the median of five at index 2, the minimum first and the maximum last; another
  // launch count needs another index. The target is only printed, not compared.
  std::sort(ms.begin(), ms.end());
  std::printf("vantle-e2e start to Home with 50 projects: median %.0f ms (min %.0f, max %.0f, n=5; "
              "target <= 2000 ms)\n",
              ms[2], ms.front(), ms.back());
  return 0;
}
