#include "engine/projects.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/strings.h"
#include "comments/comments.h"
#include "doc/identity.h"
#include "doc/names.h"
#include "agent/manager.h"
#include "engine/agent_service.h"
#include "engine/comment_service.h"
#include "engine/engine.h"
#include "engine/project_service.h"
#include "engine/run_log.h"
#include "fsx/oserror.h"
#include "fsx/remove_tree.h"
#include "fsx/path.h"

namespace vantle::engine {

namespace {

// True when an agent session of the document runs, or the open document still waits for a
// generation. Read without any engine lock: a run starting right after is not prevented.
bool busy(Engine& e, std::string_view id) {
  if (!e.AgentRuns().Agents().Editing(id).empty()) return true;
  auto d = e.Docs().Get(id);
  return d && d->Pendings().Generating();
}

// Drops the daemon's own data about a trashed project: its idle agent sessions, run log,
// cached thumbnail and prompt uploads. Failures are logged only: the project is gone already.
void forgetProjectData(Engine& e, std::string_view id) {
  e.AgentRuns().Agents().ForgetDoc(id);
  const std::string& home = e.Cfg()->Home;
  for (const std::string& path :
       {sessionLogPath(home, id), fsx::Join({home, "cache", "thumbnails", std::string(id) + ".png"})}) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      e.log().Warn("remove project data",
                   {{"path", path}, {"error", fsx::PathError("remove", path, errno)}});
    }
  }
  if (auto s = fsx::RemoveTree(fsx::Join({home, "uploads", id})); !s) {
    e.log().Warn("remove project uploads", {{"doc", id}, {"error", s.error()}});
  }
}

}  // namespace

base::Status ProjectService::RemoveProject(std::string_view id, bool trash) {
  doc::Manager& docs = eng_.Docs();
  std::string path = docs.PathFor(id);
  if (path.empty()) return base::Fail(doc::ErrUnknownDocument);
  if (trash && !docs.Managed(path)) return base::Fail(doc::ErrNotManaged);
  if (busy(eng_, id)) return base::Fail(ErrProjectBusy);
  if (!trash) {
    // Closing keeps the file, so it must hold the last changes; trashing discards them.
    if (auto d = docs.Get(id); d && d->Info().Dirty) {
      if (auto saved = d->Save(); !saved) {
        return base::Fail(base::Wrap("save before closing", saved.error()));
      }
    }
  }
  docs.Forget(id);
  if (trash) {
    TRY(docs.Trash(path));
    forgetProjectData(eng_, id);
  }
  return base::Ok();
}

base::Result<doc::DocInfo> ProjectService::RenameProject(std::string_view id,
                                                         std::string_view name) {
  doc::Manager& docs = eng_.Docs();
  const std::string path = docs.PathFor(id);
  if (path.empty()) return base::Fail(doc::ErrUnknownDocument);
  if (busy(eng_, id)) return base::Fail(ErrProjectBusy);

  // The document manager only tests the document file's name; a comment sidecar left at the
  // target (of a project removed by hand) would otherwise be taken over by this one.
  const std::string base = fsx::Base(path);
  const size_t dot = base.rfind('.');
  const std::string target =
      fsx::Join({fsx::Dir(path), doc::SafeName(doc::TrimExt(name)) +
                                     (dot == std::string::npos ? "" : base.substr(dot))});
  if (target != path && !base::EqualFold(target, path) &&
      ::access(comments::PathFor(target).c_str(), F_OK) == 0) {
    return base::Fail(doc::ErrNameTaken);
  }

  auto renamed = TRY(docs.Rename(id, name));
  eng_.Comments().relocate(id, renamed.NewPath);
  if (auto d = docs.Get(id)) return d->Info();
  doc::DocInfo info;
  info.ID = std::string(id);
  info.Path = renamed.NewPath;
  info.Name = doc::TrimExt(fsx::Base(renamed.NewPath));
  return info;
}

}  // namespace vantle::engine
