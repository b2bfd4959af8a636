// The daemon child of the desktop program and the hand-off of its connection to the window.
//
// Daemon::start runs `vantle-daemon serve` from the program's own folder with a fresh access
// token, waits for the daemon's listen line and checks that the address is on 127.0.0.1.
// connection_script gives the script the window runs before every page, so the web client
// finds the daemon and proves itself to it. stop ends the child: its standard input is closed
// (the daemon's stop signal), and a daemon that is still running after the grace is killed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"

namespace vantle::desktop::daemon {

// The daemon's arguments, in order.
inline const std::vector<std::string> kDaemonArgs = {"serve", "-addr", "127.0.0.1:9373",
                                                     "-fallback-port", "-exit-with-stdin"};
// The file name of the daemon program, looked for beside the desktop program.
inline constexpr std::string_view kDaemonProgram = "vantle-daemon";
// The only host an address in the listen line may name.
inline constexpr std::string_view kLoopbackPrefix = "127.0.0.1:";

// The script that sets window.__VANTLE__ to {"apiBase": "http://" + addr, "token": token},
// written as compact JSON (with "<", ">", "&", U+2028 and U+2029 escaped, so no text of the
// address can end the script or the element that holds it).
std::string ConnectionScript(std::string_view addr, std::string_view token);

// The connection script once the daemon has ended: no address and no token, only the word that
// the daemon is gone ({"ended":true}), so a page loaded after that calls nothing.
std::string EndedConnectionScript();

// The program's own executable file, symbolic links resolved.
base::Result<std::string> OwnExecutable();

// What start depends on; the defaults are the real ones.
struct StartOptions {
  // Where the desktop program's executable is (the daemon is looked for beside it).
  std::function<base::Result<std::string>()> locate_app = OwnExecutable;
  std::function<base::Result<std::string>()> make_token;  // empty: new_token
  // How long start waits for the listen line.
  std::chrono::nanoseconds listen_wait = std::chrono::seconds(20);
  // How often and how many times stop checks whether the daemon has ended before killing it.
  std::chrono::nanoseconds stop_poll = std::chrono::milliseconds(100);
  int stop_polls = 30;
};

class Daemon {
 public:
  // Starts the daemon and waits for its address. The error's text is one of the messages for
  // the user: "locate app: <error>", "random token: <error>", "start <path>: <error>",
  // "daemon stdin unavailable", "daemon stdout unavailable", "the Vantle daemon did not start",
  // "unexpected daemon output: <parser error>", "daemon did not report its address", "daemon
  // must listen on loopback, got <address>". A daemon that started but failed a check is
  // killed.
  static base::Result<std::unique_ptr<Daemon>> start(StartOptions opts = {});

  // Calls stop.
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Ends the child: closes its standard input, checks up to stop_polls times, stop_poll apart,
  // whether it has ended, then kills it; reaps it and ends the output reader. Never fails; only
  // the first call (of any number of threads) does anything.
  void stop();

  // The window's initialization script for this daemon (see ConnectionScript).
  std::string connection_script() const;

  // Calls ended once, on a thread of its own, when the child ends by itself: killed, crashed or
  // exited while the program still runs. An end that stop brings about is not reported. At most
  // one watch per daemon; stop ends it.
  void watch(std::function<void()> ended);

  // The child's process id.
  int pid() const;

  // The address exactly as the daemon reported it, e.g. "127.0.0.1:9373".
  const std::string addr;
  // The access token handed to the daemon: 64 lower-case hexadecimal digits.
  const std::string token;

 private:
  struct Child;
  Daemon(std::string addr, std::string token, std::unique_ptr<Child> child,
         std::chrono::nanoseconds stop_poll, int stop_polls);

  const std::chrono::nanoseconds stop_poll_;
  const int stop_polls_;
  // Present while the daemon runs; taken out by the first stop.
  std::mutex child_mu_;
  std::unique_ptr<Child> child_;
  int pid_ = 0;
  // The watch: a descriptor that stop writes to, and the thread that waits for the child.
  int wake_fd_ = -1;
  std::thread watcher_;
};

}  // namespace vantle::desktop::daemon
