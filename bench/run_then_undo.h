// One timed run of a snippet on a document, undone outside the timing so that every iteration
// starts from the same tree.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/context.h"
#include "doc/document.h"
#include "execute/engine.h"

namespace vantle::bench {

// False, with the error reported on state, when the run or its undo failed: the caller's loop
// ends then. ran receives the run's result; undoMs the undo's own time.
inline bool RunThenUndo(benchmark::State& state, execute::Engine& engine, doc::Document& d,
                        const base::Context& ctx, const std::string& snippet,
                        execute::RunResult* ran = nullptr, double* undoMs = nullptr) {
  execute::Request req;
  req.input = snippet;
  execute::RunResult r = engine.Run(ctx, d, req);
  state.PauseTiming();
  bool ok = r.success;
  if (!ok) {
    state.SkipWithError(r.error.c_str());
  } else {
    const auto undoStart = std::chrono::steady_clock::now();
    auto undone = d.Undo();
    if (undoMs != nullptr) {
      *undoMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - undoStart)
                    .count();
    }
    if (!undone) {
      state.SkipWithError(undone.error().Text().c_str());
      ok = false;
    }
  }
  if (ran != nullptr) *ran = std::move(r);
  state.ResumeTiming();
  return ok;
}

}  // namespace vantle::bench
