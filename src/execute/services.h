// What a run needs of the neighbouring services: the headless-browser renderer (its interface,
// render::Capturer, and render::Page live in the render component), the generation orchestrator
// and its prepared generations.
//
// Only the interfaces live here: image generation implements the orchestrator and depends on
// this component, not the other way round. The plain implementation beside them (an
// orchestrator that keeps the document's pending records but starts no background work) serves
// runs built without image generation, such as this component's tests.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "doc/document.h"
#include "doc/pending.h"
#include "layout/measure.h"
#include "render/capturer.h"
#include "schema/document.h"

namespace vantle::execute {

// A generation prepared during a run: its pending record already exists; it is launched after
// the run commits and cancelled when the run fails.
class Prepared {
 public:
  virtual ~Prepared() = default;
  // The document's pending record as it was made.
  virtual const doc::Pending& Record() const = 0;
  // Points the target in the working tree at the placeholder (run by Generate inside the run).
  virtual base::Status Apply(schema::Document& work) = 0;
  // Starts the background job. Called once, after the commit.
  virtual void Launch() = 0;
};

// Prepares, launches and cancels background generations.
class Orchestrator {
 public:
  virtual ~Orchestrator() = default;
  // Makes the pending record and the prepared generation, or refuses with the caller-facing
  // text. ctx carries the actor.
  virtual base::Result<std::shared_ptr<Prepared>> Prepare(const base::Context& ctx,
                                                          doc::Document& d, std::string_view kind,
                                                          std::string_view first,
                                                          std::string_view second,
                                                          const std::vector<std::string>& palette,
                                                          bool removeBackground) = 0;
  // Ends the prepared generation's record: its run was reverted. Null does nothing.
  virtual void Cancel(const std::shared_ptr<Prepared>& p) = 0;
  // Ends each listed record still pending (every pending record when ids is empty) as
  // "cancelled"; returns how many ended.
  virtual size_t CancelPendings(doc::Document& d, const std::vector<std::string>& ids) = 0;
};

// The error text for cancelling the generations of a reverted run.
inline constexpr std::string_view kRevertedReason = "generation cancelled (transaction reverted)";

// The orchestrator of runs built without image generation: it keeps real pending records on the
// document (so placeholders, limits and cancellation behave) but has no provider to start, so
// Launch leaves the record pending until it is cancelled.
std::shared_ptr<Orchestrator> NewRecordsOnlyOrchestrator(size_t maxPending = 8);

}  // namespace vantle::execute
