// The agent session manager: runs coding-agent programs on documents as sessions.
//
// Least form: the backends and their sessions are not built yet, so no session ever runs and
// StopAll has nothing to cancel. The engine already owns a manager and stops it on shutdown,
// so the full manager slots in without changing its callers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace vantle::agent {

class Manager {
 public:
  explicit Manager(base::Logger log) : log_(std::move(log)) {}
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Cancels the run of every running session; without backends none runs.
  void StopAll() {}

  // The members of a session that callers read so far.
  struct SessionInfo {
    std::string ID;
    std::string DocID;
    bool Running = false;
  };
  // The session with this id; without backends no session exists.
  std::optional<SessionInfo> Get(std::string_view sessionID) const {
    (void)sessionID;
    return std::nullopt;
  }
  // The sessions on a document, most recently updated first; none without backends.
  std::vector<SessionInfo> List(std::string_view docID) const {
    (void)docID;
    return {};
  }

 private:
  base::Logger log_;
};

}  // namespace vantle::agent
