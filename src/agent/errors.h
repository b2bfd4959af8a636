// The named errors of agent sessions. Callers test for them with base::Is through any wrapping
// ("unknown agent backend: \"x\""), never by their text; the HTTP API maps each to a status.
#pragma once

#include "base/error.h"

namespace vantle::agent {

inline const base::Error ErrNoQuestion{"no such question is waiting"};
inline const base::Error ErrBadAnswer{"these answers do not fit the questions"};
inline const base::Error ErrSkipped{"the user skipped these questions"};
inline const base::Error ErrNoUser{"no user is available to answer"};
inline const base::Error ErrUnknownBackend{"unknown agent backend"};
inline const base::Error ErrNoSession{"agent session not found"};
inline const base::Error ErrBusy{
    "the agent is still working on this conversation; stop it or wait"};
inline const base::Error ErrTooManyRuns{"too many agents are running; stop one first"};
inline const base::Error ErrNotRunning{"the agent is not running"};
inline const base::Error ErrNoPermission{"no such permission request is waiting"};
inline const base::Error ErrNoSpawn{"this agent cannot start sub-agents"};
inline const base::Error ErrSpawnLimit{"no more sub-agents allowed"};

}  // namespace vantle::agent
