/*
 * Serves one connection at a time on its own thread: read a line, run its script in the window,
 * write the result line. The script is posted to the main thread and its result comes back through
 * a promise. Waits for input or a result last at most 100 ms each, so a stop request is noticed
 * soon.
 */
#include "desktop/app/e2e_control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include <fmt/format.h>

#include "desktop/app/window.h"
#include "json/parse.h"
#include "json/value.h"
#include "json/write.h"

namespace vantle::desktop::app {

base::Result<std::unique_ptr<E2eControl>> E2eControl::Start(const std::string& path,
                                                            Window* window) {
  sockaddr_un addr{};
  // The >= keeps a byte for the terminating NUL that the memcpy below copies along.
  if (path.size() >= sizeof addr.sun_path) return base::Fail("control socket path too long");
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Fail(fmt::format("control socket: {}", std::strerror(errno)));
  // bind fails when the path exists, so a socket file left by an earlier run is removed first.
  unlink(path.c_str());
  mode_t old = umask(0177);  // the socket is created 0600
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // The umask belongs to the whole process, so it is put back right after bind.
  umask(old);
  if (rc != 0 || listen(fd, 8) != 0) {
    // Saved first, because close may overwrite errno.
    int e = errno;
    close(fd);
    return base::Fail(fmt::format("control socket {}: {}", path, std::strerror(e)));
  }
  return std::unique_ptr<E2eControl>(new E2eControl(fd, path, window));
}

E2eControl::E2eControl(int fd, std::string path, Window* window)
    : fd_(fd), path_(std::move(path)), window_(window) {
  thread_ = std::jthread([this](std::stop_token st) { serve(st); });
}

E2eControl::~E2eControl() {
  thread_.request_stop();
  // Joining before close keeps serve from polling a descriptor that is already closed.
  if (thread_.joinable()) thread_.join();
  close(fd_);
  unlink(path_.c_str());
}

void E2eControl::serve(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    handle(conn, stop);
    close(conn);
  }
}

void E2eControl::handle(int conn, std::stop_token stop) {
  std::string line;
  char buf[4096];
  // Reading ends at a newline, at end of input or once 16 MiB have arrived; whatever came is then
  // parsed.
  while (line.find('\n') == std::string::npos && line.size() < (16u << 20)) {
    pollfd p{conn, POLLIN, 0};
    if (stop.stop_requested()) return;
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(conn, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  line = line.substr(0, line.find('\n'));
  std::string out;
  auto req = json::Parse(line);
  const json::Value* body = req && req->IsObject() ? req->Find("eval") : nullptr;
  if (body == nullptr || !body->IsString()) {
    json::Value v = json::Value::Object();
    v.Set("error", json::Value("expected {\"eval\": \"<async function body>\"}"));
    out = json::Write(v).value_or("{}");
  } else {
    // Shared with the callback, which may still run after a stop has made this function return.
    auto result = std::make_shared<std::promise<std::string>>();
    auto future = result->get_future();
    std::string src = body->AsString();
    Window* w = window_;
    PostToMain([w, src, result] {
      w->EvalAsync(src, [result](std::string line) { result->set_value(std::move(line)); });
    });
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (stop.stop_requested()) return;
    }
    out = future.get();
  }
  out += "\n";
  for (size_t off = 0; off < out.size();) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. send may take only
    // part, hence the loop.
    ssize_t n = send(conn, out.data() + off, out.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

}  // namespace vantle::desktop::app
