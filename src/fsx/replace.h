// The one way a file is replaced: the data goes to a sibling temporary file, is flushed to the
// disk, renamed over the target, and then the folder is flushed. A crash leaves the old file or
// the new one, never a mix, and once the call returns the new one survives a crash. A caller
// whose file need not survive a crash turns a flush off in the options and says why there.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "fsx/file.h"
#include "fsx/ops.h"
#include "fsx/temp_file.h"

namespace vantle::fsx {

struct ReplaceOptions {
  // The new file's mode (a replaced file's mode is not carried over unless given here).
  FileMode mode = {};
  // The temporary file's name in the target's folder. Empty: the target's name followed by
  // ".tmp", overwriting a leftover of that name, so a loader knows where an interrupted write
  // is. Otherwise a CreateTemp pattern: a new name, so two writers never share one.
  std::string tempPattern = {};
  // Flush the data to the disk before the rename. Without it a crash can leave the new name
  // with data that never reached the disk.
  bool syncFile = true;
  // Flush the folder after the rename: only then is the rename itself on the disk.
  bool syncFolder = true;
  // Keep the temporary file owner-only (0600) while it is written, and give it mode's bits
  // exactly only after its data is written and flushed: a file that others may read is never
  // seen by them half-written, nor with its final mode before it holds its final data.
  bool privateUntilWritten = false;
};

// A replacement under way, for callers that write the data in steps or name each step's
// failure themselves. Dropped before Commit succeeds, it closes and removes its temporary file.
class Replacement {
 public:
  // Creates the temporary file. Errors: fsx::Open's or CreateTemp's.
  static base::Result<Replacement> Begin(std::string_view path, ReplaceOptions options = {},
                                         const Ops& ops = SystemOps());

  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&&) = delete;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  // The temporary file, open for writing.
  File& Temp() { return temp_; }

  // Flushes the data (syncFile), gives the file its mode (privateUntilWritten) and closes the
  // temporary file. A second call does nothing.
  // Errors: "sync <temp>: <cause>", "chmod <temp>: <cause>", "close <temp>: <cause>".
  base::Status Close();

  // Closes the temporary file if still open, renames it over the target and flushes the folder
  // (syncFolder). With replaced given, the file the rename replaces (if there was one) is left
  // open in it: the caller closes it later, off its own path, because freeing a large replaced
  // file's blocks takes as long as a flush. Errors: Close's, and fsx::Rename's. A folder that
  // cannot be flushed is not reported: the new file is in place, which is all a caller could ask.
  base::Status Commit(File* replaced = nullptr);

 private:
  Replacement(std::string path, File temp, ReplaceOptions options, const Ops& ops);

  std::string path_;
  File temp_;
  ReplaceOptions options_;
  const Ops* ops_;
  bool closed_ = false;
  bool committed_ = false;
};

// Replaces the file at path with data in one call. On failure path keeps its previous
// content and no temporary file is left.
base::Status ReplaceFile(std::string_view path, std::string_view data,
                         const ReplaceOptions& options = {}, const Ops& ops = SystemOps());

}  // namespace vantle::fsx
