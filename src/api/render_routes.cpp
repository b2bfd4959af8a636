// GET /api/documents/{id}/render: one top-level node as a ready HTML page for the canvas, with
// its boxes and the prototype data of the screen. Image fills point at the daemon's asset route
// on the address it listens on, so the sandboxed frame can load them.
#include "api/render_routes.h"

#include <fmt/format.h>

#include "api/documents.h"
#include "api/respond.h"
#include "api/urlpath.h"
#include "execute/engine.h"

namespace vantle::api {

std::function<std::string(std::string_view)> assetAddress(std::string_view host,
                                                          std::string_view docID,
                                                          std::string_view token) {
  std::string base = fmt::format("http://{}/api/documents/{}/assets?url=", host, EscapeSegment(docID));
  // The query form of the token that the guard accepts: the frame cannot send headers.
  std::string suffix = token.empty() ? std::string() : "&token=" + EscapeQuery(token);
  return [base = std::move(base), suffix = std::move(suffix)](std::string_view ref) {
    return base + EscapeQuery(ref) + suffix;
  };
}

void renderRoute(Call& call, execute::Engine& exec) {
  auto d = mustDoc(call);
  if (!d) return;
  std::string node = call.req.get_param_value("node");
  if (node.empty()) return writeError(call.res, 400, "node is required");
  // On the address this server listens on, never on the Host a client named: the token rides
  // in these addresses.
  const config::Config& cfg = call.server().config();
  std::function<std::string(std::string_view)> fn;
  if (!cfg.Listen.empty()) fn = assetAddress(cfg.Listen, d->ID(), cfg.Token);
  auto rendered = exec.Render(call.Context(), *d, node, fn);
  if (!rendered) {
    std::string text = rendered.error().Text();
    return writeError(call.res, text.find("not found") != std::string::npos ? 404 : 500, text);
  }
  writeJSON(call.res, 200, rendered->ToJSON());
}

base::Status RegisterRenderRoutes(Server& s, execute::Engine& exec,
                                  engine::ProjectService& projects) {
  TRY(s.Handle("GET /api/documents/{id}/events", eventsRoute));
  TRY(s.Handle("GET /api/documents/{id}/render", WithService(exec, renderRoute)));
  TRY(s.Handle("GET /api/documents/{id}/thumbnail", WithService(projects, thumbnailRoute)));
  TRY(s.Handle("POST /api/documents/{id}/export", WithService(exec, exportRoute),
               int64_t{64} << 10));
  return base::Ok();
}

}  // namespace vantle::api
