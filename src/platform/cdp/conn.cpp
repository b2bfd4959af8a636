/*
 * Exchanges JSON messages with a browser over a pair of descriptors, each message ended by a NUL
 * byte, and matches answers to callers by id. A caller registers a Slot, writes its message and
 * waits on the slot, while one reader thread splits the incoming bytes, fills the slots and acts
 * on events about loads, paused requests and tabs that end. mu_ guards the tables, the reason of
 * death and the stderr tail; write_mu_ keeps messages whole and may be held while mu_ is taken, so
 * mu_ must be released before anything is written. Answers arrive only between Start and Stop.
 */
#include "platform/cdp/conn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "json/parse.h"
#include "json/write.h"
#include "platform/cdp/errors.h"
#include "proc/errors.h"
#include "proc/fdutil.h"

namespace vantle::cdp::detail {

namespace {

// How much of the browser's standard error is kept for a launch-failure message.
constexpr size_t kStderrKeep = 8 << 10;
// A browser that takes none of a command for this long is taken for hung.
constexpr auto kWriteStall = std::chrono::seconds(30);
// The goodbye of a closing client waits less: the process is stopped by signal next.
constexpr auto kFinalStall = std::chrono::seconds(1);

// Write relies on EAGAIN to notice a stalled browser, and DrainStderr relies on it to return when
// nothing is left to read. A negative descriptor is passed over.
void SetNonblock(int fd) {
  if (fd < 0) return;
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

}  // namespace

// ---- Slot ----

void Slot::Set(base::Result<json::Value> r) {
  std::lock_guard lock(mu_);
  // The first result stays. An answer and a failure can race for the same slot, and the loser is
  // dropped.
  if (value_) return;
  value_ = std::move(r);
  cv_.notify_all();
}

// Waits for a value or the end of the context, whichever is first. The slot must be owned by a
// shared_ptr, as in Call, for shared_from_this to work.
base::Result<json::Value> Slot::Wait(const base::Context& ctx) {
  // The callback may run on another thread after this returns, so it holds the slot.
  auto self = shared_from_this();
  auto stop = base::AfterFunc(ctx, [self] {
    std::lock_guard lock(self->mu_);
    self->ended_ = true;
    self->cv_.notify_all();
  });
  std::optional<base::Result<json::Value>> out;
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return value_.has_value() || ended_; });
    // A value wins even if the context has ended as well, so an answer that did arrive is not
    // thrown away.
    if (value_) out = *value_;
  }
  // Called with the lock released, because the callback takes the same lock.
  stop();
  if (!out) return base::Fail(ctx.Err().error());
  return *out;
}

// ---- Conn ----

Conn::Conn(int write_fd, int read_fd, int err_fd)
    : write_fd_(write_fd),
      read_fd_(read_fd),
      err_fd_(err_fd),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  SetNonblock(write_fd_);
  SetNonblock(read_fd_);
  SetNonblock(err_fd_);
}

// The wake descriptor is closed last: Stop writes to it and the reader polls it until it is
// joined.
Conn::~Conn() {
  Stop();
  proc::detail::CloseFd(wake_fd_);
}

// The constructor cannot return an error, so an eventfd that failed there is reported here.
// `on_eof` runs on the reader thread and must not call Stop, which would make that thread join
// itself.
base::Status Conn::Start(std::function<void()> on_eof) {
  if (wake_fd_ < 0) return base::Fail(proc::ErrnoError(errno, "eventfd"));
  reader_ = std::jthread([this, f = std::move(on_eof)] { Read(f); });
  return base::Ok();
}

// The order matters: wake the reader, join it, and only then close what it reads, since a closed
// number could be reused while the reader still polls it. Calls that still wait are not ended
// here; Fail does that.
void Conn::Stop() {
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }
  if (reader_.joinable()) reader_.join();
  proc::detail::CloseFd(read_fd_);
  proc::detail::CloseFd(err_fd_);
  read_fd_ = err_fd_ = -1;
  // A Write holds this lock for its whole message, so the descriptor is never closed in the middle
  // of one. Later writes find -1 and report the browser as closed.
  std::lock_guard lock(write_mu_);
  proc::detail::CloseFd(write_fd_);
  write_fd_ = -1;
}

