// GET /api/documents/{id}/thumbnail: the home screen's picture of a project, open or not.
#include <string>

#include "api/render_routes.h"
#include "api/respond.h"
#include "engine/project_service.h"
#include "engine/projects.h"

namespace vantle::api {

// A project without a thumbnail is an expected case, answered 404 and not logged. Other failures
// are logged with the project's id and cause, while the caller gets only a general message.
void thumbnailRoute(Call& call, engine::ProjectService& projects) {
  const std::string id = call.PathValue("id");
  auto png = projects.Thumbnail(call.Context(), id);
  if (!png) {
    if (base::Is(png.error(), engine::ErrNoThumbnail)) {
      return writeError(call.res, 404, engine::ErrNoThumbnail.Text());
    }
    call.server().log().Warn("thumbnail", {{"id", id}, {"error", png.error()}});
    return writeError(call.res, 500, "could not render the thumbnail");
  }
  // The browser may store the picture but has to check with the server before reusing it.
  call.res.set_header("Cache-Control", "no-cache");
  call.res.status = 200;
  call.res.set_content(std::move(*png), "image/png");
}

}  // namespace vantle::api
