#include "platform/cdp/browser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/cdp/conn.h"
#include "proc/command.h"
#include "proc/errors.h"
#include "proc/fdutil.h"
#include "proc/group.h"

namespace vantle::cdp {

namespace {

using namespace std::chrono_literals;

// How long an ended answer pipe waits for the process's exit, for the better reason.
constexpr auto kExitAfterPipe = 500ms;
// How long a launch that failed waits for the exit that usually follows.
constexpr auto kExitAfterFailedStart = 1000ms;
// The longest part of the browser's standard error that a launch failure quotes.
constexpr size_t kQuoteMax = 300;
// How long a new tab's creation is awaited, whatever the caller's own deadline.
constexpr auto kCreateTabWait = 10s;

// The last non-empty line of text, at most kQuoteMax bytes of it.
std::string LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  const size_t nl = text.find_last_of('\n');
  if (nl != std::string_view::npos) text.remove_prefix(nl + 1);
  if (text.size() > kQuoteMax) text = text.substr(text.size() - kQuoteMax);
  return std::string(text);
}

constexpr std::string_view kProfilePrefix = "vantle-chrome-";

std::string TempDirOr(const std::string& dir) {
  if (!dir.empty()) return dir;
  std::error_code ec;
  std::string tmp = std::filesystem::temp_directory_path(ec).string();
  return ec || tmp.empty() ? "/tmp" : tmp;
}

// A process id written in decimal; 0 for anything else.
pid_t ParsePid(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return 0;
  pid_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// The process a profile folder's name gives ("vantle-chrome-<pid>-XXXXXX"); 0 for any other name.
pid_t ProfileOwner(std::string_view name) {
  if (!name.starts_with(kProfilePrefix)) return 0;
  name.remove_prefix(kProfilePrefix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || name.size() - dash - 1 != 6) return 0;
  return ParsePid(name.substr(0, dash));
}

// True when the process no longer runs. One that runs, or that this user may not signal, is
// not gone; nor is one whose number another process has taken since, which errs on the safe side.
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Whether a browser may still use the profile: its lock, while it runs, is a link to
// "<host>-<pid>". No lock: the browser ended or never started. A lock that names another host
// or cannot be read counts as held.
bool LockHeld(const std::filesystem::path& profile) {
  std::error_code ec;
  const std::filesystem::path lock = profile / "SingletonLock";
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(lock, ec))) return false;
  const std::string target = std::filesystem::read_symlink(lock, ec).string();
  const size_t dash = target.rfind('-');
  if (ec || dash == std::string::npos) return true;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || target.substr(0, dash) != host) return true;
  const pid_t pid = ParsePid(std::string_view(target).substr(dash + 1));
  return pid <= 0 || !Gone(pid);
}

}  // namespace

int RemoveStaleProfiles(const std::string& dir) {
  const std::string root = TempDirOr(dir);
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  int removed = 0;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path path = it->path();
    const pid_t owner = ProfileOwner(path.filename().string());
    if (owner <= 0 || !Gone(owner)) continue;
    // Only folders of this user, never a link that would lead elsewhere.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
      continue;
    }
    // The browser of a killed program ends when its pipe does, but may still be ending.
    if (LockHeld(path)) continue;
    std::error_code rm;
    std::filesystem::remove_all(path, rm);
    if (!rm) ++removed;
  }
  return removed;
}