// Checks and insertion share one lock. A failure of the connection or the session therefore either
// finds the new entry and fails it, or has already left the reason returned here, and no call is
// left waiting. An empty session means the browser itself.
base::Result<int64_t> Conn::Register(std::string_view session, std::string_view method,
                                     std::shared_ptr<Slot> slot) {
  std::lock_guard lock(mu_);
  if (dead_) return base::Fail(*dead_);
  if (!session.empty()) {
    auto it = sessions_.find(session);
    if (it == sessions_.end())
      return base::Fail(base::Errorw(ErrTabGone, "{}: closed", ErrTabGone));
    if (it->second.gone) return base::Fail(*it->second.gone);
  }
  const int64_t id = ++next_id_;
  // Without a slot only the id is used up, and Dispatch drops the answer because it finds no
  // entry.
  if (slot) {
    pending_[id] = Pending{std::move(slot), std::string(session), std::string(method)};
  }
  return id;
}

void Conn::Unregister(int64_t id) {
  std::lock_guard lock(mu_);
  pending_.erase(id);
}

namespace {

base::Result<std::string> Encode(int64_t id, std::string_view session, std::string_view method,
                                 json::Value params) {
  json::Value msg = json::Value::Record();
  // JSON numbers are doubles here, exact for whole numbers up to 2^53, so the id comes back
  // unchanged when Dispatch casts it.
  msg.Set("id", static_cast<double>(id));
  if (!session.empty()) msg.Set("sessionId", session);
  msg.Set("method", method);
  msg.Set("params", params.IsNull() ? json::Value::Object() : std::move(params));
  std::string text = TRY(json::Write(msg));
  // The NUL marks the end of the message. It cannot occur earlier, as JSON text must escape
  // control characters.
  text.push_back('\0');
  return text;
}

}  // namespace

base::Result<json::Value> Conn::Call(const base::Context& ctx, std::string_view session,
                                     std::string_view method, json::Value params) {
  TRY(ctx.Err());
  auto slot = std::make_shared<Slot>();
  // Registered before the write, because the reader may see the answer before Write has returned.
  const int64_t id = TRY(Register(session, method, slot));
  auto text = Encode(id, session, method, std::move(params));
  if (!text) {
    Unregister(id);
    return base::Fail(base::Wrap(method, text.error()));
  }
  if (auto w = Write(ctx, *text); !w) {
    Unregister(id);
    return base::Fail(w.error());
  }
  auto r = slot->Wait(ctx);
  // Needed when the context ended first: the entry would stay in the table otherwise. After an
  // answer it is already gone and the erase does nothing.
  Unregister(id);
  return r;
}

// Returns once the message is written. As no slot is registered, an error the browser answers with
// is not seen by the caller.
base::Status Conn::Send(const base::Context& ctx, std::string_view session, std::string_view method,
                        json::Value params) {
  TRY(ctx.Err());
  const int64_t id = TRY(Register(session, method, nullptr));
  std::string text = TRY(Encode(id, session, method, std::move(params)));
  return Write(ctx, text);
}

base::Status Conn::SendFinal(std::string_view method) {
  return SendUnchecked("", method, json::Value(), true);
}

// Skips the session checks of Register, so it also reaches a session that is already dropped or
// forgotten. It does not wait for an answer, which lets the reader thread use it. Write still
// refuses on a dead connection unless `final` is set.
base::Status Conn::SendUnchecked(std::string_view session, std::string_view method,
                                 json::Value params, bool final) {
  int64_t id;
  {
    std::lock_guard lock(mu_);
    id = ++next_id_;
  }
  std::string text = TRY(Encode(id, session, method, std::move(params)));
  return Write(base::Background(), text, final);
}

