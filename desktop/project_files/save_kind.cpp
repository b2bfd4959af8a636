/*
 * Searches the kSaveKinds table by name or by kind.
 */
#include "desktop/project_files/save_kind.h"

namespace vantle::desktop::project_files {

std::optional<SaveKind> SaveKindNamed(std::string_view name) {
  for (const SaveKindInfo& info : kSaveKinds) {
    if (info.name == name) return info.kind;
  }
  return std::nullopt;
}

// The reference points into the constant table itself, so it stays valid for the whole run.
const SaveKindInfo& Info(SaveKind kind) {
  for (const SaveKindInfo& info : kSaveKinds) {
    if (info.kind == kind) return info;
  }
  return kSaveKinds[0];  // unreachable: every enumerator has its row
}

}  // namespace vantle::desktop::project_files
