// Identifying an upload from its first bytes. Raster formats are read only as far as their
// header; WebP sizes come from fixed offsets of the RIFF container; everything else must be
// an SVG that passes the SVG check.
#include <stb_image.h>

#include <climits>
#include <cstdint>

#include "assets/assets.h"
#include "assets/svg.h"

namespace vantle::assets {

namespace {

uint32_t le16(std::string_view d, size_t at) {
  return static_cast<uint8_t>(d[at]) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8;
}
uint32_t le24(std::string_view d, size_t at) {
  return le16(d, at) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16;
}
uint32_t le32(std::string_view d, size_t at) {
  return le24(d, at) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

// The size in the header of a PNG, JPEG or GIF; the decoder's message when it does not read.
// The caller has matched the format's signature, which no other decoder accepts, so the
// decoder that answers is the one for that format.
base::Result<Info> rasterSize(std::string_view data, std::string_view ext) {
  // The GIF reader takes missing bytes of its 13-byte header for zeros; a cut header is no image.
  if (ext == "gif" && data.size() < 13) {
    return base::Fail(base::Errorw(ErrNotImage, "{}: {}", ErrNotImage, "unexpected EOF"));
  }
  int w = 0, h = 0, comp = 0;
  // MaxSize keeps the length within an int.
  static_assert(MaxSize <= INT_MAX);
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(data.data()),
                             static_cast<int>(data.size()), &w, &h, &comp)) {
    const char* why = stbi_failure_reason();
    return base::Fail(base::Errorw(ErrNotImage, "{}: {}", ErrNotImage, why ? why : "unreadable header"));
  }
  // The GIF reader passes a screen of zero width or height; such a file has no pixel to show,
  // and its size would make an empty (or, scaled, infinite) layer.
  if (w <= 0 || h <= 0) return base::Fail(base::Errorw(ErrNotImage, "{}: {}", ErrNotImage, "zero-size image"));
  return Info{.Ext = std::string(ext), .Width = static_cast<double>(w), .Height = static_cast<double>(h)};
}

}  // namespace

base::Result<Info> webpSize(std::string_view data) {
  if (data.size() < 30) return base::Fail(ErrNotImage);
  const std::string_view tag = data.substr(12, 4);
  if (tag == "VP8 ") {
    if (static_cast<uint8_t>(data[23]) != 0x9D || static_cast<uint8_t>(data[24]) != 0x01 ||
        static_cast<uint8_t>(data[25]) != 0x2A) {
      return base::Fail(ErrNotImage);
    }
    const double w = le16(data, 26) & 0x3FFF, h = le16(data, 28) & 0x3FFF;
    if (w == 0 || h == 0) return base::Fail(ErrNotImage);  // a lossy frame of no pixels
    return Info{.Ext = "webp", .Width = w, .Height = h};
  }
  if (tag == "VP8L") {
    if (static_cast<uint8_t>(data[20]) != 0x2F) return base::Fail(ErrNotImage);
    const uint32_t bits = le32(data, 21);
    return Info{.Ext = "webp", .Width = double((bits & 0x3FFF) + 1), .Height = double(((bits >> 14) & 0x3FFF) + 1)};
  }
  if (tag == "VP8X") {
    return Info{.Ext = "webp", .Width = double(le24(data, 24) + 1), .Height = double(le24(data, 27) + 1)};
  }
  return base::Fail(ErrNotImage);
}

namespace {

base::Result<Info> withinBudget(base::Result<Info> info) {
  if (info && info->Width * info->Height > MaxPixels) {
    return base::Fail(base::Errorw(ErrTooManyPixels, "{}: it is {} × {} pixels", ErrTooManyPixels,
                                   info->Width, info->Height));
  }
  return info;
}

}  // namespace

base::Result<Info> Inspect(std::string_view data) {
  using namespace std::string_view_literals;
  if (data.size() > MaxSize) return base::Fail(ErrTooLarge);
  if (data.starts_with("\x89PNG\r\n\x1a\n"sv)) return withinBudget(rasterSize(data, "png"));
  if (data.starts_with("GIF87a") || data.starts_with("GIF89a")) return withinBudget(rasterSize(data, "gif"));
  if (data.starts_with("\xFF\xD8\xFF"sv)) return withinBudget(rasterSize(data, "jpg"));
  if (data.size() >= 14 && data.starts_with("RIFF") && data.substr(8, 6) == "WEBPVP") {
    return withinBudget(webpSize(data));
  }
  return inspectSVG(data);
}

}  // namespace vantle::assets
