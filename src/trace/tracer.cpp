/*
 * Chooses the tracing road by exact, case-sensitive name and hands it the caller's context, the
 * program's path and the image bytes.
 */
#include "trace/tracer.h"

#include "base/gofmt.h"
#include "trace/potrace.h"
#include "trace/vtracer.h"

namespace vantle::trace {

base::Result<std::string> Tracer::Vectorize(const base::Context& ctx, std::string_view image) const {
  if (Name == "potrace") return potrace(ctx, Path, image);
  if (Name == "vtracer") return vtracer(ctx, Path, image);
  return base::Failf("unknown tracer {}", base::Quote(Name));
}

}  // namespace vantle::trace
