// The six commands that open native file dialogs or write files for the web client:
// pick_document, pick_skill, pick_export_folder, save_text_file, save_binary_file and
// save_into_export_folder. Each runs on a job thread of the command dispatcher; a dialog's wait
// and every write happen there, never on the event loop.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "desktop/commands/call.h"
#include "desktop/commands/dispatcher.h"
#include "desktop/dialogs/dialogs.h"
#include "desktop/dialogs/export_folder.h"
#include "desktop/project_files/save_kind.h"

namespace vantle::desktop::dialogs {

// The largest text save_text_file writes (64 MiB) and the largest body the two raw-body
// commands take (256 MiB); exactly the limit is accepted.
inline constexpr size_t kMaxTextBytes = size_t{64} << 20;
inline constexpr size_t kMaxBinaryBytes = size_t{256} << 20;

// The message when a command's job could not finish (the dialog could not be shown, the program
// is closing, the body could not be read, ...), with the reason after the colon.
std::string JobFailure(std::string_view command, std::string_view reason);

// What the open and save dialogs refuse while they are open (see DialogRequest::refuse): a file
// that is no document, named in the sentence; a save name of another kind of file.
std::optional<std::string> RefuseDocument(const std::string& path);
std::optional<std::string> RefuseSaveName(const std::string& path, project_files::SaveKind kind);

class FileCommands {
 public:
  FileCommands(std::shared_ptr<Dialogs> dialogs, std::shared_ptr<ExportFolder> folder);

  // The picked document's path, or null when cancelled.
  commands::Outcome PickDocument(std::stop_token stop) const;
  // The picked skill file, or folder when folder is true, or null when cancelled.
  commands::Outcome PickSkill(std::stop_token stop, bool folder) const;
  // The chosen folder's display name; a cancel clears the export folder and gives null.
  commands::Outcome PickExportFolder(std::stop_token stop) const;
  // true when saved, false when the dialog was cancelled.
  commands::Outcome SaveTextFile(std::stop_token stop, const std::string& file_name,
                                 const std::string& contents, project_files::SaveKind kind) const;
  // body is null when the call carried JSON arguments. true when saved, false when cancelled.
  commands::Outcome SaveBinaryFile(std::stop_token stop, const commands::RawBody* body) const;
  // The name of the file written into the export folder.
  commands::Outcome SaveIntoExportFolder(std::stop_token stop,
                                         const commands::RawBody* body) const;

  // Sets the six bodies of the dispatcher to these commands (sharing this object).
  static void Install(std::shared_ptr<const FileCommands> self, commands::Bodies& bodies);

 private:
  commands::Outcome saveThroughDialog(std::stop_token stop, std::string_view command,
                                      std::string_view suggested, std::string_view bytes,
                                      project_files::SaveKind kind) const;

  std::shared_ptr<Dialogs> dialogs_;
  std::shared_ptr<ExportFolder> folder_;
};

}  // namespace vantle::desktop::dialogs
