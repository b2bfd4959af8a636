// The routes that give the web client what it draws and downloads, and what it follows: the
// preview page of a node (render), code and image exports, and the document event stream.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/server.h"
#include "base/error.h"
#include "doc/document.h"
#include "doc/events.h"

namespace vantle::execute {
class Engine;
}
namespace vantle::engine {
class ProjectService;
}

namespace vantle::api {

// The longest X-Vantle-Warnings value, in bytes of escaped text.
inline constexpr size_t kMaxWarningsHeader = 8192;

// The X-Vantle-Warnings value: the warnings as a JSON array of strings, escaped as a URL query
// component. Over kMaxWarningsHeader it keeps the longest prefix of the list that fits and ends
// the array with "…and N more warnings" (N: the warnings left out).
std::string warningsHeader(const std::vector<std::string>& warnings);

// The function that turns a relative asset reference of the document into the address of its
// asset route on host (the address the daemon listens on): "http://<host>/api/documents/<id>/
// assets?url=<reference>", followed by "&token=<token>" when a token is configured. Both values
// are escaped as query components, the id as a path segment.
std::function<std::string(std::string_view)> assetAddress(std::string_view host,
                                                          std::string_view docID,
                                                          std::string_view token);

// Streams d's events on call as text/event-stream: "connected" with d's revision, then every
// event of the subscription that subscribe makes, each as "data: <json>" and a blank line. The
// subscription is left however the stream ends.
void streamDocumentEvents(Call& call, doc::Document& d,
                          const std::function<doc::Subscription()>& subscribe);

// The route handlers (render_routes.cpp, export_routes.cpp, events.cpp).
void renderRoute(Call& call, execute::Engine& exec);
void thumbnailRoute(Call& call, engine::ProjectService& projects);  // thumbnail_route.cpp
void exportRoute(Call& call, execute::Engine& exec);
void eventsRoute(Call& call);

// Registers GET /api/documents/{id}/events, GET .../render, GET .../thumbnail and POST
// .../export (body up to 64 KiB), in the order of the route table.
base::Status RegisterRenderRoutes(Server& server, execute::Engine& exec,
                                  engine::ProjectService& projects);

}  // namespace vantle::api
