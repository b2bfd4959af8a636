// A local Chromium-family browser driven over the DevTools protocol on its debugging pipe.
//
//   auto browser = TRY(cdp::Browser::Launch(ctx, {.path = "chromium", .flags = {"--headless"}}));
//   auto tab = TRY(browser->NewTab(ctx));
//   TRY(tab->Navigate(ctx, "file:///tmp/page.html"));
//   json::Value v = TRY(tab->Evaluate(ctx, "document.title"));
//   std::string png = TRY(tab->CaptureScreenshot(ctx, {}));
//   TRY(tab->Close(ctx));
//   browser->Close();
//
// The browser runs as the leader of its own process group with a fresh profile folder, its
// standard input and output on /dev/null and its standard error kept in a small buffer (for
// the launch-failure message), never in the daemon's log. Messages are JSON texts ended by a
// NUL byte: commands go to the child's descriptor 3, answers and events come from its
// descriptor 4, read by one thread that matches answers to requests by id.
//
// Every call is bounded by the caller's context. A browser that exits or is killed fails every
// pending and later call at once with ErrBrowserGone; Alive() turns false, so the owner can
// launch a new one. A Browser may be used from several threads at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "json/value.h"
#include "platform/cdp/errors.h"
#include "platform/cdp/tab.h"

namespace vantle::proc {
class Command;
}

namespace vantle::cdp {

namespace detail {
class Conn;
}

struct Options {
  // The browser program; a bare name is looked up on the search path.
  std::string path;
  // Command-line flags, each whole ("--headless", "--force-color-profile=srgb"). Launch adds
  // "--remote-debugging-pipe" and "--user-data-dir=<fresh folder>", and "--no-sandbox" when the
  // daemon runs as root (the browser refuses to start as root without it).
  std::vector<std::string> flags;
  // Where the profile folder is made; empty: the system's temporary folder. The folder is named
  // "vantle-chrome-<pid>-XXXXXX" after this process (see RemoveStaleProfiles).
  std::string tempDir;
  // Close waits this long after Browser.close, and again after SIGTERM, before the next step.
  std::chrono::milliseconds grace{3000};
};

// Removes the profile folders that browsers of this program left in dir (empty: the system's
// temporary folder) because the process that launched them ended without closing them (it was
// killed, say). A profile folder is named after the process that launched its browser; one whose
// process still runs, or that another user owns, is never touched. Gives how many were removed.
int RemoveStaleProfiles(const std::string& dir = "");

class Browser {
 public:
  // Starts the browser and waits, while ctx lasts, until it answers over the pipe. Failures:
  // the program cannot be run (its lookup or spawn error), "browser exited at start (<how>)"
  // followed by the last line of its standard error, or "browser did not answer at start:"
  // with ctx's error. On failure nothing is left running and the profile folder is removed.
  static base::Result<std::shared_ptr<Browser>> Launch(const base::Context& ctx, Options opts);

  // Close.
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Opens a blank tab in a window of its own (so that it is drawn, and can be captured, whatever
  // tabs are opened after it), attached over a flattened session, with page events on.
  base::Result<std::unique_ptr<Tab>> NewTab(const base::Context& ctx);

  // A browser-level command: its "result".
  base::Result<json::Value> Call(const base::Context& ctx, std::string_view method,
                                 json::Value params = {});

  // False once the browser exited, was killed, its pipe ended or it was closed.
  bool Alive() const;
  // Ok while alive, else why not (wraps ErrBrowserGone).
  base::Status Err() const;

  // The browser's process id, which is also its process group's id.
  int Pid() const { return pid_; }
  const std::string& ProfileDir() const { return profile_; }
  // The product as Browser.getVersion reports it (name/version).
  const std::string& Product() const { return product_; }

  // Stops the browser: pending and later calls fail with "browser is gone: closed"; then
  // Browser.close, SIGTERM to its process group after the grace, SIGKILL to the group after
  // another; then the profile folder is removed. Waits for all of it; safe to call twice and
  // from several threads.
  void Close();

 private:
  Browser() = default;
  // Waits up to d for the process to end; true when it has.
  bool WaitExit(std::chrono::milliseconds d);
  void OnPipeEnd();
  void Watch();
  void RemoveProfile();

  Options opts_;
  std::string profile_;
  std::string product_;
  int pid_ = 0;
  std::unique_ptr<proc::Command> cmd_;
  std::shared_ptr<detail::Conn> conn_;

  mutable std::mutex mu_;  // exited_, exit_text_
  std::condition_variable exit_cv_;
  bool exited_ = false;
  std::string exit_text_;  // how the process ended: "exit status 1", "signal: killed"

  std::mutex close_mu_;
  bool closed_ = false;
  std::jthread watcher_;  // waits for the process
};

}  // namespace vantle::cdp
