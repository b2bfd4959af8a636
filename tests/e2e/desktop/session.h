// A desktop session for end-to-end tests of the vantle program: Xvfb (1920×1080) with openbox and
// a session bus inside that display, a temporary HOME with its XDG folders and VANTLE_HOME, and
// the program started there with its control socket. Everything started here is stopped again.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"

namespace vantle::e2e {

// The programs a session needs; the empty text when all are there, else what is missing.
std::string MissingTools();

struct Launched {
  pid_t pid = -1;
  std::string log;  // its standard output and error
};

class Session {
 public:
  Session();
  // Stops every process this session started (and the programs they restarted).
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& root() const { return root_; }
  std::string vantle_home() const { return root_ + "/vantle-home"; }
  std::string control() const { return root_ + "/control.sock"; }

  // Starts program (with args) in the session's environment; its output goes to a log file.
  Launched Launch(const std::string& program, const std::vector<std::string>& args = {});

  // Waits for the process to end: its exit status, or nothing after the time is up.
  std::optional<int> Wait(pid_t pid, std::chrono::milliseconds limit);

  // Sends one eval line to the control socket; the answer's "result" or the error text.
  // Retries connecting until the limit, since the program listens only after its first load.
  json::Value Eval(const std::string& body, std::string* error = nullptr,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Polls an eval until it answers true.
  bool EvalUntil(const std::string& body, std::chrono::milliseconds limit);

  // Runs a program of the X tools (xdotool, import) on the session's display: its output.
  std::string X(const std::vector<std::string>& argv, int* status = nullptr);
  // Ids of windows whose title is exactly title.
  std::vector<std::string> Windows(const std::string& title);
  // Closes the window as the user would (the window manager's close).
  void CloseWindow(const std::string& title);
  // Saves a picture of the whole screen.
  void Screenshot(const std::string& path);

  // Processes that are children of pid.
  static std::vector<pid_t> Children(pid_t pid);
  // True while pid exists and has not ended.
  static bool Alive(pid_t pid);

  static std::string ReadFile(const std::string& path);

 private:
  pid_t spawn(const std::vector<std::string>& argv, const std::string& log, int out_fd = -1);
  std::vector<std::string> env() const;

  std::string error_;
  std::string root_;
  std::string display_;
  std::string bus_;
  std::vector<pid_t> services_;  // Xvfb, dbus-daemon, openbox: stopped last
  std::vector<pid_t> launched_;
};

}  // namespace vantle::e2e
