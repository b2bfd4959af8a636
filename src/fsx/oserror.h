// Errors of system calls as base::Error values with the familiar texts "open /x/y: permission
// denied" and "rename a b: no such file or directory". The error number travels as a detail,
// so callers can tell a missing file from other failures through any number of wraps.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::fsx {

// The detail of an error made here: the failed operation, its path(s) and the error number
// (0 for ErrClosed).
struct SysError {
  std::string op;
  std::string path;
  std::string path2;  // the second path of a two-path operation (rename), else empty
  int code = 0;
};

// An operation on a file that was already closed.
inline const base::Error ErrClosed{"file already closed"};

// The text of an error number: the C library's description with a lower-case first letter
// ("no such file or directory"); "errno 1234" for a number it does not know.
std::string ErrnoText(int code);

// "<op> <path>: <text of code>".
base::Error PathError(std::string_view op, std::string_view path, int code);
// "<op> <path>: <cause>", for a failure without an error number (ErrClosed and the like).
base::Error PathError(std::string_view op, std::string_view path, const base::Error& cause);
// "<op> <from> <to>: <text of code>".
base::Error LinkError(std::string_view op, std::string_view from, std::string_view to, int code);

// The error number carried by err or anything it wraps; 0 when there is none.
int Errno(const base::Error& err);

// True when err comes from a missing file or folder (ENOENT).
bool IsNotExist(const base::Error& err);

}  // namespace vantle::fsx
