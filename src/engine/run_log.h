// The run log: one JSON line per script request that went through Engine::Execute, appended
// to <home>/sessions/<document id>.jsonl and never read back by the daemon. It holds every
// script an agent ran, so the folder is owner-only (0700) and so is each file (0600).
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"
#include "execute/engine.h"
#include "json/value.h"

namespace vantle::engine {

// <home>/sessions/<docID>.jsonl
std::string sessionLogPath(std::string_view home, std::string_view docID);

// The line's object: "ts" (local time, RFC 3339, whole seconds), "doc", "input", "editId",
// "success", "names", "logs", "warnings", "error", "files". A list or map the result does not
// hold is null; images are left out.
json::Value runLogLine(base::SysTime now, std::string_view docPath, const execute::Request& req,
                       const execute::RunResult& res);

// Appends the line for one request to the document's run log with a single write, so that
// concurrent requests never interleave. Every failure (folder, file, encoding, write) is
// silent: the log must never change the outcome of the run.
void logSession(std::string_view home, std::string_view docID, std::string_view docPath,
                const execute::Request& req, const execute::RunResult& res,
                base::SysTime now);

}  // namespace vantle::engine