base::Result<std::shared_ptr<Browser>> Browser::Launch(const base::Context& ctx, Options opts) {
  TRY(ctx.Err());
  std::shared_ptr<Browser> b(new Browser());
  b->opts_ = std::move(opts);
  const Options& o = b->opts_;

  // Named after this process, so that a later start can tell a folder left by a killed program
  // from one of a program that still runs.
  std::string tmpl =
      TempDirOr(o.tempDir) + "/" + std::string(kProfilePrefix) + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return base::Fail(proc::ErrnoError(errno, "create profile folder"));
  }
  b->profile_ = tmpl;

  // Ours: cmd[1] (commands), ans[0] (answers), err[0] (standard error). The child's ends
  // become its descriptors 3 and 4 and its standard error.
  int cmd[2] = {-1, -1}, ans[2] = {-1, -1}, err[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {cmd, ans, err}) {
      proc::detail::CloseFd(p[0]);
      proc::detail::CloseFd(p[1]);
      p[0] = p[1] = -1;
    }
  };
  if (::pipe2(cmd, O_CLOEXEC) != 0 || ::pipe2(ans, O_CLOEXEC) != 0 ||
      ::pipe2(err, O_CLOEXEC) != 0) {
    base::Error e = proc::ErrnoError(errno, "pipe");
    close_all();
    b->Close();
    return base::Fail(e);
  }

  std::vector<std::string> args = o.flags;
  args.push_back("--remote-debugging-pipe");
  args.push_back("--user-data-dir=" + b->profile_);
  if (::geteuid() == 0 && std::ranges::find(args, "--no-sandbox") == args.end()) {
    args.push_back("--no-sandbox");
  }
  auto made = proc::Command::Make(base::Background(), o.path, std::move(args));
  if (!made) {
    close_all();
    b->Close();
    return base::Fail(made.error());
  }
  std::unique_ptr<proc::Command> c = std::move(*made);
  c->SetProcessGroup(true);
  c->SetStderr(proc::Output::Fd(err[1]));
  c->SetExtraFiles({cmd[0], ans[1]});
  base::Status started = c->Start();
  for (int* fd : {&cmd[0], &ans[1], &err[1]}) {
    proc::detail::CloseFd(*fd);
    *fd = -1;
  }
  if (!started) {
    close_all();
    b->Close();
    return base::Fail(started.error());
  }
  b->pid_ = c->Pid();
  b->cmd_ = std::move(c);
  b->conn_ = std::make_shared<detail::Conn>(cmd[1], ans[0], err[0]);
  Browser* raw = b.get();
  b->watcher_ = std::jthread([raw] { raw->Watch(); });
  if (base::Status s = b->conn_->Start([raw] { raw->OnPipeEnd(); }); !s) {
    b->Close();
    return base::Fail(s.error());
  }

  auto version = b->conn_->Call(ctx, "", "Browser.getVersion", json::Value());
  if (!version) {
    const base::Error cause = version.error();
    const bool exited = b->WaitExit(ctx.Done() ? 0ms : kExitAfterFailedStart);
    std::string how;
    {
      std::lock_guard lock(b->mu_);
      how = b->exit_text_;
    }
    b->Close();  // also drains what standard error still held
    if (exited) {
      std::string text = "browser exited at start (" + how + ")";
      const std::string line = LastLine(b->conn_->StderrTail());
      if (!line.empty()) text += ": " + line;
      return base::Fail(base::Error(text));
    }
    return base::Fail(base::Wrap("browser did not answer at start", cause));
  }
  b->product_ = version->Get("product").AsString();
  // The tabs' comings and goings, so that a tab whose close was lost is closed again.
  json::Value discover = json::Value::Object();
  discover.Set("discover", true);
  (void)b->conn_->Send(base::Background(), "", "Target.setDiscoverTargets", discover);
  return b;
}

Browser::~Browser() { Close(); }

void Browser::Watch() {
  base::Status st = cmd_->Wait();
  std::string how;
  if (auto state = cmd_->State()) {
    how = state->String();
  } else {
    how = st ? "exited" : st.error().Text();
  }
  // The connection learns first, so that whoever sees the exit sees the failed calls too.
  conn_->Fail(base::Errorw(ErrBrowserGone, "{}: {}", ErrBrowserGone, how));
  {
    std::lock_guard lock(mu_);
    exited_ = true;
    exit_text_ = std::move(how);
  }
  exit_cv_.notify_all();
}

void Browser::OnPipeEnd() {
  // The pipe usually ends because the process did; its exit names the better reason.
  if (!WaitExit(kExitAfterPipe)) {
    conn_->Fail(base::Errorw(ErrBrowserGone, "{}: its pipe closed", ErrBrowserGone));
  }
}

bool Browser::WaitExit(std::chrono::milliseconds d) {
  if (!cmd_) return true;
  std::unique_lock lock(mu_);
  return exit_cv_.wait_for(lock, d, [&] { return exited_; });
}

