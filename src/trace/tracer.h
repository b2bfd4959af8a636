// A raster tracing program and the one call that turns an image into SVG with it.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace vantle::trace {

struct Tracer {
  std::string Name;  // "vtracer" or "potrace"
  std::string Path;  // the program's full path

  // Traces PNG, JPEG or GIF bytes into SVG markup of filled paths whose ids name their colour
  // layer ("Background", "Background color", "Color 1", ...). The program runs as a plain
  // child bound to ctx and is killed at once when ctx ends. A name other than "vtracer" or
  // "potrace" fails with "unknown tracer %q".
  base::Result<std::string> Vectorize(const base::Context& ctx, std::string_view image) const;
};

}  // namespace vantle::trace
