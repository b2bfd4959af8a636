// Agent sessions on disk, so that past conversations survive a restart of the daemon and a
// later prompt can resume the backend's conversation. Per session, in the store's folder:
//   <id>.json          the session record (compact JSON), always replaced whole by rename
//   <id>.json.tmp      the record on its way to replacing the former, only between the two steps
//   <id>.events.jsonl  the event log, one event a line, appended in place
// Sessions hold prompts: the folder is made 0700 and the files 0600, whatever the umask.
//
// No store failure stops a session: writes are logged as warnings and the session goes on in
// memory. The store has no lock of its own: a session writes its files under its own lock, and
// different sessions use different files.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/event.h"
#include "agent/records.h"
#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "json/value.h"

namespace vantle::agent {

class Session;

// The session record of the metadata file. {"info", "threadId"?, "skill"?, "workDir"?}.
struct storedSession {
  SessionInfo info = {};
  std::string threadID = {};  // the backend's conversation id, to resume it
  std::string skill = {};     // digest of the skill guide the conversation was given
  std::string workDir = {};

  json::Value ToJSON() const;
  static base::Result<storedSession> FromJSON(const json::Value& v);
};

// The restart closes a run it cut off with this error.
inline constexpr std::string_view kRestartedError = "Vantle restarted while the agent was working.";

class Store : public std::enable_shared_from_this<Store> {
 public:
  enum class OpenMode { Append, Truncate };

  // A store on dir (the folder "agents" of the home folder; made on the first write). Warnings
  // go to log, by default the process's logger. Stores are held by shared_ptr: the sessions
  // they load refer back to them.
  static std::shared_ptr<Store> New(std::string dir, std::optional<base::Logger> log = {});
  Store(std::string dir, base::Logger log);

  const std::string& Dir() const { return dir_; }
  std::string metaPath(std::string_view id) const;
  std::string eventsPath(std::string_view id) const;

  // Replaces the session record: the folder (0700) when missing, the record written whole to
  // "<id>.json.tmp" (0600), then renamed over "<id>.json". The first failing step's error.
  base::Status writeMeta(const storedSession& s) const;
  // writeMeta, logging a failure ("save agent session").
  void saveMeta(const storedSession& s) const;

  // Writes events to the log, one compact JSON line each, through a buffer of 4096 bytes;
  // appends to the log or truncates it first. The file is created 0600 and closed again. On an
  // encoding or write failure the lines already written stay.
  base::Status writeEvents(std::string_view id, std::span<const Event> events, OpenMode mode) const;
  base::Status writeEvents(std::string_view id, const std::deque<Event>& events,
                           OpenMode mode) const;
  // Appends one event, logging a failure ("save agent event").
  void appendEvent(std::string_view id, const Event& e) const;

  // Every stored session, in file-name order. Only "<id>.json" files count; one that cannot
  // be read or decoded, or that names another session, is skipped with a warning ("load agent
  // session"). A missing folder gives none silently. clock stamps the sessions' new events.
  std::vector<std::shared_ptr<Session>> load(base::Clock& clock = base::RealClock());

  // One stored session: its record (with "running" false) and its events, continuing their
  // numbering. A log of more than maxEvents is cut to its last maxEvents and rewritten; a log
  // whose last run has a "prompt" but no "ended" gains the "ended" event ("stopped",
  // kRestartedError) that the restart cut off.
  base::Result<std::shared_ptr<Session>> loadSession(std::string_view id,
                                                     base::Clock& clock = base::RealClock());

  // The events of the log, oldest first; lines that do not decode are skipped. A missing log is
  // no events. A read failure (a line over 32 MiB included) is returned beside the events read
  // before it.
  std::pair<std::deque<Event>, base::Status> readEvents(std::string_view id) const;

  // Deletes the record, then the log. A missing file is fine; other failures are logged
  // ("remove agent session") and the other file is still deleted.
  void remove(std::string_view id) const;

 private:
  base::Status ensureDir() const;
  template <class Events>
  base::Status writeLines(std::string_view id, const Events& events, OpenMode mode) const;

  std::string dir_;
  base::Logger log_;
};

}  // namespace vantle::agent
