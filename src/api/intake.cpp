#include "api/intake.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>

namespace vantle::api {
namespace {

using Clock = std::chrono::steady_clock;

// How often deadlines are looked at: they are seconds long, a tenth of one is close enough.
constexpr std::chrono::milliseconds kSweep{100};

bool asciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trimOWS(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// What the intake needs to know of a request head.
struct RequestHead {
  std::string_view method, target;
  std::optional<uint64_t> length;  // Content-Length, when given once and well-formed
  bool odd_length = false;         // given but unusable: left to the parser to refuse
  bool chunked = false;            // any Transfer-Encoding
  size_t expect_begin = 0, expect_end = 0;  // the "Expect: 100-continue" line, when there is one
};

RequestHead parseRequestHead(std::string_view head) {
  RequestHead h;
  size_t eol = head.find('\n');
  std::string_view line = trimOWS(head.substr(0, eol));
  size_t sp = line.find(' ');
  if (sp != std::string_view::npos) {
    h.method = line.substr(0, sp);
    std::string_view rest = line.substr(sp + 1);
    h.target = rest.substr(0, rest.find(' '));
  }
  size_t pos = eol == std::string_view::npos ? head.size() : eol + 1;
  while (pos < head.size()) {
    size_t end = head.find('\n', pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view l = head.substr(pos, end - pos);
    size_t colon = l.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = l.substr(0, colon), value = trimOWS(l.substr(colon + 1));
      if (asciiEqualFold(name, "Content-Length")) {
        uint64_t n = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (h.length || h.odd_length || ec != std::errc() || p != value.data() + value.size()) {
          h.odd_length = true;
          h.length.reset();
        } else {
          h.length = n;
        }
      } else if (asciiEqualFold(name, "Transfer-Encoding")) {
        h.chunked = true;
      } else if (asciiEqualFold(name, "Expect") && asciiEqualFold(value, "100-continue")) {
        h.expect_begin = pos;
        h.expect_end = end + 1;
      }
    }
    pos = end + 1;
  }
  return h;
}

// The end of the head (just past its blank line), or npos while it is incomplete.
size_t requestHeadEnd(std::string_view data) {
  size_t crlf = data.find("\r\n\r\n");
  size_t lf = data.find("\n\n");
  size_t a = crlf == std::string_view::npos ? std::string_view::npos : crlf + 4;
  size_t b = lf == std::string_view::npos ? std::string_view::npos : lf + 2;
  return std::min(a, b);
}

void sendCourtesy(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) return;  // a full buffer or a gone peer: this is a courtesy, not a promise
    s.remove_prefix(static_cast<size_t>(n));
  }
}

void closeIntakeSocket(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// The body the intake reads ahead for a whole head: its length, or nothing when the body is
// left to the task (chunked, none, not read by the route, over the route's limit).
std::optional<uint64_t> readAhead(const RequestHead& h, const BodyLimit& limit) {
  if (h.chunked || h.odd_length || !h.length || *h.length == 0) return std::nullopt;
  int64_t l = limit(h.method, h.target);
  if (l < 0 || *h.length > static_cast<uint64_t>(l)) return std::nullopt;
  return h.length;
}

}  // namespace

bool RequestReady(std::string_view data, const BodyLimit& limit) {
  size_t end = requestHeadEnd(data);
  if (end == std::string_view::npos) return false;
  RequestHead h = parseRequestHead(data.substr(0, end));
  std::optional<uint64_t> body = readAhead(h, limit);
  if (!body) return true;
  if (h.expect_end > h.expect_begin) return false;
  return data.size() - end >= *body;
}

Intake::Intake(IntakeOptions opts, BodyLimit limit, Ready ready)
    : opts_(opts), limit_(std::move(limit)), ready_(std::move(ready)) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wake_;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
  thread_ = std::thread([this] { loop(); });
}

Intake::~Intake() {
  Close();
  ::close(wake_);
  ::close(epoll_);
}

void Intake::Add(int fd, std::string data, size_t served) {
  if (served == 0) {
    // Without it Nagle's algorithm delays every answer on a kept-alive connection.
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  }
  {
    std::lock_guard lock(mu_);
    if (!stopping_) {
      added_.push_back({fd, std::move(data), served});
      ++waiting_;
      uint64_t one = 1;
      (void)!::write(wake_, &one, sizeof one);
      return;
    }
  }
  closeIntakeSocket(fd);
}

