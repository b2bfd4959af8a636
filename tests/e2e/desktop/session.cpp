/*
 * Builds a private X desktop out of child processes, runs programs inside it, and drives them from
 * outside with shell tools and a Unix socket. The constructor starts Xvfb, then the bus, then
 * openbox, and root_, display_ and bus_ are filled in along the way; env() hands them to whatever
 * is spawned next, so the order matters. A step that fails leaves its reason in error_ and returns
 * early. Launched programs go through the same spawn as the services. Eval talks to them over the
 * control socket, while X runs tools against display_. The destructor finds what to stop through
 * /proc, not from a list of launches.
 */
#include "session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "json/parse.h"
#include "json/write.h"

namespace vantle::e2e {
namespace {

using namespace std::chrono_literals;

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    // Searches the PATH of the test process, which is also the one execvpe in spawn uses to find a
    // bare program name.
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting opened again: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Reads one line from fd within the limit.
std::optional<std::string> readLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  auto end = std::chrono::steady_clock::now() + limit;
  char c;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of 50 ms so that the deadline is looked at again even when nothing arrives;
    // an interrupted poll simply goes round once more.
    if (poll(&p, 1, 50) <= 0) continue;
    // One byte at a time, so nothing after the line break is taken from fd.
    ssize_t n = read(fd, &c, 1);
    // At the end of the stream an unfinished line still counts as a line. When the time runs out,
    // a partial line is dropped and nothing is returned.
    if (n <= 0) return line.empty() ? std::nullopt : std::optional(line);
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

pid_t parentOf(pid_t pid) {
  std::string stat = Session::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold spaces or parentheses, so the
  // fields are counted from the last one. For "41 (a) b) S 7 ..." the rest starts at "S 7", which
  // gives parent 7. A process that is gone reads as empty text and gives -1.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream in(stat.substr(close + 2));
  char state;
  pid_t ppid = -1;
  in >> state >> ppid;
  return ppid;
}

}  // namespace

std::string MissingTools() {
  std::string missing;
  for (const char* tool : {"Xvfb", "openbox", "dbus-daemon", "xdotool", "xprop", "import"}) {
    if (!onPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  }
  return missing;
}

// A file that cannot be opened reads as empty text, which Alive and parentOf take to mean that the
// process is gone. Streaming to the end also suits /proc, whose files report no size.
std::string Session::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Session::Session() {
  // Programs that the launched program starts again (restart_app) become our children when
  // their parent ends, so they are found and stopped with the rest.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  char tmpl[] = "/tmp/vantle-desktop-e2e-XXXXXX";
  // mkdtemp writes the final name into tmpl, so it has to be a writable array. On failure root_
  // stays empty, and the destructor then deletes nothing.
  if (mkdtemp(tmpl) == nullptr) {
    error_ = "mkdtemp failed";
    return;
  }
  root_ = tmpl;
  // mkdir makes one level at a time, so each parent stands before its children.
  for (const char* d : {"/home", "/home/.local", "/home/.local/share", "/home/.cache",
                        "/home/.config", "/runtime", "/vantle-home"}) {
    mkdir((root_ + d).c_str(), 0700);
  }

  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  // With -displayfd Xvfb picks a free display itself and writes its number to descriptor 3, where
  // spawn has put the pipe. A line of "99" makes display_ ":99".
  pid_t xvfb = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                      "-noreset"},
                     root_ + "/xvfb.log", fds[1]);
  // Our copy of the write end must go: if Xvfb dies early, readLine then sees the end of the
  // stream at once instead of waiting the full 20 seconds.
  close(fds[1]);
  services_.push_back(xvfb);
  auto num = readLine(fds[0], 20s);
  close(fds[0]);
  if (!num || num->empty()) {
    error_ = "Xvfb did not start: " + ReadFile(root_ + "/xvfb.log");
    return;
  }
  display_ = ":" + *num;

  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  pid_t bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=3",
                     "--address=unix:path=" + root_ + "/runtime/bus"},
                    root_ + "/dbus.log", fds[1]);
  close(fds[1]);
  services_.push_back(bus);
  auto addr = readLine(fds[0], 20s);
  close(fds[0]);
  if (!addr || addr->empty()) {
    error_ = "dbus-daemon did not start: " + ReadFile(root_ + "/dbus.log");
    return;
  }
  bus_ = *addr;

  services_.push_back(spawn({"openbox", "--sm-disable"}, root_ + "/openbox.log"));
  // The window manager announces itself on the root window once it manages the screen.
  auto end = std::chrono::steady_clock::now() + 20s;
  while (X({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) {
      error_ = "openbox did not start: " + ReadFile(root_ + "/openbox.log");
      return;
    }
    std::this_thread::sleep_for(50ms);
  }
}

