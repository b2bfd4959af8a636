#include "engine/projects.h"

#include <string>

#include "doc/identity.h"
#include "doc/names.h"
#include "engine/engine.h"
#include "fsx/path.h"

namespace vantle::engine {

namespace {

// True when an agent session of the document runs, or the open document still waits for a
// generation.
bool busy(Engine& e, std::string_view id) {
  if (!e.Agents->Editing(id).empty()) return true;
  auto d = e.Docs->Get(id);
  return d && d->Pendings().Generating();
}

}  // namespace

base::Status Engine::RemoveProject(std::string_view id, bool trash) {
  std::string path = Docs->PathFor(id);
  if (path.empty()) return base::Fail(doc::ErrUnknownDocument);
  if (trash && !Docs->Managed(path)) return base::Fail(doc::ErrNotManaged);
  if (busy(*this, id)) return base::Fail(ErrProjectBusy);
  if (!trash) {
    // Closing keeps the file, so it must hold the last changes; trashing discards them.
    if (auto d = Docs->Get(id); d && d->Info().Dirty) {
      if (auto saved = d->Save(); !saved) {
        return base::Fail(base::Wrap("save before closing", saved.error()));
      }
    }
  }
  Docs->Forget(id);
  if (trash) TRY(Docs->Trash(path));
  return base::Ok();
}

base::Result<doc::DocInfo> Engine::RenameProject(std::string_view id, std::string_view name) {
  if (Docs->PathFor(id).empty()) return base::Fail(doc::ErrUnknownDocument);
  if (busy(*this, id)) return base::Fail(ErrProjectBusy);
  auto renamed = TRY(Docs->Rename(id, name));
  if (auto d = Docs->Get(id)) return d->Info();
  doc::DocInfo info;
  info.ID = std::string(id);
  info.Path = renamed.NewPath;
  info.Name = doc::TrimExt(fsx::Base(renamed.NewPath));
  return info;
}

}  // namespace vantle::engine