base::Status Conn::Write(const base::Context& ctx, const std::string& text, bool final) {
  std::lock_guard lock(write_mu_);
  if (auto d = Dead(); d && !final) return base::Fail(*d);
  // Once a message is begun it is finished whatever the context says: half a message would
  // spoil the next one.
  TRY(ctx.Err());
  size_t off = 0;
  // Moves forward with every byte taken, so the limit applies to a pause and not to the whole
  // message: a large message may take longer than 30 s as long as the browser keeps reading.
  auto progress = std::chrono::steady_clock::now();
  while (off < text.size()) {
    if (write_fd_ < 0)
      return base::Fail(base::Errorw(ErrBrowserGone, "{}: closed", ErrBrowserGone));
    const ssize_t n = proc::detail::WriteNoSigpipe(write_fd_, text.data() + off, text.size() - off);
    if (n > 0) {
      off += static_cast<size_t>(n);
      progress = std::chrono::steady_clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // Wakes at least every 100 ms to look again whether the browser died or the stall limit has
      // passed.
      struct pollfd p = {write_fd_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      if (auto d = Dead(); d && !final) return base::Fail(*d);
      if (std::chrono::steady_clock::now() - progress > (final ? kFinalStall : kWriteStall)) {
        if (final)
          return base::Fail(
              base::Errorw(ErrBrowserGone, "{}: it takes no more commands", ErrBrowserGone));
        // Part of the message may be in the pipe already, so no later one could be read correctly.
        // The whole connection is declared dead, and Dead() then returns this reason or an earlier
        // one that was set first.
        Fail(base::Errorw(ErrBrowserGone, "{}: it takes no more commands", ErrBrowserGone));
        return base::Fail(*Dead());
      }
      continue;
    }
    // The pipe broke: the browser is going. Its exit gives the better reason when known.
    const base::Error err = proc::ErrnoError(n < 0 ? errno : EPIPE, "write");
    if (auto d = Dead()) return base::Fail(*d);
    return base::Fail(base::Errorw(ErrBrowserGone, "{}: {}", ErrBrowserGone, err));
  }
  return base::Ok();
}

void Conn::Fail(const base::Error& err) {
  std::vector<std::shared_ptr<Slot>> slots;
  {
    std::lock_guard lock(mu_);
    // Only the first reason is kept, and every later call reports it.
    if (dead_) return;
    dead_ = err;
    for (auto& [id, p] : pending_) {
      if (p.slot) slots.push_back(p.slot);
    }
    pending_.clear();
    for (auto& [id, s] : sessions_) {
      for (auto& l : s.loads) slots.push_back(l);
      s.loads.clear();
    }
  }
  // Slots are filled after mu_ is released, since a woken caller goes straight to Unregister,
  // which needs that lock.
  for (auto& s : slots) s->Set(base::Fail(err));
}

std::optional<base::Error> Conn::Dead() const {
  std::lock_guard lock(mu_);
  return dead_;
}

namespace {

// How often a tab is closed again: each close can meet one more navigation, but a browser that
// keeps a tab changing and never ends it must not be asked without end.
constexpr int kCloseAgainAtMost = 4;

json::Value closePayload(std::string_view target) {
  json::Value p = json::Value::Object();
  p.Set("targetId", target);
  return p;
}

}  // namespace

base::Status Conn::CloseTarget(const std::string& target) {
  // Watched before the request is sent, so that a change of the tab reported ahead of the answer
  // is not missed.
  WatchClose(target);
  return SendUnchecked("", "Target.closeTarget", closePayload(target));
}

base::Result<json::Value> Conn::CloseTarget(const base::Context& ctx, const std::string& target) {
  WatchClose(target);
  return Call(ctx, "", "Target.closeTarget", closePayload(target));
}

void Conn::WatchClose(const std::string& target) {
  std::lock_guard lock(mu_);
  // try_emplace keeps an existing count, so asking twice for the same close does not refill the
  // four repeats.
  closing_.try_emplace(target, kCloseAgainAtMost);
}

// Has to come before any call on the session, as Register treats an unknown one as closed.
void Conn::AddSession(const std::string& session) {
  std::lock_guard lock(mu_);
  sessions_[session] = Session{};
}

void Conn::DropSession(const std::string& session, const base::Error& err) {
  std::vector<std::shared_ptr<Slot>> slots;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(session);
    // The first reason wins: a crash followed by a detach still reads "crashed".
    if (it == sessions_.end() || it->second.gone) return;
    // The entry stays with its reason so that later calls can report it. After ForgetSession they
    // only learn that the tab is closed.
    it->second.gone = err;
    slots = std::move(it->second.loads);
    it->second.loads.clear();
    for (auto p = pending_.begin(); p != pending_.end();) {
      if (p->second.session == session) {
        if (p->second.slot) slots.push_back(p->second.slot);
        p = pending_.erase(p);
      } else {
        ++p;
      }
    }
  }
  for (auto& s : slots) s->Set(base::Fail(err));
}

