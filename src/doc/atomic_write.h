// The way a document file (and the id table) is rewritten: fsx's replacement with its defaults,
// the data in a sibling temporary file (the path followed by ".tmp"), flushed to the disk,
// renamed over the target, and then the folder flushed, so that a crash leaves either the old
// file or the new one, and a loader can adopt a newer ".tmp" left by an interrupted write.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fsx/file.h"
#include "fsx/ops.h"

namespace vantle::doc {

// The temporary sibling of path.
std::string TempPathFor(std::string_view path);

// Moves from to to unless something is already at to: 0, or the error number (EEXIST when to
// is taken). On a file system without the no-replace flag, to is checked and then renamed over.
int RenameNoReplace(const std::string& from, const std::string& to);

// Replaces the file at path with data (mode 0644 for a new file). On failure the temporary file
// is gone and path keeps its previous content. Errors: "write <temp>: <cause>" (create, write,
// flush or close), "rename <path>: <cause>". A failure to flush the folder is not reported.
base::Status AtomicWrite(std::string_view path, std::string_view data,
                         const fsx::Ops& ops = fsx::SystemOps());

// The same for data given as consecutive parts, so a caller that makes a large text in pieces
// need not join them first. With replaced given, the file the rename replaces (if there was
// one) is left open in it: the caller closes it later, off its own path, because freeing a
// large replaced file's blocks takes as long as a flush.
base::Status AtomicWrite(std::string_view path, std::span<const std::string_view> parts,
                         const fsx::Ops& ops, fsx::File* replaced = nullptr);
base::Status AtomicWrite(std::string_view path, std::span<const std::string> parts,
                         const fsx::Ops& ops, fsx::File* replaced = nullptr);

}  // namespace vantle::doc
