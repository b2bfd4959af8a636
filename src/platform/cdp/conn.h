// The connection to one browser over its debugging pipe: messages out, one reader thread that
// matches answers to requests by id and hands out the few events the client waits for.
// Internal to cdp.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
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

namespace vantle::cdp::detail {

// One answer to wait for: set once, by the reader, by the end of the waiter's context, or by
// the end of the connection or of the tab.
class Slot : public std::enable_shared_from_this<Slot> {
 public:
  // Only the first value counts.
  void Set(base::Result<json::Value> r);
  // Waits for the value, or for ctx to end (its error is then the value).
  base::Result<json::Value> Wait(const base::Context& ctx);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<base::Result<json::Value>> value_;
  bool ended_ = false;  // the waiter's context ended
};

class Conn {
 public:
  // Takes the descriptors: write_fd is the browser's command pipe, read_fd its answer pipe and
  // err_fd its standard error (-1 for none). Stop or the destructor closes them.
  Conn(int write_fd, int read_fd, int err_fd);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Starts the reader. on_eof runs on the reader thread when the answer pipe ends and should
  // end the connection with the reason (Fail).
  base::Status Start(std::function<void()> on_eof);

  // Sends one command (to the browser when session is empty, else to that tab session) and
  // waits for its answer's "result" until ctx ends. A protocol error answer gives
  // "<method>: <message>".
  base::Result<json::Value> Call(const base::Context& ctx, std::string_view session,
                                 std::string_view method, json::Value params);

  // Sends one command without waiting for its answer (which is dropped).
  base::Status Send(const base::Context& ctx, std::string_view session, std::string_view method,
                    json::Value params);

  // Sends a browser-level command without waiting, even after Fail (to say goodbye).
  base::Status SendFinal(std::string_view method);

  // Ends the connection: every pending and later call fails with err. The first reason wins.
  void Fail(const base::Error& err);
  // The reason the connection ended, if it has.
  std::optional<base::Error> Dead() const;

  // Asks the browser to close a tab without waiting, and to close it again should the tab still
  // commit a page: a close that arrives while the tab's navigation is under way can be lost,
  // leaving the tab open for good. Watching needs the browser's target events
  // (Target.setDiscoverTargets); a tab is watched until the browser says it is gone.
  base::Status CloseTarget(const std::string& target);
  // The same, waiting for the browser's answer until ctx ends.
  base::Result<json::Value> CloseTarget(const base::Context& ctx, const std::string& target);

  // Tab sessions: events and failures are routed by session id.
  void AddSession(const std::string& session);
  // Ends a session: its pending calls and waits fail with err (the first reason wins).
  void DropSession(const std::string& session, const base::Error& err);
  // Forgets a session for good (its tab is being destroyed); later events for it are ignored.
  void ForgetSession(const std::string& session);
  // Ok while the session and the connection are alive, else the reason.
  base::Status SessionErr(const std::string& session) const;

  // A slot set by the session's next "Page.loadEventFired" (registered before navigating, so
  // an early event is not missed). Forget it with ForgetLoad when giving up.
  base::Result<std::shared_ptr<Slot>> ExpectLoad(const std::string& session);
  void ForgetLoad(const std::string& session, const std::shared_ptr<Slot>& slot);

  // Hands each "Fetch.requestPaused" event of the session to fn (its "params"), on the reader
  // thread and outside the connection's lock; fn may Send but must not wait for an answer.
  using PausedHandler = std::function<void(Conn& conn, const json::Value& params)>;
  void OnRequestPaused(const std::string& session, PausedHandler fn);

  // The last bytes the browser wrote to its standard error.
  std::string StderrTail() const;

  // Stops the reader (it drains what standard error still holds first), joins it and closes
  // the descriptors.
  void Stop();

 private:
  struct Pending {
    std::shared_ptr<Slot> slot;  // null: nobody waits (Send)
    std::string session;
    std::string method;
  };
  struct Session {
    std::optional<base::Error> gone;
    std::vector<std::shared_ptr<Slot>> loads;
    std::shared_ptr<const PausedHandler> paused;
  };

  // Sends without waiting, whatever state the session is in (a tab being closed still gets
  // its answers); on a dead connection only when final.
  base::Status SendUnchecked(std::string_view session, std::string_view method,
                             json::Value params, bool final = false);
  // Keeps a tab asked to close until the browser says it is gone.
  void WatchClose(const std::string& target);
  // Writes one message; refuses on a dead connection unless final.
  base::Status Write(const base::Context& ctx, const std::string& text, bool final = false);
  void Read(std::function<void()> on_eof);
  void Dispatch(std::string_view text);
  void KeepStderr(std::string_view chunk);
  void DrainStderr();
  base::Result<int64_t> Register(std::string_view session, std::string_view method,
                                 std::shared_ptr<Slot> slot);
  void Unregister(int64_t id);

  int write_fd_;
  int read_fd_;
  int err_fd_;
  int wake_fd_;

  mutable std::mutex mu_;  // everything below but the write lock and the reader
  int64_t next_id_ = 0;
  std::map<int64_t, Pending> pending_;
  std::map<std::string, Session, std::less<>> sessions_;
  // Tabs asked to close, until they are gone, with how often each may still be closed again.
  std::map<std::string, int, std::less<>> closing_;
  std::optional<base::Error> dead_;
  std::string err_tail_;

  std::mutex write_mu_;  // one message at a time on the command pipe
  std::jthread reader_;
};

}  // namespace vantle::cdp::detail
