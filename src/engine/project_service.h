// The projects of the engine, open or not: closing, trashing and renaming them from the home
// screen, their thumbnails, the images uploaded into their asset folders, and Figma imports
// into them. The document, asset, figma and thumbnail routes use it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "doc/document.h"
#include "doc/manager.h"
#include "engine/figma.h"
#include "json/value.h"

namespace vantle::figma {
struct File;
}

namespace vantle::engine {

class Engine;

// An image stored by UploadAsset: its address relative to the document ("./<asset folder>/
// <file>") and its size in pixels. JSON {"url", "width", "height"}.
struct Asset {
  std::string URL;
  double Width = 0;
  double Height = 0;
  json::Value ToJSON() const;
};

// Built by the Engine, which it borrows for the documents, the script engine, the agent
// sessions, the comment stores and structured edits; it holds no task of its own.
class ProjectService {
 public:
  explicit ProjectService(Engine& eng) : eng_(eng) {}
  ProjectService(const ProjectService&) = delete;
  ProjectService& operator=(const ProjectService&) = delete;

  // Projects by document id, open or not (projects.cpp, projects.h): RemoveProject closes the
  // project (saving it first) or, with trash, moves it to the trash and removes the daemon's
  // own data about it; RenameProject renames its file, keeps its comment store pointed at it
  // and answers its DocInfo. Both give ErrProjectBusy while an agent or a generation works on
  // it.
  base::Status RemoveProject(std::string_view id, bool trash);
  base::Result<doc::DocInfo> RenameProject(std::string_view id, std::string_view name);
  // The PNG thumbnail of a recent project, open or not (thumbnails.cpp): read from
  // <home>/cache/thumbnails/<id>.png while that file's time equals the document's, else
  // rendered at most 640 pixels on its longer side and cached. ErrNoThumbnail when the id is
  // not a recent file, the document has nothing to show or there is no renderer.
  base::Result<std::string> Thumbnail(const base::Context& ctx, std::string_view id);

  // Stores an image in d's asset folder under a fresh name made from the given name and the
  // kind the content shows (assets.cpp). Errors of the content check come back unchanged; then
  // "save image: no free file name" or "save image: <write error>".
  base::Result<Asset> UploadAsset(const doc::Document& d, std::string_view name,
                                  std::string_view data) const;

  // Puts a parsed Figma file into d as one undo step by the user (figma.cpp, figma.h): its
  // images stored as assets of d, one Figma page placed beside the content of page (the first
  // page when no page has that id), several Figma pages added as new pages. Fails with
  // ErrNotFigma when nothing can be imported, with the edit's error (ErrBadEdit) otherwise.
  base::Result<FigmaImport> ImportFigma(const base::Context& ctx, doc::Document& d,
                                        std::string_view page, const figma::File& file);
  // The move that puts the import's top-left corner figmaGap right of the page's rightmost
  // content and level with its topmost node, or at the origin on an empty page.
  std::pair<double, double> importOffset(doc::Document& d, std::string_view page,
                                         const std::vector<json::Value>& nodes) const;

 private:
  Engine& eng_;
  std::mutex thumbs_;  // one thumbnail made at a time; held across the render
};

}  // namespace vantle::engine
