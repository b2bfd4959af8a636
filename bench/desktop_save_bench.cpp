// save_into_export_folder of 100 MiB from the page through the desktop window's command channel
// into a folder on tmpfs: the time from the call to its answer as the page sees it, median of 5,
// in one X session (the export folder is chosen once in the real folder dialog). Prints figures;
// never fails a build.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/write.h"
#include "session.h"

using namespace std::chrono_literals;
using vantle::e2e::Session;

namespace {

// The first visible window of pid other than the main window, once there is one.
std::string waitDialog(Session& s, pid_t pid, const std::vector<std::string>& main) {
  auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    std::stringstream ss(s.X({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
    std::string id;
    while (ss >> id) {
      if (std::find(main.begin(), main.end(), id) == main.end()) return id;
    }
    std::this_thread::sleep_for(100ms);
  }
  return "";
}

}  // namespace

int main() {
  if (auto missing = vantle::e2e::MissingTools(); !missing.empty()) {
    std::printf("skipped: needs %s\n", missing.c_str());
    return 0;
  }
  namespace fs = std::filesystem;
  char tmpl[] = "/dev/shm/vantle-save-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::fprintf(stderr, "no tmpfs folder in /dev/shm\n");
    return 1;
  }
  const std::string folder = tmpl;
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } cleanup{folder};

  Session s;
  if (!s.ok()) {
    std::fprintf(stderr, "session: %s\n", s.error().c_str());
    return 1;
  }
  auto app = s.Launch(std::string(VANTLE_DESKTOP_BIN_DIR) + "/vantle-e2e");
  if (!s.EvalUntil("return document.readyState === 'complete' && !!window.__VANTLE_DESKTOP__",
                   60s)) {
    std::fprintf(stderr, "the window never loaded\n");
    return 1;
  }
  const auto main_window = s.Windows("Vantle");

  // The folder dialog, answered with the keyboard: its location field, the path, Return.
  std::string err;
  s.Eval("window.__pick = window.__VANTLE_DESKTOP__.invoke('pick_export_folder'); return 0;", &err);
  std::string dialog = waitDialog(s, app.pid, main_window);
  if (dialog.empty()) {
    std::fprintf(stderr, "no folder dialog\n");
    return 1;
  }
  std::this_thread::sleep_for(700ms);
  s.X({"xdotool", "windowactivate", "--sync", dialog});
  std::this_thread::sleep_for(300ms);
  s.X({"xdotool", "type", "--clearmodifiers", "/"});
  std::this_thread::sleep_for(500ms);
  s.X({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
  s.X({"xdotool", "type", "--clearmodifiers", "--delay", "30", folder + "/"});
  std::this_thread::sleep_for(500ms);
  s.X({"xdotool", "key", "--clearmodifiers", "Return"});
  vantle::json::Value picked = s.Eval("return await window.__pick", &err, 20s);
  if (!err.empty() || !picked.IsString()) {
    std::fprintf(stderr, "pick_export_folder: %s\n", err.c_str());
    return 1;
  }

  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    vantle::json::Value took = s.Eval(
        R"(const bytes = window.__bytes || (window.__bytes = new Uint8Array(100 * 1024 * 1024)
             .map((_, i) => i & 255));
           const start = performance.now();
           await window.__VANTLE_DESKTOP__.invokeRaw("save_into_export_folder", bytes,
               {"x-file-name": "bench.png", "x-kind": "png"});
           return performance.now() - start;)",
        &err, 120s);
    if (!err.empty() || !took.IsNumber()) {
      std::fprintf(stderr, "save %d: %s\n", i, err.c_str());
      return 1;
    }
    ms.push_back(took.AsNumber());
    // The answer counts only if the one file it wrote is there, whole.
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      ++files;
      if (fs::file_size(e.path()) != 100u << 20) {
        std::fprintf(stderr, "save %d: %s has the wrong size\n", i, e.path().c_str());
        return 1;
      }
      fs::remove(e.path());
    }
    if (files != 1) {
      std::fprintf(stderr, "save %d: %d files in the export folder, not 1\n", i, files);
      return 1;
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf("save_into_export_folder, 100 MiB through the channel to tmpfs: median %.0f ms "
              "(min %.0f, max %.0f, n=5; target <= 700 ms)\n",
              ms[2], ms.front(), ms.back());
  return 0;
}
