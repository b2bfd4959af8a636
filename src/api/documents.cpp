/*
 * Serves the document routes: open, read, rename and remove projects, run scripts and edits, undo,
 * save, and report state, style and pending generations. A handler usually resolves its document
 * with mustDoc, decodes the body, checks member types, calls the engine or the document, and turns
 * a failure into a status with an error text. The helpers that can refuse a request write the
 * answer themselves, so a handler returns at once when they give nothing. RegisterDocumentRoutes
 * binds the handlers to their paths and body limits.
 */
#include "api/documents.h"

#include <cmath>
#include <string>
#include <vector>

#include "api/guard.h"
#include "api/respond.h"
#include "base/strings.h"
#include "doc/actor.h"
#include "doc/identity.h"
#include "doc/locks.h"
#include "doc/manager.h"
#include "doc/names.h"
#include "doc/pending.h"
#include "engine/edit_ops.h"
#include "engine/engine.h"
#include "engine/projects.h"
#include "execute/engine.h"
#include "json/value.h"
#include "styles/styles.h"

namespace vantle::api {

namespace {

// Used both for a body that is not a JSON object and for a member of the wrong type, so clients
// see one message for either.
constexpr std::string_view kInvalidDocumentBody = "invalid json body";

// The text member key of a decoded body: "" when absent or null; nothing when of another type
// (the body then does not fit its record).
std::optional<std::string> textMember(const json::Value& body, std::string_view key) {
  const json::Value* v = body.Find(key);
  if (!v || v->IsNull()) return std::string();
  if (!v->IsString()) return std::nullopt;
  return v->AsString();
}

// Works for any item type with a ToJSON method; an empty list gives [] and not null.
template <class T>
json::Value listJSON(const std::vector<T>& items) {
  json::Value out = json::Value::Array();
  for (const T& it : items) out.Push(it.ToJSON());
  return out;
}

// ---- documents ----

void listDocuments(Call& call, engine::Engine& eng) {
  auto& docs = eng.Docs();
  auto recents = docs.Recents();
  json::Value recentList = nullptr;  // no usable recents file reads as null
  if (!recents.empty()) {
    recentList = json::Value::Array();
    for (auto& p : recents) recentList.Push(json::Value(p));
  }
  writeJSON(call.res, 200,
            json::Value::Record({{"documents", listJSON(docs.List())},
                                 {"recents", recentList},
                                 {"files", listJSON(docs.RecentFiles())}}));
}

// A path opens an existing file and a name creates a new document. When both are sent the path
// wins and the name is ignored.
void openDocument(Call& call, engine::Engine& eng) {
  auto body = decodeBody(call);
  // decodeBody has already written the 400; writing here again would replace its answer.
  if (!body) return;
  auto path = textMember(*body, "path");
  auto name = textMember(*body, "name");
  if (!path || !name) return writeError(call.res, 400, kInvalidDocumentBody);
  // A result needs a starting value; both branches that reach the check below overwrite this one.
  base::Result<std::shared_ptr<doc::Document>> d = base::Fail("provide path or name");
  if (!path->empty()) {
    // The path is checked before the engine sees it, so a relative one is refused here with a 400.
    if (auto st = doc::CheckDocumentPath(*path, /*absolute=*/true); !st) {
      return writeError(call.res, 400, st.error().Text());
    }
    d = eng.Open(call.Context(), *path);
  } else if (!name->empty()) {
    d = eng.Create(call.Context(), *name);
  } else {
    return writeError(call.res, 400, "provide path or name");
  }
  if (!d) {
    // Busy is told apart as 409, since the same request may succeed later; other failures are put
    // down to the request.
    int status = base::As<doc::BusyError>(d.error()) ? 409 : 400;
    return writeError(call.res, status, d.error().Text());
  }
  writeJSON(call.res, 200, (*d)->Info().ToJSON());
}

void getDocument(Call& call) {
  auto d = mustDoc(call);
  if (!d) return;
  auto content = d->Content();
  // The document is open at this point, so failing to produce its content is the server's error
  // and not the caller's.
  if (!content) return writeError(call.res, 500, content.error().Text());
  writeJSON(call.res, 200,
            json::Value::Record({{"info", d->Info().ToJSON()},
                                 {"content", *content},
                                 {"pending", pendingsJSON(*d)}}));
}

void removeDocument(Call& call, engine::ProjectService& projects) {
  // Only the exact value "1" asks for the trash; "true" or a missing parameter does not. The
  // answer repeats the choice as "trashed".
  bool trash = call.req.get_param_value("trash") == "1";
  auto removed = projects.RemoveProject(call.PathValue("id"), trash);
  if (!removed) {
    static const ErrorStatus table[] = {{&doc::ErrUnknownDocument, 404},
                                        {&doc::ErrNotManaged, 400},
                                        {&engine::ErrProjectBusy, 409}};
    return writeError(call.res, StatusFor(removed.error(), table), removed.error().Text());
  }
  writeJSON(call.res, 200, json::Value::Record({{"removed", true}, {"trashed", trash}}));
}

// Every unusable body gets the same hint: one that is not JSON, one without a name, and one whose
// name is blank or not text. Quiet decoding keeps decodeBody from writing its own message first.
void renameDocument(Call& call, engine::ProjectService& projects) {
  constexpr std::string_view kSendName = R"(send {"name": "new project name"})";
  auto body = decodeBody(call, /*quiet=*/true);
  std::optional<std::string> name;
  if (body) name = textMember(*body, "name");
  if (!name || base::TrimSpace(*name).empty()) return writeError(call.res, 400, kSendName);
  // Trimming above only tests for a blank name; the service receives the name as it was sent.
  auto info = projects.RenameProject(call.PathValue("id"), *name);
  if (!info) {
    const base::Error& err = info.error();
    int status = 500;
    // A busy document is reported by an error type, the other cases by fixed error values, so it
    // is matched here before the table is used.
    if (base::As<doc::BusyError>(err)) {
      status = 409;
    } else {
      static const ErrorStatus table[] = {{&doc::ErrUnknownDocument, 404},
                                          {&doc::ErrNameTaken, 409},
                                          {&engine::ErrProjectBusy, 409}};
      status = StatusFor(err, table);
    }
    return writeError(call.res, status, err.Text());
  }
  writeJSON(call.res, 200, json::Value::Record({{"info", info->ToJSON()}}));
}

// ---- runs and edits ----

// The body as an execute request; nothing when a member has the wrong type.
std::optional<execute::Request> executeRequest(const json::Value& body) {
  // Types are checked here before FromJSON reads the body, and one misfit refuses the whole
  // request: {"edits": [{"find": 1}]} gives nothing. Null is accepted for a member, for the list
  // and for an item in it.
  for (std::string_view key : {"input", "editId", "page"}) {
    if (!textMember(body, key)) return std::nullopt;
  }
  if (const json::Value* edits = body.Find("edits"); edits && !edits->IsNull()) {
    if (!edits->IsArray()) return std::nullopt;
    for (const auto& e : edits->Items()) {
      if (!e.IsObject() && !e.IsNull()) return std::nullopt;
      if (e.IsObject() && (!textMember(e, "find") || !textMember(e, "replace"))) {
        return std::nullopt;
      }
      if (e.IsObject()) {
        const json::Value* all = e.Find("all");
        if (all && !all->IsNull() && !all->IsBool()) return std::nullopt;
      }
    }
  }
  return execute::Request::FromJSON(body);
}

// Unlike edit and step, this does not refuse while an agent is editing, because agents make their
// changes through it.
void executeRoute(Call& call, engine::Engine& eng) {
  auto d = mustDoc(call);
  if (!d) return;
  auto body = decodeBody(call);
  if (!body) return;
  auto req = executeRequest(*body);
  if (!req) return writeError(call.res, 400, kInvalidDocumentBody);
  std::string header = call.req.get_header_value("X-Vantle-Agent");
  std::string actor = "external";
  // The header counts only when it is well formed and names a session the engine knows. Otherwise
  // the run is recorded as "external", so a made-up id cannot become the actor.
  if (WellFormedAgent(header) && eng.AgentRuns().Agents().Get(header)) actor = header;
  base::Context ctx = doc::WithActor(call.Context(), actor);
  execute::RunResult result = eng.Execute(ctx, *d, *req);
  // Every interpreter is held by other runs: nothing ran, and the same request may come again.
  if (result.busy) return writeError(call.res, 503, result.error);
  // A script that failed still answers 200 and carries its error inside the result.
  writeJSON(call.res, 200, result.ToJSON());
}

// The decoded edit body.
struct editBody {
  std::vector<engine::EditOp> ops;
  // Empty when the body names no page.
  std::string page;
  // Left unset when the body has none, and the edit is then applied without comparing revisions.
  std::optional<int64_t> baseRevision;
};

// Missing or null ops give an empty list. A single operation that does not decode refuses the
// whole body, so a list is never applied in part because of its form.
std::optional<editBody> decodeEdit(const json::Value& body) {
  editBody out;
  auto page = textMember(body, "page");
  if (!page) return std::nullopt;
  out.page = *page;
  if (const json::Value* ops = body.Find("ops"); ops && !ops->IsNull()) {
    if (!ops->IsArray()) return std::nullopt;
    for (const auto& item : ops->Items()) {
      auto op = engine::EditOp::FromJSON(item);
      if (!op) return std::nullopt;
      out.ops.push_back(std::move(*op));
    }
  }
  if (const json::Value* base = body.Find("baseRevision"); base && !base->IsNull()) {
    // A value that is not a number becomes NAN, so the one test below refuses it together with
    // infinities and fractions: 7 passes, 7.5 does not. The bound lies just under 2^63, about
    // 9.22e18, which keeps the cast to int64_t defined.
    double n = base->IsNumber() ? base->AsNumber() : NAN;
    if (!std::isfinite(n) || n != std::trunc(n) || std::fabs(n) > 9.2e18) return std::nullopt;
    out.baseRevision = static_cast<int64_t>(n);
  }
  return out;
}

void edit(Call& call, engine::Engine& eng) {
  auto d = mustDoc(call);
  // Either helper has already answered when it stops the request: 404 for no document, 409 for an
  // agent at work.
  if (!d || agentEditing(call, *d)) return;
  auto body = decodeBody(call);
  if (!body) return;
  auto req = decodeEdit(*body);
  if (!req) return writeError(call.res, 400, kInvalidDocumentBody);
  // Guards against edits built on an old view: a client that last saw revision 7 gets 409 once the
  // document is at 8, and nothing is applied.
  if (req->baseRevision && *req->baseRevision != d->Revision()) {
    return writeError(call.res, 409,
                      "the project changed since you last saw it; look again and retry");
  }
  auto result = eng.EditOn(call.Context(), *d, req->page, req->ops);
  if (!result) {
    // As for a script: every interpreter is held by other runs, nothing changed, ask again.
    const int status = base::Is(result.error(), execute::ErrBusy) ? 503 : 400;
    return writeError(call.res, status, result.error().Text());
  }
  writeJSON(call.res, 200, result->ToJSON());
}

// Undo and redo differ only in the call they make. A refused step, such as one with nothing to go
// back to, answers 400 with the document's own reason.
void step(Call& call, bool undo) {
  auto d = mustDoc(call);
  if (!d || agentEditing(call, *d)) return;
  auto stepped = undo ? d->Undo() : d->Redo();
  if (!stepped) return writeError(call.res, 400, stepped.error().Text());
  writeJSON(call.res, 200, d->Info().ToJSON());
}

// Saving is allowed while an agent is editing, since it does not go through agentEditing.
void save(Call& call) {
  auto d = mustDoc(call);
  if (!d) return;
  if (auto saved = d->Save(); !saved) return writeError(call.res, 500, saved.error().Text());
  writeJSON(call.res, 200, d->Info().ToJSON());
}

// ---- state, view and style ----

void state(Call& call, engine::Engine& eng) {
  auto d = mustDoc(call);
  if (!d) return;
  // A page in the query comes before the one remembered for the caller.
  std::string page = call.req.get_param_value("page");
  // The caller's page: deliberately the raw header, so an agent's tool server finds its page
  // even before its session is known here.
  if (page.empty()) page = d->PageFor(call.req.get_header_value("X-Vantle-Agent"));
  auto overview = eng.AppStateOn(call.Context(), *d, page);
  if (!overview) return writeError(call.res, 500, overview.error().Text());
  writeJSON(call.res, 200, *overview);
}

void view(Call& call) {
  auto d = mustDoc(call);
  if (!d) return;
  auto body = decodeBody(call);
  if (!body) return;
  auto page = textMember(*body, "page");
  if (!page) return writeError(call.res, 400, kInvalidDocumentBody);
  // Only the type was checked: a missing page arrives here as an empty string.
  d->SetViewedPage(*page);
  call.res.status = 204;
}

void style(Call& call, engine::Engine& eng) {
  auto d = mustDoc(call);
  if (!d) return;
  auto st = eng.Style(call.Context(), *d);
  if (!st) return writeError(call.res, 400, st.error().Text());
  writeJSON(call.res, 200, *st);
}

void styleCatalog(Call& call) {
  writeJSON(call.res, 200, json::Value::Record({{"styles", listJSON(styles::Catalog())}}));
}

// ---- pending generations ----

void pending(Call& call) {
  auto d = mustDoc(call);
  if (!d) return;
  writeJSON(call.res, 200, json::Value::Record({{"pending", pendingsJSON(*d)}}));
}

// Serves both DELETE routes; the one without an id in its path leaves pid empty.
void cancelPending(Call& call, engine::Engine& eng) {
  auto d = mustDoc(call);
  if (!d) return;
  std::string pid = call.PathValue("pid");
  std::vector<std::string> ids;
  if (!pid.empty()) ids.push_back(pid);  // none: every pending generation
  size_t cancelled = 0;
  // There may be no generation service; the answer is then a count of 0 and not an error.
  if (auto& gen = eng.Generate()) cancelled = gen->CancelPendings(*d, ids);
  // The pending list is read after cancelling, so it shows what is left.
  writeJSON(call.res, 200,
            json::Value::Record({{"cancelled", cancelled}, {"pending", pendingsJSON(*d)}}));
}

}  // namespace

// Finds only documents that are open now. On null the 404 is already written and the caller must
// just return.
std::shared_ptr<doc::Document> mustDoc(Call& call) {
  auto d = call.server().engine()->Docs().Get(call.PathValue("id"));
  if (!d) writeError(call.res, 404, "document not open; POST /api/documents first");
  return d;
}

// True means the 409 has been written. Two sources are asked: the agent sessions editing this
// document, then the document's own editor, where any name but "user" counts as an agent. The
// second catches editors that have no session in the first.
bool agentEditing(Call& call, doc::Document& d) {
  bool running = !call.server().engine()->AgentRuns().Agents().Editing(d.ID()).empty();
  if (!running) {
    std::string editor = d.Editor();
    running = !editor.empty() && editor != "user";
  }
  if (running) {
    writeError(call.res, 409, "an agent is editing this project; wait for it to finish or stop it");
  }
  return running;
}

// On success the result is an object: a null body becomes an empty one, so handlers see its
// members as absent. Arrays, numbers and text are refused like broken JSON. With quiet set nothing
// is written, and the caller must answer.
std::optional<json::Value> decodeBody(Call& call, bool quiet) {
  auto body = call.JSONBody();
  if (body && body->IsNull()) return json::Value::Object();
  if (body && body->IsObject()) return std::move(*body);
  if (!quiet) writeError(call.res, 400, kInvalidDocumentBody);
  return std::nullopt;
}

json::Value pendingsJSON(doc::Document& d) {
  json::Value out = json::Value::Array();
  // A document without a table has nothing pending and gives [].
  if (doc::PendingTable* table = doc::PendingsOf(d)) {
    for (const auto& p : table->Pendings()) out.Push(p.ToJSON());
  }
  return out;
}

// TRY returns at the first route that fails to register, so an error leaves the earlier routes in
// place. The services are handed to the handlers by reference and have to outlive the server's use
// of them.
base::Status RegisterDocumentRoutes(Server& s, engine::Engine& eng,
                                    engine::ProjectService& projects) {
  constexpr int64_t kBody = kDefaultBodyLimit;
  TRY(s.Handle("GET /api/documents", WithService(eng, listDocuments)));
  TRY(s.Handle("POST /api/documents", WithService(eng, openDocument), kBody));
  TRY(s.Handle("GET /api/documents/{id}", getDocument));
  TRY(s.Handle("DELETE /api/documents/{id}", WithService(projects, removeDocument)));
  TRY(s.Handle("PATCH /api/documents/{id}", WithService(projects, renameDocument), kBody));
  TRY(s.Handle("POST /api/documents/{id}/execute", WithService(eng, executeRoute), kBody));
  // Edit lists come from the web client's gestures and pastes: a pasted page of thousands of
  // layers is a few megabytes. Beyond this a body is refused (413) without being kept.
  constexpr int64_t kEditBody = int64_t{64} << 20;
  TRY(s.Handle("POST /api/documents/{id}/edit", WithService(eng, edit), kEditBody));
  TRY(s.Handle("POST /api/documents/{id}/undo", [](Call& c) { step(c, true); }));
  TRY(s.Handle("POST /api/documents/{id}/redo", [](Call& c) { step(c, false); }));
  TRY(s.Handle("POST /api/documents/{id}/save", save));
  TRY(s.Handle("GET /api/documents/{id}/state", WithService(eng, state)));
  TRY(s.Handle("POST /api/documents/{id}/view", view, kBody));
  TRY(s.Handle("GET /api/documents/{id}/style", WithService(eng, style)));
  TRY(s.Handle("GET /api/styles", styleCatalog));
  TRY(s.Handle("GET /api/documents/{id}/pending", pending));
  TRY(s.Handle("DELETE /api/documents/{id}/pending", WithService(eng, cancelPending)));
  TRY(s.Handle("DELETE /api/documents/{id}/pending/{pid}", WithService(eng, cancelPending)));
  return base::Ok();
}

}  // namespace vantle::api
