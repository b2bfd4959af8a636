// The potrace road: the colour quantiser splits the image into flat layers and potrace traces
// each layer's cells (with those of every later layer) as one bitmap.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace vantle::trace {

// potrace's -t (speckles up to this many pixels suppressed) for a grid of w by h cells:
// w·h / 40,000, at least 2.
int potraceSpeckle(int w, int h);

// The mask (one flag per cell, row by row) as a raw PBM (P4) bitmap.
std::string pbm(std::span<const uint8_t> mask, int w, int h);

struct MaskTrace {
  std::string Path;       // path data, empty when potrace traced nothing
  std::string Transform;  // the transform of potrace's group
};

// Traces one mask with the potrace program at program. Errors: "potrace: <error>: <standard
// error>", "parse potrace output: <cause>".
base::Result<MaskTrace> traceMask(const base::Context& ctx, const std::string& program,
                                  std::span<const uint8_t> mask, int w, int h, int speckle);

// Traces PNG, JPEG or GIF bytes with the potrace program at program; see Tracer::Vectorize.
base::Result<std::string> potrace(const base::Context& ctx, const std::string& program, std::string_view image);

}  // namespace vantle::trace
