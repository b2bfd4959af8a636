// The document routes: open, create, list, read, rename and remove documents, run scripts and
// structured edits on them, step their undo history, save them, report their state and style,
// and list or cancel their pending generations.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api/server.h"
#include "base/error.h"
#include "doc/document.h"
#include "json/value.h"

namespace vantle::engine {
class Engine;
class ProjectService;
}

namespace vantle::api {

// The open document named by the path value "id"; when none is open, answers 404 "document
// not open; POST /api/documents first" and returns nullptr (the handler stops).
std::shared_ptr<doc::Document> mustDoc(Call& call);

// True, with the answer 409 "an agent is editing this project; wait for it to finish or stop
// it" written, when an agent session of the document runs, or, with none running, a script run
// by another actor than the user holds the document's writer lock right now.
bool agentEditing(Call& call, doc::Document& d);

// The body decoded as a JSON object, the way a request record is decoded: null counts as an
// empty object; a body that is not JSON, is another JSON value, or exceeds the route's limit
// answers 400 "invalid json body" (nothing written when quiet) and returns nothing.
std::optional<json::Value> decodeBody(Call& call, bool quiet = false);

// The document's pending generations as JSON, oldest first; [] when it tracks none.
json::Value pendingsJSON(doc::Document& d);

// Registers the document routes (and the style catalog) in the order of the route table: the
// documents and their scripts, edits, overviews and generations through the engine, closing,
// trashing and renaming through its projects.
base::Status RegisterDocumentRoutes(Server& server, engine::Engine& eng,
                                    engine::ProjectService& projects);

}  // namespace vantle::api
