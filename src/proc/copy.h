// The threads that feed a child's standard input from the caller's data and hand its output to
// the caller's writer. Internal to Command.
#pragma once

#include <optional>

#include "base/error.h"
#include "proc/fdutil.h"
#include "proc/stdio.h"

namespace vantle::proc::detail {

// How one copying thread ended.
struct CopyResult {
  std::optional<base::Error> err;
  bool aborted = false;  // cut short by the abort while the stream was still open
};

// Writes in (text or reader) to fd, our end of the child's input pipe, then closes fd. A
// child that closes its input early is no error.
void CopyIn(int fd, const Input& in, const Abort& abort, CopyResult& res);

// Reads fd, our end of the child's output pipe, until it ends or abort fires (then keeps what
// was already waiting, within kDrainAfterAbort), hands every piece to fn, and closes fd.
void CopyOut(int fd, const Output::WriteFn& fn, const Abort& abort, CopyResult& res);

}  // namespace vantle::proc::detail