void Conn::ForgetSession(const std::string& session) {
  std::lock_guard lock(mu_);
  sessions_.erase(session);
}

base::Status Conn::SessionErr(const std::string& session) const {
  std::lock_guard lock(mu_);
  if (dead_) return base::Fail(*dead_);
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return base::Fail(base::Errorw(ErrTabGone, "{}: closed", ErrTabGone));
  if (it->second.gone) return base::Fail(*it->second.gone);
  return base::Ok();
}

// Call this before the load can finish, because a load event that finds no slot is not remembered.
// A caller that gives up takes its slot back with ForgetLoad.
base::Result<std::shared_ptr<Slot>> Conn::ExpectLoad(const std::string& session) {
  std::lock_guard lock(mu_);
  if (dead_) return base::Fail(*dead_);
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return base::Fail(base::Errorw(ErrTabGone, "{}: closed", ErrTabGone));
  if (it->second.gone) return base::Fail(*it->second.gone);
  auto slot = std::make_shared<Slot>();
  it->second.loads.push_back(slot);
  return slot;
}

void Conn::ForgetLoad(const std::string& session, const std::shared_ptr<Slot>& slot) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  std::erase(it->second.loads, slot);
}

void Conn::OnRequestPaused(const std::string& session, PausedHandler fn) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  // Held by shared_ptr so that Dispatch can copy the pointer under the lock and run the handler
  // without it, even if the handler is replaced meanwhile.
  it->second.paused = std::make_shared<const PausedHandler>(std::move(fn));
}

std::string Conn::StderrTail() const {
  std::lock_guard lock(mu_);
  return err_tail_;
}

void Conn::KeepStderr(std::string_view chunk) {
  std::lock_guard lock(mu_);
  err_tail_.append(chunk);
  // Cuts from the front to keep the newest 8192 bytes: 8000 held plus 500 new make 8500, so the
  // oldest 308 go.
  if (err_tail_.size() > kStderrKeep) err_tail_.erase(0, err_tail_.size() - kStderrKeep);
}

