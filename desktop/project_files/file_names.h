// The desktop program's rules for the names and paths of files it opens and saves: which
// picked path is a document, how a percent-encoded header value is decoded, and how a name the
// web client suggests is made safe to create.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "desktop/project_files/save_kind.h"

namespace vantle::desktop::project_files {

// The path, unchanged, when its last component has the extension "vnt" or "vantle" in any
// ASCII letter case. Otherwise an error for the user: "Choose a .vnt or .vantle file." (no
// such extension) or "The file path is not valid UTF-8.". The path is not made absolute,
// normalised or checked for existence.
base::Result<std::string> document_path(std::string_view path);

// Every "%" followed by two hexadecimal digits becomes that byte; everything else, "+" and a
// "%" without two digits behind it included, passes unchanged. The bytes are then read as
// UTF-8 with each invalid sequence replaced by U+FFFD.
std::string percent_decode(std::string_view value);

// A file name made from the suggested one: control characters and " * / : < > ? \ | removed,
// cut to 100 characters, white space and then dots trimmed at both ends, and the kind's
// extension added unless the name already ends with it (in any ASCII case). Nothing left gives
// "Untitled." and the extension.
std::string safe_file_name(std::string_view name, SaveKind kind);

// The text with each invalid UTF-8 sequence replaced by one U+FFFD: a lead byte with the
// valid continuation bytes that follow it counts as one sequence, as decoders that substitute
// maximal subparts do.
std::string LossyUtf8(std::string_view bytes);

}  // namespace vantle::desktop::project_files