void Intake::Stop() {
  std::lock_guard lock(mu_);
  if (stopping_) return;
  stopping_ = true;
  uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void Intake::Close() {
  Stop();
  std::lock_guard lock(join_mu_);
  if (thread_.joinable()) thread_.join();
}

size_t Intake::Waiting() const {
  std::lock_guard lock(mu_);
  return waiting_;
}

void Intake::loop() {
  std::vector<epoll_event> events(256);
  Clock::time_point swept = Clock::now();
  while (true) {
    int timeout = conns_.empty() ? -1 : static_cast<int>(kSweep.count());
    int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
    if (n < 0 && errno != EINTR) break;

    // Emptied before the list is taken: an Add after this point wakes the next wait.
    uint64_t woken;
    (void)!::read(wake_, &woken, sizeof woken);
    std::vector<Added> added;
    bool stopping;
    {
      std::lock_guard lock(mu_);
      added.swap(added_);
      stopping = stopping_;
    }
    if (stopping) {
      for (Added& a : added) closeIntakeSocket(a.fd);
      for (auto& [fd, c] : conns_) closeIntakeSocket(fd);
      conns_.clear();
      buffered_ = 0;
      std::lock_guard lock(mu_);
      waiting_ = 0;
      return;
    }

    const Clock::time_point now = Clock::now();
    for (Added& a : added) {
      Conn c;
      c.data = std::move(a.data);
      c.served = a.served;
      // A new connection's first request has the head time from the accept; a kept-alive
      // connection may idle a little before its next one.
      const bool fresh = a.served == 0;
      c.state = fresh ? State::kHead : State::kIdle;
      c.deadline = now + (fresh ? opts_.head_timeout : opts_.idle_timeout);
      // What the client sent beyond its last request may already be a whole request.
      if (advance(a.fd, c)) {
        handOver(a.fd, c);
        continue;
      }
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.fd = a.fd;
      if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, a.fd, &ev) != 0) {
        drop(a.fd, c);
        continue;
      }
      conns_.emplace(a.fd, std::move(c));
    }

    for (int i = 0; i < n; ++i) {
      int fd = events[static_cast<size_t>(i)].data.fd;
      if (fd == wake_) continue;
      auto it = conns_.find(fd);
      if (it == conns_.end()) continue;
      Conn& c = it->second;
      // A client may close its sending side right after a whole request; that request is
      // still answered.
      const bool open = readFrom(fd, c);
      if (advance(fd, c)) {
        handOver(fd, c);
        conns_.erase(it);
      } else if (!open) {
        drop(fd, c);
        conns_.erase(it);
      } else if (c.state == State::kHead && c.data.size() > opts_.max_head) {
        sendCourtesy(fd, "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n");
        drop(fd, c);
        conns_.erase(it);
      }
    }

    if (Clock::now() - swept >= kSweep) {
      swept = Clock::now();
      for (auto it = conns_.begin(); it != conns_.end();) {
        if (it->second.deadline <= swept) {
          drop(it->first, it->second);
          it = conns_.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (static_cast<size_t>(n) == events.size()) events.resize(events.size() * 2);
  }
}

bool Intake::readFrom(int fd, Conn& c) {
  char buf[64 * 1024];
  while (true) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c.data.append(buf, static_cast<size_t>(n));
      // Enough for now: a head over the limit is refused, a body is read up to its end.
      if (c.state == State::kBody ? c.data.size() >= c.body_end : c.data.size() > opts_.max_head) {
        return true;
      }
      continue;
    }
    if (n == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

bool Intake::advance(int fd, Conn& c) {
  if (c.state == State::kIdle && !c.data.empty()) {
    c.state = State::kHead;
    c.deadline = Clock::now() + opts_.head_timeout;
  }
  if (c.state == State::kHead) {
    size_t end = requestHeadEnd(c.data);
    if (end == std::string::npos) return false;
    RequestHead h = parseRequestHead(std::string_view(c.data).substr(0, end));
    // Read ahead only a body of known length that the route reads and that fits the budget;
    // anything else (chunked, over the route's limit, no body) is its task's to deal with.
    std::optional<uint64_t> body = readAhead(h, limit_);
    if (!body || *body > opts_.body_budget - buffered_) return true;
    if (h.expect_end > h.expect_begin) {
      // The client waits for the go-ahead before it sends the body; it comes from here, and
      // the header goes so that the server does not send a second one.
      sendCourtesy(fd, "HTTP/1.1 100 Continue\r\n\r\n");
      c.data.erase(h.expect_begin, h.expect_end - h.expect_begin);
      end -= h.expect_end - h.expect_begin;
    }
    c.state = State::kBody;
    c.body_end = end + static_cast<size_t>(*body);
    c.reserved = static_cast<size_t>(*body);
    buffered_ += c.reserved;
    c.deadline = Clock::now() + opts_.body_timeout;
  }
  return c.state == State::kBody && c.data.size() >= c.body_end;
}

void Intake::handOver(int fd, Conn& c) {
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  buffered_ -= c.reserved;
  {
    std::lock_guard lock(mu_);
    --waiting_;
  }
  ReadyConnection r;
  r.fd = fd;
  r.data = std::move(c.data);
  r.body_deadline = Clock::now() + opts_.body_timeout;
  r.served = c.served;
  ready_(std::move(r));
}

void Intake::drop(int fd, Conn& c) {
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  buffered_ -= c.reserved;
  c.reserved = 0;
  {
    std::lock_guard lock(mu_);
    --waiting_;
  }
  closeIntakeSocket(fd);
}

}  // namespace vantle::api
