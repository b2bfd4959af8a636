// The vtracer road: vtracer traces a reduced, smoothed copy of the colour image itself; its
// paths' fills are then joined into named colour layers.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace vantle::trace {

// vtracer's speckle filter for a work image whose longest side is longest: (longest + 80) / 160,
// kept within 2 to 16.
int vtracerSpeckle(int longest);

// Runs the vtracer program at program from input (a PNG) to output (an SVG) with options tuned
// for a work image of that longest side; when that fails while ctx is alive, once more with
// vtracer's own defaults. Errors: "vtracer: <context error>", or "vtracer: <error>: <output of
// the second run>".
base::Status runVtracer(const base::Context& ctx, const std::string& program, const std::string& input,
                        const std::string& output, int longest);

// Traces PNG, JPEG or GIF bytes with the vtracer program at program; see Tracer::Vectorize.
// The work files live in a fresh "vantle-trace-" folder of the system's temporary folder,
// removed on every path.
base::Result<std::string> vtracer(const base::Context& ctx, const std::string& program, std::string_view image);

}  // namespace vantle::trace