bool Browser::Alive() const {
  std::lock_guard lock(mu_);
  return conn_ && !exited_ && !conn_->Dead();
}

base::Status Browser::Err() const {
  if (!conn_) return base::Fail(base::Errorw(ErrBrowserGone, "{}: not started", ErrBrowserGone));
  if (auto d = conn_->Dead()) return base::Fail(*d);
  return base::Ok();
}

base::Result<json::Value> Browser::Call(const base::Context& ctx, std::string_view method,
                                        json::Value params) {
  return conn_->Call(ctx, "", method, std::move(params));
}

base::Result<std::unique_ptr<Tab>> Browser::NewTab(const base::Context& ctx) {
  json::Value create = json::Value::Object();
  create.Set("url", "about:blank");
  // A window of its own: a browser draws only the front tab of a window, and a screenshot waits
  // for a drawn frame, so a tab behind a later one would load and evaluate but never capture.
  create.Set("newWindow", true);
  // The browser makes the tab whether or not anyone still waits for its answer, and only the
  // answer names it: a caller that gives up early would leave a tab open for good. So the answer
  // is awaited on a bound of its own, and the tab closed at once when the caller is gone.
  auto [createCtx, cancelCreate] = base::WithTimeout(base::Background(), kCreateTabWait);
  auto made = conn_->Call(createCtx, "", "Target.createTarget", create);
  cancelCreate();
  json::Value created = TRY(std::move(made));
  const std::string target = created.Get("targetId").AsString();
  if (target.empty()) return base::Fail("Target.createTarget: the answer names no target");
  if (auto gone = ctx.Err(); !gone) {
    (void)conn_->CloseTarget(target);
    return base::Fail(gone.error());
  }

  json::Value attach = json::Value::Object();
  attach.Set("targetId", target);
  attach.Set("flatten", true);
  auto attached = conn_->Call(ctx, "", "Target.attachToTarget", attach);
  std::string session = attached ? attached->Get("sessionId").AsString() : "";
  if (session.empty()) {
    (void)conn_->CloseTarget(target);
    if (!attached) return base::Fail(attached.error());
    return base::Fail("Target.attachToTarget: the answer names no session");
  }
  conn_->AddSession(session);
  auto tab = std::make_unique<Tab>(conn_, target, session);
  // Crash reports, so that calls on a crashed tab fail at once. Its answer is not awaited:
  // the session takes commands in order, so it is in force once Page.enable is answered.
  TRY(conn_->Send(ctx, session, "Inspector.enable", json::Value()));
  TRY(tab->Call(ctx, "Page.enable"));  // a failure closes the tab on the way out
  return tab;
}

void Browser::RemoveProfile() {
  if (profile_.empty()) return;
  // Children of the browser may still be finishing a file; a second pass catches those.
  for (int i = 0; i < 10; ++i) {
    std::error_code ec;
    std::filesystem::remove_all(profile_, ec);
    if (!std::filesystem::exists(profile_, ec)) return;
    std::this_thread::sleep_for(50ms);
  }
}

void Browser::Close() {
  std::lock_guard lock(close_mu_);
  if (closed_) return;
  closed_ = true;
  if (conn_) conn_->Fail(base::Errorw(ErrBrowserGone, "{}: closed", ErrBrowserGone));
  if (cmd_ && !WaitExit(0ms)) {
    // Politely first: the browser ends its own children and lets go of the profile.
    if (conn_) (void)conn_->SendFinal("Browser.close");
    if (!WaitExit(opts_.grace)) {
      (void)cmd_->SignalGroup(SIGTERM);
      if (!WaitExit(opts_.grace)) {
        (void)cmd_->SignalGroup(SIGKILL);
        std::unique_lock l(mu_);
        exit_cv_.wait(l, [&] { return exited_; });
      }
    }
  }
  if (conn_) conn_->Stop();
  if (watcher_.joinable()) watcher_.join();
  // A browser that ended by itself (or was killed) leaves its children to end on their own a
  // moment later, and until then they may write into the profile, making its folders again after
  // it was removed.
  const auto end = std::chrono::steady_clock::now() + opts_.grace;
  while (proc::GroupMembers(pid_) > 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  RemoveProfile();
}

}  // namespace vantle::cdp
