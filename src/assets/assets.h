// Images that people drop, paste or import, identified from their content before anything is
// stored: the kind of image and its pixel size. SVG files are read strictly and refused when
// they could run script, load something from outside the file or overwhelm a parser; raster
// files are never decoded beyond their header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"

namespace vantle::assets {

// The largest file accepted: 20 MiB.
inline constexpr size_t MaxSize = size_t{20} << 20;
// Limits of an SVG file.
inline constexpr int maxSVGDepth = 256;        // deepest element nesting, the root at level 1
inline constexpr int maxSVGElements = 100000;  // most elements
inline constexpr int maxSVGAttrs = 256;        // most attributes in one tag
inline constexpr double defaultSVGSize = 300;  // both sides of an SVG whose size cannot be read
inline constexpr double maxSVGSize = 100000;   // largest SVG side after scaling
// The most pixels a raster image may declare: 100 megapixels. Whatever decodes it later (the
// browser, tracing) would need gigabytes for the 65,535 × 65,535 a GIF or JPEG header can claim.
inline constexpr double MaxPixels = 100e6;

inline const base::Error ErrNotImage{"not a PNG, JPEG, WebP, GIF or SVG image"};
inline const base::Error ErrTooLarge{fmt::format("image is larger than {} MB", MaxSize >> 20)};
// Always returned wrapped with the size: "<text>: it is <w> × <h> pixels".
inline const base::Error ErrTooManyPixels{fmt::format("image is larger than {} megapixels", MaxPixels / 1e6)};
// Always returned wrapped with the reason: "<text>: <reason>".
inline const base::Error ErrUnsafeSVG{"the SVG uses features Vantle does not accept"};

// What Inspect found: the extension that fits the content ("png", "jpg", "gif", "webp" or
// "svg") and the size in pixels.
struct Info {
  std::string Ext;
  double Width = 0;
  double Height = 0;
};

// Identifies an image from its bytes, never from a name. Errors: ErrTooLarge above MaxSize;
// ErrTooManyPixels for a PNG, JPEG, GIF or WebP declaring more than MaxPixels;
// ErrNotImage (wrapped with the decoder's message for a PNG, JPEG or GIF header that does not
// read); ErrUnsafeSVG wrapped with the reason.
base::Result<Info> Inspect(std::string_view data);

// A safe lower-case stem for a stored file from the name a person gave it: no folder part, no
// extension, only a-z, 0-9 and single "-" between them, at most 40 characters, "image" when
// nothing is left.
std::string FileStem(std::string_view name);

}  // namespace vantle::assets
