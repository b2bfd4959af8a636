// The export folder: where save_into_export_folder writes without asking, chosen with
// pick_export_folder. One per process, kept only in memory: every run starts without one.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace vantle::desktop::dialogs {

class ExportFolder {
 public:
  // The chosen folder's path, or nothing when none is chosen.
  std::optional<std::string> Get() const;
  // Replaces the chosen folder; nothing clears it.
  void Set(std::optional<std::string> path);

 private:
  // Held only to copy or replace the path: never across a dialog or a write.
  mutable std::mutex mu_;
  std::optional<std::string> path_;
};

}  // namespace vantle::desktop::dialogs
