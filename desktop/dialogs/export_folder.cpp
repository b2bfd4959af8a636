/*
 * Copies the path out and moves a new one in under one mutex, so concurrent jobs can share it.
 */
#include "desktop/dialogs/export_folder.h"

#include <utility>

namespace vantle::desktop::dialogs {

std::optional<std::string> ExportFolder::Get() const {
  std::lock_guard lock(mu_);
  return path_;
}

void ExportFolder::Set(std::optional<std::string> path) {
  std::lock_guard lock(mu_);
  path_ = std::move(path);
}

}  // namespace vantle::desktop::dialogs