void Conn::DrainStderr() {
  if (err_fd_ < 0) return;
  char buf[4096];
  // Bounded: a writer that never stops cannot hold the reader here.
  for (size_t total = 0; total < (1 << 20);) {
    const ssize_t n = ::read(err_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    KeepStderr(std::string_view(buf, static_cast<size_t>(n)));
    total += static_cast<size_t>(n);
  }
}

void Conn::Read(std::function<void()> on_eof) {
  std::string buf;
  // Everything before `scan` is known to hold no NUL, so a long message is not searched again on
  // each read. With "ab" held, scan is 2; when "c\0d" follows, the search finds 3, "abc" is
  // dispatched, "d" remains and scan becomes 1.
  size_t scan = 0;
  std::string chunk(256 << 10, '\0');
  bool err_open = err_fd_ >= 0;
  for (;;) {
    struct pollfd fds[3] = {
        {read_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {err_open ? err_fd_ : -1, POLLIN, 0}};
    const int rc = ::poll(fds, 3, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      Fail(base::Errorw(ErrBrowserGone, "{}: {}", ErrBrowserGone, proc::ErrnoError(errno, "poll")));
      return;
    }
    // Checked first so that Stop gets through even while the browser keeps sending. `on_eof` is
    // not called on this path.
    if (fds[1].revents != 0) {
      DrainStderr();
      return;
    }
    if (fds[2].revents != 0) {
      const ssize_t n = ::read(err_fd_, chunk.data(), chunk.size());
      if (n > 0) {
        KeepStderr(std::string_view(chunk.data(), static_cast<size_t>(n)));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // Only the error stream has ended. poll ignores the -1 passed for it from now on; the
        // closed descriptor would otherwise wake the loop without end.
        err_open = false;
      }
    }
    if (fds[0].revents == 0) continue;
    const ssize_t n = ::read(read_fd_, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // Drained before the callback, so that the last words of the browser are in StderrTail when
      // `on_eof` runs.
      DrainStderr();
      on_eof();
      return;
    }
    buf.append(chunk.data(), static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; (end = buf.find('\0', scan)) != std::string::npos; scan = start) {
      // The view points into buf and holds only until the erase below, so Dispatch must not keep
      // it.
      Dispatch(std::string_view(buf).substr(start, end - start));
      start = end + 1;
    }
    buf.erase(0, start);
    scan = buf.size();
  }
}

// Runs on the reader thread. A message with a numeric id is an answer, anything else an event.
void Conn::Dispatch(std::string_view text) {
  auto parsed = json::Parse(text);
  if (!parsed || !parsed->IsObject()) return;  // not ours to judge; nobody waits for it
  const json::Value& msg = *parsed;
  if (const json::Value* id = msg.Find("id"); id != nullptr && id->IsNumber()) {
    Pending p;
    {
      std::lock_guard lock(mu_);
      auto it = pending_.find(static_cast<int64_t>(id->AsNumber()));
      // Either the message was sent without a slot or its caller has given up.
      if (it == pending_.end()) return;
      p = std::move(it->second);
      pending_.erase(it);
    }
    // The error text starts with the method name kept at registration, as in "Page.navigate:
    // message (data)", with the data added only when it is a string.
    if (const json::Value* e = msg.Find("error"); e != nullptr) {
      std::string text = e->Get("message").AsString();
      if (text.empty()) text = "protocol error";
      if (const json::Value* data = e->Find("data"); data && data->IsString()) {
        text += " (" + data->AsString() + ")";
      }
      p.slot->Set(base::Fail(base::Errorf("{}: {}", p.method, text)));
    } else {
      p.slot->Set(msg.Get("result"));
    }
    return;
  }
  const std::string& method = msg.Get("method").AsString();
  if (method == "Page.loadEventFired") {
    std::vector<std::shared_ptr<Slot>> loads;
    {
      std::lock_guard lock(mu_);
      auto it = sessions_.find(msg.Get("sessionId").AsString());
      if (it == sessions_.end()) return;
      // One load event completes every wait of the session, as it does not say which navigation it
      // belongs to.
      loads = std::move(it->second.loads);
      it->second.loads.clear();
    }
    for (auto& l : loads) l->Set(json::Value());
  } else if (method == "Fetch.requestPaused") {
    const std::string& session = msg.Get("sessionId").AsString();
    std::shared_ptr<const PausedHandler> handler;
    {
      std::lock_guard lock(mu_);
      auto it = sessions_.find(session);
      if (it != sessions_.end() && !it->second.gone) handler = it->second.paused;
    }
    // The handler runs on this thread without the lock. It may use Send, but Call would wait for
    // an answer that only this thread can read.
    if (handler) {
      (*handler)(*this, msg.Get("params"));
      return;
    }
    // A request that a tab being closed still pauses is failed, not left waiting: its guard is
    // gone, so nothing else would answer it, and letting it go on would send out what no guard
    // looked at.
    json::Value answer = json::Value::Object();
    answer.Set("requestId", msg.Get("params").Get("requestId"));
    answer.Set("errorReason", "Aborted");
    (void)SendUnchecked(session, "Fetch.failRequest", std::move(answer));
  } else if (method == "Target.targetInfoChanged") {
    // A tab asked to close that changes still lives: its page committed after the close.
    const std::string& target = msg.Get("params").Get("targetInfo").Get("targetId").AsString();
    bool again = false;
    {
      std::lock_guard lock(mu_);
      // The count is lowered under the lock but the close is sent after it, because Write takes
      // mu_ again through Dead. A fifth change finds 0 and is let pass.
      if (auto it = closing_.find(target); it != closing_.end() && it->second > 0) {
        --it->second;
        again = true;
      }
    }
    if (again) (void)SendUnchecked("", "Target.closeTarget", closePayload(target));
  } else if (method == "Target.targetDestroyed") {
    std::lock_guard lock(mu_);
    closing_.erase(msg.Get("params").Get("targetId").AsString());
  } else if (method == "Target.detachedFromTarget") {
    // A detach names the lost session in its parameters, while the crash event below arrives on
    // the session that crashed.
    DropSession(msg.Get("params").Get("sessionId").AsString(),
                base::Errorw(ErrTabGone, "{}: detached", ErrTabGone));
  } else if (method == "Inspector.targetCrashed") {
    DropSession(msg.Get("sessionId").AsString(),
                base::Errorw(ErrTabGone, "{}: crashed", ErrTabGone));
  }
}

}  // namespace vantle::cdp::detail
