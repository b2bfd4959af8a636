// Streamed runs: a snippet that an agent is still writing runs statement by statement while it
// arrives, so the user watches the design grow, and the final call reuses what already ran.
//
// Each complete top-level statement (statements.h) runs as one step of a live edit of the open
// document (doc/live.h): the canvas sees every step through the ordinary "changed" events, and
// the whole snippet still ends as one undo step. A drawing whose markup is still arriving is
// shown as a live sketch (sketch.h). The stream never decides the outcome alone: whenever the
// final input does not continue what ran, a step failed, the live edit could not begin or the
// finish failed, the stream throws its live edit away and the final input runs from scratch as
// a plain run. Streaming changes only what the user sees meanwhile.
//
// The stream keeps one interpreter thread and one global for its whole life (js::Pinned), so
// the variables one statement defines are seen by the next; whichever thread feeds it, its
// script work is posted to that thread. Every public operation holds the stream's lock for its
// whole length, so a Finish waits for a step that a Feed is running.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "doc/live.h"
#include "execute/engine.h"
#include "execute/runtime.h"
#include "execute/script/sketch.h"
#include "json/value.h"
#include "platform/js/kept_globals.h"
#include "platform/js/pinned.h"
#include "svgx/reader.h"

namespace vantle::execute {

// What a call that fetches or writes outside data raises while the snippet is still being
// written: it runs only in the final call.
inline constexpr std::string_view kHeldMessage = "held until the execute call is made";

// For Import, ImportImage and Export, before anything else: while the run is streaming, marks
// the run held and gives the error to raise; otherwise nothing.
std::optional<std::unexpected<base::Error>> holdWhileStreaming(runtimeState& st);

class Stream {
 public:
  // Use Engine::StartStream.
  Stream(Engine& e, const base::Context& ctx, std::shared_ptr<doc::Document> d);
  // A stream dropped unfinished is aborted.
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  const std::shared_ptr<doc::Document>& Doc() const { return d_; }

  // The text written so far. Runs the statements it completes and redraws the sketch. Never
  // fails visibly: problems end the streaming and the final call runs plainly.
  void Feed(std::string_view src);
  // Whether input starts with the text that already ran.
  bool Matches(std::string_view input);
  // Runs what has not run yet, settles, commits as one undo step and answers as a plain run of
  // input would; falls back to that plain run whenever the stream cannot finish.
  RunResult Finish(const base::Context& ctx, std::string_view input);
  // Ends the stream and rolls its live edit back. Does nothing once ended.
  void Abort();

 private:
  // The accumulating parts of the run state, so that a dropped step can be undone.
  struct mark {
    size_t touched, logs, warnings, images, files, prepared, cancels;
    std::map<std::string, std::string, std::less<>> names;
    std::set<std::string, std::less<>> linkWarned;
    std::string shown;
  };

  bool begin();
  base::Status ensureRuntime();
  void run(std::string_view code);
  base::Result<std::vector<std::string>> step(schema::Document& work, std::string_view code,
                                              const std::optional<sketch>& remembered);
  void discard();
  RunResult plain(const base::Context& ctx, std::string_view input);
  mark markOf() const;
  void restore(const mark& m);
  size_t completeEndOf(std::string_view src, size_t from);
  void drawSketch();
  base::Result<std::vector<std::string>> drawStep(schema::Document& work, sketch& s,
                                                  const std::string& fn, const std::string& target,
                                                  const svgx::Result& drawing);
  // The node path a sketched call's target names ("document", a quoted id, or a variable
  // holding one).
  std::optional<std::string> sketchTarget(const std::string& expr);

  Engine& e_;
  const std::shared_ptr<doc::Document> d_;
  base::Context ctx_;
  base::CancelCauseFunc cancelRun_;
  js::Pinned pinned_;

  std::mutex mu_;
  std::unique_ptr<doc::Live> live_;
  std::unique_ptr<runtimeState> state_;
  bool runtimeBuilt_ = false;
  js::NameSet skip_;
  json::Value before_;
  std::string src_;
  size_t ran_ = 0;
  std::optional<base::Error> failed_;
  bool ended_ = false;
  bool held_ = false;
  std::optional<sketch> sketch_;
};

}  // namespace vantle::execute
