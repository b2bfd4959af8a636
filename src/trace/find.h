// Finding the raster tracing program that turns images into vectors.
#pragma once

#include <optional>

#include "trace/tracer.h"

namespace vantle::trace {

// The first of "vtracer" and "potrace" found on the program search path, or none. Nothing is
// cached: a program installed while the daemon runs is found on the next call.
std::optional<Tracer> Find();

}  // namespace vantle::trace
