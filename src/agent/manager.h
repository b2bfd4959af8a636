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

// One model a backend offers.
struct Model {
  std::string ID = {};
  std::string Name = {};  // display name; may be empty
  std::string Description = {};
  bool TextOnly = false;
  std::string DefinedIn = {};
};

// What the last probe of a backend found.
struct Status {
  std::string ID = {};
  std::string Name = {};  // display name
  bool Available = false;
  std::string Version = {};
  std::string Detail = {};
  std::vector<Model> Models = {};
  std::string DefaultModel = {};
};

// One open comment thread in the digest an agent's prompt carries.
struct Comment {
  std::string ThreadID = {};
  std::string NodeID = {};
  std::string NodeName = {};  // only when the node is a layer
  std::string Author = {};    // of the first comment
  std::string Body = {};      // of the first comment
  int Replies = 0;       // comments after the first
};

class Manager {
 public:
  explicit Manager(base::Logger log) : log_(std::move(log)) {}
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Cancels the run of every running session; without backends none runs.
  void StopAll() {}

  // The members of a session that callers read so far.
  struct SessionInfo {
    std::string ID = {};
    std::string DocID = {};
    std::string Backend = {};  // backend id
    std::string Model = {};    // empty: the backend's default model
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
  // The last probe of a backend; never probes. Without backends nothing was probed.
  std::optional<Status> Probed(std::string_view backendID) const {
    (void)backendID;
    return std::nullopt;
  }
  // The backend's display name, or the id itself when no such backend exists.
  std::string BackendName(std::string_view backendID) const { return std::string(backendID); }

 private:
  base::Logger log_;
};

}  // namespace vantle::agent
