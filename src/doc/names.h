// Names of document files: their extensions, the id a path gives, and names that are safe as
// file and folder names.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::doc {

// The extension of new document files, and the legacy one that is still opened.
inline constexpr std::string_view DocumentExt = ".vnt";
inline constexpr std::string_view LegacyDocumentExt = ".vantle";

// The first 12 lower-case hexadecimal digits of the SHA-1 of the path's bytes, exactly as
// given (no cleaning). The default id of a document, and the id of a peeked one.
std::string IDForPath(std::string_view path);

// True when the last path element's extension (from its last ".") is ".vnt" or ".vantle" in
// any letter case.
bool IsDocumentPath(std::string_view path);

// name without its document extension; unchanged when it has none.
std::string TrimExt(std::string_view name);

// A name usable as a file and folder name: at most its first 80 characters, control
// characters and / \ : * ? " < > | turned into spaces, runs of white space collapsed to one
// space, dots and spaces trimmed from both ends; "untitled" when nothing is left.
std::string SafeName(std::string_view name);

// A document path with a NUL byte in it: the system would end the name there and make a file
// the caller never named.
inline const base::Error ErrNulInPath{"document path contains a NUL byte"};

// True when the file name of path (cleaned) is a document extension and nothing else, as in
// "/.vnt": the document would have no name, and the home screen nothing to show for it.
bool UnnamedDocumentPath(std::string_view path);
// The refusal of such a path: "document path "/.vnt" has no name before its extension".
base::Error UnnamedDocumentError(std::string_view path);

// Checks a document path that comes from outside the daemon (a request, a tool call) before it
// is opened: refuses a NUL byte, an extension other than a document one ("notes.txt"), and a
// name without extension that already names something (an existing file or folder is never
// turned into a document beside it), and a file name that is only the extension ("/.vnt"). A
// free name without extension passes: opening it adds ".vnt". With absolute, a relative path
// is refused too: the daemon's working folder means nothing to the caller.
base::Status CheckDocumentPath(std::string_view path, bool absolute = false);

// The name shown for a document file: its base name without the document extension.
std::string DisplayName(std::string_view path);

}  // namespace vantle::doc