Session::~Session() {
  // The launched programs and whatever they restarted, then the services.
  auto stopAll = [&](std::vector<pid_t> pids) {
    // All are signalled before any is waited for, so they end side by side and share one limit of
    // 5 seconds.
    for (pid_t p : pids) kill(p, SIGTERM);
    auto end = std::chrono::steady_clock::now() + 5s;
    for (pid_t p : pids) {
      // waitpid gives 0 only while the process still runs. Once it is reaped, here or earlier by
      // Wait, the next call gives -1, so the check below cannot send SIGKILL to it.
      while (waitpid(p, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
      }
      if (waitpid(p, nullptr, WNOHANG) == 0) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
      }
    }
  };
  // Stopping a program hands its own children to this process, so they show up only in the next
  // round.
  for (int round = 0; round < 3; ++round) {
    std::vector<pid_t> ours;
    // This takes in every child of the test process that is not one of our services, so only one
    // Session may live in a process at a time.
    for (pid_t c : Children(getpid())) {
      if (std::find(services_.begin(), services_.end(), c) == services_.end()) ours.push_back(c);
    }
    if (ours.empty()) break;
    stopAll(ours);
  }
  // The reverse of the start order: openbox, the bus, and Xvfb last, since the others use its
  // display.
  std::vector<pid_t> services(services_.rbegin(), services_.rend());
  stopAll(services);
  // Setting the variable to anything, even to empty text, keeps the folder for a look at the logs.
  if (!root_.empty() && std::getenv("VANTLE_E2E_KEEP") == nullptr) {
    std::string cmd = "rm -rf " + quote(root_);
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }
}

std::vector<std::string> Session::env() const {
  std::vector<std::string> e = {
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "HOME=" + root_ + "/home",
      "XDG_DATA_HOME=" + root_ + "/home/.local/share",
      "XDG_CACHE_HOME=" + root_ + "/home/.cache",
      "XDG_CONFIG_HOME=" + root_ + "/home/.config",
      "XDG_RUNTIME_DIR=" + root_ + "/runtime",
      "VANTLE_HOME=" + vantle_home(),
      "VANTLE_E2E_CONTROL=" + control(),
      // The daemon is told which browser to drive, so it never looks one up on the network.
      "VANTLE_CHROME=/usr/bin/chromium",
      "NO_AT_BRIDGE=1",
      "GSETTINGS_BACKEND=memory",
      "LANG=C.UTF-8",
  };
  // Added only once known: Xvfb starts with neither variable, dbus-daemon with DISPLAY, and
  // openbox and the launched programs with both.
  if (!display_.empty()) e.push_back("DISPLAY=" + display_);
  if (!bus_.empty()) e.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
  // A sanitizer build runs the program with the run's own sanitizer settings and suppressions:
  // without them it would stop on reports the run has judged sound (a system library's
  // shared_ptr released through our copy of its inline code).
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(name)) e.push_back(std::string(name) + "=" + v);
  }
  return e;
}

pid_t Session::spawn(const std::vector<std::string>& argv, const std::string& log, int out_fd) {
  std::vector<std::string> environment = env();
  pid_t pid = fork();
  if (pid == 0) {
    // A process group of its own keeps signals sent to the test's group, such as Ctrl+C in a
    // terminal, from reaching the child directly.
    setpgid(0, 0);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    int logfd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(logfd, 1);
    dup2(logfd, 2);
    if (out_fd >= 0) dup2(out_fd, 3);
    // Closes the inherited descriptors, among them both original pipe ends. Descriptor 3 is then
    // the child's only copy of the write end, and the reader sees the stream end when the child
    // does.
    for (int fd = 4; fd < 1024; ++fd) close(fd);
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : environment) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    execvpe(a[0], a.data(), e.data());
    // Reached only when the program could not be started. _exit skips the exit handlers and
    // buffered output copied from the test process; Wait reports the 127.
    _exit(127);
  }
  return pid;
}

