// The files of a document's asset folder, as rendered pages and the web client show them, and
// image uploads into that folder.
#pragma once

#include <cstdint>

#include "api/server.h"
#include "assets/assets.h"
#include "base/error.h"

namespace vantle::engine {
class ProjectService;
}

namespace vantle::api {

// The largest upload body: MaxSize of file data in base64, plus room for the rest of the JSON
// (27,966,120 bytes).
inline constexpr int64_t kAssetUploadLimit = static_cast<int64_t>(assets::MaxSize / 3 * 4) + 4096;

// The Content-Type of an asset by its lower-cased extension; "" when the extension is not one
// of the image kinds.
std::string_view assetContentType(std::string_view path);

// GET /api/documents/{id}/assets?url=... and POST /api/documents/{id}/assets.
void getAssetRoute(Call& call);
void uploadAssetRoute(Call& call, engine::ProjectService& projects);

// Registers both routes, the upload with its body limit.
base::Status RegisterAssetRoutes(Server& server, engine::ProjectService& projects);

}  // namespace vantle::api
