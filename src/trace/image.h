// Raster images for tracing: decoding of PNG, JPEG and GIF sources and PNG encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantle::trace {

// 8-bit RGBA, not premultiplied, row by row from the top left corner.
struct Image {
  int W = 0, H = 0;
  std::vector<uint8_t> Pix;  // 4·W·H bytes

  Image() = default;
  Image(int w, int h) : W(w), H(h), Pix(size_t(w) * size_t(h) * 4) {}
  uint8_t* At(int x, int y) { return &Pix[(size_t(y) * size_t(W) + size_t(x)) * 4]; }
  const uint8_t* At(int x, int y) const { return &Pix[(size_t(y) * size_t(W) + size_t(x)) * 4]; }
};

// The largest source the tracer decodes. Pictures made by agent programs reach the tracer
// without the size check of source loading, so the header is read first and an oversized
// picture is refused before its pixels are.
inline constexpr int maxDecodeSide = 16384;
inline constexpr int64_t maxDecodePixels = 64'000'000;

// Decodes PNG, JPEG or GIF bytes (the first frame of a GIF). Every failure reads
// "decode source image (PNG, JPEG or GIF): <cause>"; an oversized picture's cause is
// "image is <w>x<h>, too large to trace".
base::Result<Image> decodeImage(std::string_view data);

// The image as a PNG file.
base::Result<std::string> encodePng(const Image& img);

}  // namespace vantle::trace
