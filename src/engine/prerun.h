// Streamed pre-runs: while an agent is still writing an `execute` call, the pieces of its script
// run statement by statement in a stream of the script engine, one stream per (document, actor).
// The final call takes the stream and lets it finish, so only the rest runs and the whole still
// commits as one undo step. Streams that nobody takes are dropped by their idle timer and their
// live edit is rolled back.
//
// The table's lock guards only its two maps. Feeding and aborting a stream happen after it is
// released: a stream that is being fed may wait for another stream's writer lock, and the table
// never waits with it. Aborts that could wait that way (the idle timer's, the table's close) run
// on threads of their own, so the clock's timer thread never blocks behind a live edit.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "agent/backend.h"
#include "base/clock.h"
#include "doc/document.h"
#include "execute/stream.h"

namespace vantle::engine {

// A stream is dropped after this long without a new piece while the agent is still writing.
inline constexpr std::chrono::seconds streamIdle{30};
// After the last piece of a call (its arguments complete) the final call must come within this.
inline constexpr std::chrono::seconds streamWritten{15};
// How long the input of a finished call keeps late pieces of that call from starting a stream.
inline constexpr std::chrono::seconds finishedMemory{30};

// The table key of a (document, actor): the document id, one zero byte, the actor.
std::string streamKey(std::string_view docID, std::string_view actor);

// The pre-run table. Held by a shared pointer: its timers reach it only through weak ones.
class streamTable : public std::enable_shared_from_this<streamTable> {
 public:
  using Starter = std::function<std::shared_ptr<execute::Stream>()>;

  // The clock is borrowed and arms the idle timers.
  explicit streamTable(base::Clock& clock) : clock_(&clock) {}
  ~streamTable();
  streamTable(const streamTable&) = delete;
  streamTable& operator=(const streamTable&) = delete;

  // Replaces the clock; only before the first piece.
  void useClock(base::Clock& clock);

  // One piece for key on the open document d: ignored when it repeats the input of a call that
  // finished less than finishedMemory ago; otherwise it feeds the key's stream of the same call
  // and document, or replaces the key's stream by a new one from start (the old one aborted).
  // The idle timer restarts: streamWritten once the call is written, else streamIdle.
  void feed(const std::string& key, const agent::Snippet& piece,
            const std::shared_ptr<doc::Document>& d, const Starter& start);

  // Records input as the key's finished input (dropping those finishedMemory old) and removes
  // the key's stream from the table, returning it (null when none waits).
  std::shared_ptr<execute::Stream> take(const std::string& key, std::string_view input);

  // Stops every timer, aborts every open stream and waits for every abort; later pieces are
  // ignored. A second call does nothing more.
  void close();

  // The number of streams waiting in the table.
  size_t open() const;

 private:
  struct openStream {
    std::string call;  // the tool call the stream belongs to
    std::shared_ptr<execute::Stream> st;
    base::Timer idle;
    base::SteadyTime due;  // when idle fires; a fire before it is an earlier, reset arming
  };
  struct finishedSnippet {
    std::string input;
    base::SteadyTime at;
  };
  struct task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // The idle timer's end: removes the key's stream when it is still this one and was not fed
  // again since the timer was armed, and aborts it. A stream taken or replaced meanwhile is
  // left alone.
  void drop(const std::string& key, const std::weak_ptr<execute::Stream>& weak);
  base::Timer arm(const std::string& key, const std::shared_ptr<execute::Stream>& st,
                  std::chrono::nanoseconds d);
  // Aborts st on a thread of its own (at once on this thread once the table has closed).
  void abortLater(std::shared_ptr<execute::Stream> st);

  mutable std::mutex mu_;  // guards the maps, the clock and closed_
  base::Clock* clock_;
  std::map<std::string, openStream, std::less<>> open_;
  std::map<std::string, finishedSnippet, std::less<>> finished_;
  bool closed_ = false;

  std::mutex tasksMu_;  // taken alone
  std::list<task> aborts_;
  bool tasksClosed_ = false;
};

}  // namespace vantle::engine
