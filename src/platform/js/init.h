// Process-wide SpiderMonkey setup. The engine must be initialised once per process before any
// context exists; Pool calls Init itself, so most code never needs this header.
#pragma once

#include "base/error.h"

namespace vantle::js {

// Initialises the engine exactly once (thread-safe). Later calls return the first outcome.
// The engine is shut down at process exit, but only when no interpreter context is still alive
// then (a leaked pool keeps the engine up rather than tearing it down under a running thread).
base::Status Init();

}  // namespace vantle::js
