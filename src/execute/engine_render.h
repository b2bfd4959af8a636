// The preview render's shared step: the bare run state that the preview, the code export and the
// image export build over a copy of the committed tree to use the run's services without
// running any script.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "execute/runtime.h"

namespace vantle::doc {
class Document;
}

namespace vantle::execute {

class Engine;

// Fills st with a copy of d's committed tree, the engine, the document and ctx; no interpreter,
// an empty names table and no requested page ("document" is the active page). Fails with
// "read document: <why>" when the tree cannot be copied.
base::Status bareState(runtimeState& st, const Engine& e, const base::Context& ctx,
                       doc::Document& d);

}  // namespace vantle::execute
