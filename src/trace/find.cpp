/*
 * Asks for potrace only when vtracer is not found, returning the first hit.
 */
#include "trace/find.h"

#include "proc/lookpath.h"

namespace vantle::trace {

std::optional<Tracer> Find() {
  for (const char* name : {"vtracer", "potrace"}) {
    if (auto path = proc::LookPath(name)) return Tracer{name, *path};
  }
  return std::nullopt;
}

}  // namespace vantle::trace
