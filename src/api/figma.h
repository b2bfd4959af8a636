// The Figma import route: a .fig file in base64 or a selection copied from Figma, read and
// put into an open document as one undo step.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "api/server.h"
#include "base/error.h"

namespace vantle::engine {
class ProjectService;
}

namespace vantle::api {

// The largest import body: 100 MiB of file data in base64, plus room for the rest of the JSON
// (139,814,228 bytes).
inline constexpr int64_t kFigmaUploadLimit = (int64_t{100} << 20) / 3 * 4 + 4096;

// The status and message for a failure to read or import Figma data, by the named errors it
// wraps: a FigJam board 422, data that is not Figma (the reader's or the import's error) 415,
// a refused edit 422 with its own text, anything else 400 with the text after "could not read
// the Figma data: ".
std::pair<int, std::string> figmaFailure(const base::Error& err);

// POST /api/documents/{id}/figma.
void importFigmaRoute(Call& call, engine::ProjectService& projects);

// Registers the route with its body limit.
base::Status RegisterFigmaRoutes(Server& server, engine::ProjectService& projects);

}  // namespace vantle::api