Launched Session::Launch(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  // Shared by all sessions of the process, so the numbers keep rising from one test to the next
  // and no log name repeats.
  static int n = 0;
  Launched l;
  l.log = root_ + "/launch-" + std::to_string(++n) + ".log";
  l.pid = spawn(argv, l.log);
  launched_.push_back(l.pid);
  return l;
}

std::optional<int> Session::Wait(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    // An end by signal is told the way a shell does: SIGKILL, number 9, gives 137.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A negative answer means the process is not our child or was already reaped, so a second Wait
    // for the same pid returns nothing at once.
    if (r < 0 || std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

json::Value Session::Eval(const std::string& body, std::string* error,
                          std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return json::Value();
  };
  int fd = -1;
  while (true) {
    // Each try takes a fresh socket, since one whose connect failed cannot be relied on for
    // another.
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, control().c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    close(fd);
    if (std::chrono::steady_clock::now() > end) return fail("no control socket");
    std::this_thread::sleep_for(50ms);
  }
  json::Value req = json::Value::Object();
  req.Set("eval", json::Value(body));
  // The line break ends the request. Breaks inside body are escaped by JSON, so a script of
  // several lines still travels as one.
  std::string line = json::Write(req).value_or("{}") + "\n";
  // MSG_NOSIGNAL turns a closed connection into a failed send; without it SIGPIPE would end the
  // test process.
  if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    close(fd);
    return fail("send failed");
  }
  // The answer gets what is left of the limit but at least 5 seconds: with a limit of 30 and a
  // connection after 28, it waits 5 and not 2. A call can therefore outlast its limit.
  auto answer = readLine(fd, std::max<std::chrono::milliseconds>(
                                 std::chrono::duration_cast<std::chrono::milliseconds>(
                                     end - std::chrono::steady_clock::now()),
                                 5s));
  close(fd);
  if (!answer) return fail("no answer");
  auto v = json::Parse(*answer);
  if (!v || !v->IsObject()) return fail("bad answer: " + *answer);
  if (const json::Value* e = v->Find("error")) return fail(e->AsString());
  if (error) error->clear();
  return v->Get("result");
}

bool Session::EvalUntil(const std::string& body, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::string err;
    json::Value v = Eval(body, &err, std::chrono::seconds(10));
    // Only a real JSON true counts, so scripts turn objects into booleans with !!. Errors mean
    // "not yet", which lets this wait for a program that is still starting.
    if (err.empty() && v.IsBool() && v.AsBool()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::string Session::X(const std::vector<std::string>& argv, int* status) {
  // The command goes through a shell, so every argument is quoted. Apart from DISPLAY the tool
  // gets the test's own environment, not env().
  std::string cmd = "env DISPLAY=" + quote(display_);
  for (const auto& a : argv) cmd += " " + quote(a);
  cmd += " 2>/dev/null";
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (f == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  int rc = pclose(f);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::vector<std::string> Session::Windows(const std::string& title) {
  std::vector<std::string> ids;
  // xdotool reads the name as a regular expression. The anchors keep "Vantle" from matching
  // "Vantle 2", while special characters in title keep their pattern meaning.
  std::stringstream ss(X({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}));
  std::string id;
  while (ss >> id) ids.push_back(id);
  return ids;
}

void Session::CloseWindow(const std::string& title) {
  for (const auto& id : Windows(title)) {
    // Openbox's Alt+F4 asks the window to close (WM_DELETE_WINDOW), as a user's close does.
    X({"xdotool", "windowactivate", "--sync", id, "key", "--clearmodifiers", "alt+F4"});
  }
}

void Session::Screenshot(const std::string& path) {
  X({"import", "-window", "root", path});
}

std::vector<pid_t> Session::Children(pid_t pid) {
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    char* endp;
    long p = std::strtol(e->d_name, &endp, 10);
    // Leaves out names that are not plain numbers, such as "self". Ended children that nobody has
    // reaped are still listed, unlike in Alive.
    if (*endp != '\0' || p <= 0) continue;
    if (parentOf(static_cast<pid_t>(p)) == pid) out.push_back(static_cast<pid_t>(p));
  }
  closedir(d);
  return out;
}

bool Session::Alive(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  size_t close = stat.rfind(')');
  // The letter after the name is the state. Z marks a process that has ended but is not yet
  // reaped, and that counts as not alive.
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}  // namespace vantle::e2e
