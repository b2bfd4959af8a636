#include "api/comments.h"

#include <optional>
#include <string>
#include <utility>

#include "api/documents.h"
#include "api/guard.h"
#include "api/respond.h"
#include "comments/comments.h"
#include "comments/records.h"
#include "doc/actor.h"
#include "engine/comment_service.h"
#include "json/value.h"

namespace vantle::api {
namespace {

// Comment bodies are short notes: 4000 characters at most, so this leaves plenty of room.
constexpr int64_t kCommentBody = 65536;
constexpr std::string_view kInvalidCommentBody = "invalid json body";

// Who is speaking: an agent named by a well-formed X-Vantle-Agent (every caller has passed the
// token guard already, so the session is not looked up), any other agent when "by" says so,
// else the person at the canvas.
struct Commenter {
  std::string actor;
  bool agent = false;
};
Commenter commenter(Call& call, std::string_view by) {
  std::string header = call.req.get_header_value("X-Vantle-Agent");
  if (WellFormedAgent(header)) return {std::move(header), true};
  if (by == "agent") return {"external", true};
  return {"user", false};
}

// The status of a comment error; the answer carries the error's own text.
void commentError(Call& call, const base::Error& err) {
  static const ErrorStatus table[] = {
      {&comments::ErrNotFound, 404}, {&comments::ErrEmpty, 400},    {&comments::ErrTooLong, 400},
      {&engine::ErrNoLayer, 400},    {&comments::ErrNotAuthor, 403}, {&comments::ErrBroken, 409},
      {&comments::ErrFull, 409},
  };
  writeError(call.res, StatusFor(err, table), err.Text());
}

// The members of the comment requests: "anchor", "body", "by" and "resolved".
struct CommentRequest {
  comments::Anchor anchor = {};
  std::string body = {};
  std::string by = {};
  bool resolved = false;
};

// The body as a comment request; answers 400 "invalid json body" and gives nothing when it is
// not a JSON object within the limit or a member has the wrong kind.
std::optional<CommentRequest> decodeComment(Call& call) {
  auto body = decodeBody(call, /*quiet=*/true);
  CommentRequest req;
  bool ok = body.has_value();
  const auto text = [&](std::string_view key, std::string& out) {
    const json::Value* v = body->Find(key);
    if (!v || v->IsNull()) return;
    if (v->IsString()) {
      out = v->AsString();
    } else {
      ok = false;
    }
  };
  if (ok) {
    text("body", req.body);
    text("by", req.by);
    if (const json::Value* v = body->Find("resolved"); v && !v->IsNull()) {
      if (v->IsBool()) {
        req.resolved = v->AsBool();
      } else {
        ok = false;
      }
    }
    if (const json::Value* v = body->Find("anchor"); ok && v && !v->IsNull()) {
      auto anchor = v->IsObject() ? comments::decodeAnchor(*v, "anchor")
                                  : base::Result<comments::Anchor>(base::Fail("not an object"));
      if (anchor) {
        req.anchor = std::move(*anchor);
      } else {
        ok = false;
      }
    }
  }
  if (!ok) {
    writeError(call.res, 400, kInvalidCommentBody);
    return std::nullopt;
  }
  return req;
}

void list(Call& call, engine::CommentService& service) {
  auto d = mustDoc(call);
  if (!d) return;
  if (!call.req.get_param_value("agent").empty()) {
    base::Context ctx = doc::WithActor(call.Context(), commenter(call, "agent").actor);
    const bool resolved = !call.req.get_param_value("resolved").empty();
    auto view = service.AgentComments(ctx, *d, call.req.get_param_value("page"), resolved);
    if (!view) return commentError(call, view.error());
    return writeJSON(call.res, 200, *view);
  }
  auto threads = service.Store(*d)->Threads();
  if (!threads) return commentError(call, threads.error());
  json::Value items = json::Value::Array();
  for (const comments::Thread& t : *threads) items.Push(t.ToJSON());
  writeJSON(call.res, 200, json::Value::Record({{"threads", std::move(items)}}));
}

void start(Call& call, engine::CommentService& service) {
  auto d = mustDoc(call);
  if (!d) return;
  auto req = decodeComment(call);
  if (!req) return;
  base::Context ctx = doc::WithActor(call.Context(), commenter(call, req->by).actor);
  auto t = service.StartComment(ctx, *d, std::move(req->anchor), req->body);
  if (!t) return commentError(call, t.error());
  writeJSON(call.res, 201, t->ToJSON());
}

void reply(Call& call, engine::CommentService& service) {
  auto d = mustDoc(call);
  if (!d) return;
  auto req = decodeComment(call);
  if (!req) return;
  base::Context ctx = doc::WithActor(call.Context(), commenter(call, req->by).actor);
  auto t = service.ReplyComment(ctx, *d, call.PathValue("thread"), req->body);
  if (!t) return commentError(call, t.error());
  writeJSON(call.res, 200, t->ToJSON());
}

void resolve(Call& call, engine::CommentService& service) {
  auto d = mustDoc(call);
  if (!d) return;
  auto req = decodeComment(call);
  if (!req) return;
  if (commenter(call, req->by).agent) {
    return writeError(call.res, 403, "only people resolve comment threads; reply instead");
  }
  auto t = service.ResolveComment(call.Context(), *d, call.PathValue("thread"), req->resolved);
  if (!t) return commentError(call, t.error());
  writeJSON(call.res, 200, t->ToJSON());
}

void remove(Call& call, engine::CommentService& service) {
  auto d = mustDoc(call);
  if (!d) return;
  base::Context ctx = doc::WithActor(call.Context(), commenter(call, "").actor);
  auto done =
      service.DeleteComment(ctx, *d, call.PathValue("thread"), call.PathValue("comment"));
  if (!done) return commentError(call, done.error());
  call.res.status = 204;
}

}  // namespace

base::Status RegisterCommentRoutes(Server& s, engine::CommentService& service) {
  TRY(s.Handle("GET /api/documents/{id}/comments", WithService(service, list)));
  TRY(s.Handle("POST /api/documents/{id}/comments", WithService(service, start), kCommentBody));
  TRY(s.Handle("POST /api/documents/{id}/comments/{thread}", WithService(service, reply),
               kCommentBody));
  TRY(s.Handle("POST /api/documents/{id}/comments/{thread}/resolve", WithService(service, resolve),
               kCommentBody));
  TRY(s.Handle("DELETE /api/documents/{id}/comments/{thread}/{comment}",
               WithService(service, remove)));
  return base::Ok();
}

}  // namespace vantle::api
