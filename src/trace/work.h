// The work image that vtracer traces: the source reduced to at most traceSide pixels a side by
// block averaging and, when still large, smoothed by a 3-by-3 median filter.
#pragma once

#include "trace/image.h"

namespace vantle::trace {

// Longest side of the work image.
inline constexpr int traceSide = 2048;
// Work images with a longest side of at least this get the median filter.
inline constexpr int smoothSide = 512;

// The source reduced by the whole step ceil(longest side / side): each work pixel is the
// alpha-weighted mean colour and plain mean alpha of its step-by-step block (cut at the right
// and bottom edges); a block without any alpha gives transparent black.
Image shrink(const Image& src, int side);

// Every channel of every pixel replaced by its median over the 3-by-3 neighbourhood, with
// neighbours outside the image taken from the nearest edge pixel.
Image median3(const Image& img);

// shrink to traceSide, then median3 when the result's longest side is at least smoothSide.
Image prepare(const Image& src);

}  // namespace vantle::trace
