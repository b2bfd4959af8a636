// The comment routes: list, start, answer, resolve and delete the comment threads of an open
// document, for the person at the canvas and for agents.
#pragma once

#include "api/server.h"
#include "base/error.h"

namespace vantle::engine {
class CommentService;
}

namespace vantle::api {

// Registers the five comment routes over the engine's comment threads.
base::Status RegisterCommentRoutes(Server& server, engine::CommentService& service);

}  // namespace vantle::api
