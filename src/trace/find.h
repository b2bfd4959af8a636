// The raster tracing program that turns images into vectors.
#pragma once

#include <optional>
#include <string>

namespace vantle::trace {

struct Tracer {
  std::string Name;  // "vtracer" or "potrace"
  std::string Path;
};

// The first of "vtracer" and "potrace" found on the program search path, or none.
std::optional<Tracer> Find();

}  // namespace vantle::trace
