/*
 * Converts between image file bytes and the RGBA Image by way of the stb libraries. Decoding goes
 * through gates in a fixed order: file signature, data length, header dimensions, and only then
 * the pixels, so an oversized picture is refused before memory for its pixels is allocated.
 * Encoding collects the PNG in a string through a callback.
 */
#include "trace/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cstring>
#include <memory>

namespace vantle::trace {

namespace {

constexpr std::string_view kDecode = "decode source image (PNG, JPEG or GIF)";

bool isPng(std::string_view d) { return d.starts_with("\x89PNG\r\n\x1a\n"); }
bool isJpeg(std::string_view d) { return d.starts_with("\xFF\xD8\xFF"); }
bool isGif(std::string_view d) { return d.starts_with("GIF87a") || d.starts_with("GIF89a"); }

base::Error decodeError(std::string_view cause) {
  return base::Errorf("{}: {}", kDecode, cause);
}

}  // namespace

base::Result<Image> decodeImage(std::string_view data) {
  // The decoder also reads other formats; only the three a source may be are let through.
  if (!isPng(data) && !isJpeg(data) && !isGif(data)) return base::Fail(decodeError("unknown image format"));
  // stb takes the length as an int, so a larger size would not survive the cast below.
  if (data.size() > size_t(INT_MAX)) return base::Fail(decodeError("image data too large"));
  // A GIF header shorter than its 13 bytes would be read with zeros for the missing bytes.
  if (isGif(data) && data.size() < 13) return base::Fail(decodeError("unexpected EOF"));
  const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
  const int len = static_cast<int>(data.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes, len, &w, &h, &comp)) {
    const char* why = stbi_failure_reason();
    return base::Fail(decodeError(why ? why : "unreadable header"));
  }
  // Both limits are needed: 9000x8000 has acceptable sides but 72,000,000 pixels. The product is
  // computed in 64 bits.
  if (w <= 0 || h <= 0 || w > maxDecodeSide || h > maxDecodeSide || int64_t(w) * h > maxDecodePixels) {
    return base::Fail(decodeError(fmt::format("image is {}x{}, too large to trace", w, h)));
  }
  // The final 4 asks for RGBA whatever the file holds, which the copy into Pix relies on; comp
  // still reports the file's own channel count. The deleter frees the buffer on the early returns
  // as well.
  int dw = 0, dh = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pix(stbi_load_from_memory(bytes, len, &dw, &dh, &comp, 4),
                                                stbi_image_free);
  if (!pix) {
    const char* why = stbi_failure_reason();
    return base::Fail(decodeError(why ? why : "unreadable image"));
  }
  // The limits were checked against the header's size, so the decoded size has to agree with it.
  if (dw != w || dh != h) return base::Fail(decodeError("image size differs from its header"));
  Image img(dw, dh);
  std::memcpy(img.Pix.data(), pix.get(), img.Pix.size());
  return img;
}

base::Result<std::string> encodePng(const Image& img) {
  if (img.W <= 0 || img.H <= 0) return base::Fail("empty image");
  std::string out;
  auto write = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
  };
  // The row stride is W * 4 because Pix has no padding between rows.
  if (!stbi_write_png_to_func(write, &out, img.W, img.H, 4, img.Pix.data(), img.W * 4)) {
    return base::Fail("png encoder failed");
  }
  return out;
}

}  // namespace vantle::trace
