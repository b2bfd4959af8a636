// Test helpers: small pictures painted in code and encoded without the code under test, and
// the paths of the fake tracing programs.
#pragma once

#include <stb_image_write.h>

#include <cstdint>
#include <string>

#include "trace/image.h"

namespace vantle::trace::testing {

struct Paint {
  uint8_t r, g, b, a = 255;
};

inline Image Filled(int w, int h, Paint p) {
  Image img(w, h);
  for (size_t i = 0; i < img.Pix.size(); i += 4) {
    img.Pix[i] = p.r, img.Pix[i + 1] = p.g, img.Pix[i + 2] = p.b, img.Pix[i + 3] = p.a;
  }
  return img;
}

inline void Rect(Image& img, int x0, int y0, int w, int h, Paint p) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      uint8_t* px = img.At(x, y);
      px[0] = p.r, px[1] = p.g, px[2] = p.b, px[3] = p.a;
    }
  }
}

inline std::string Png(const Image& img) {
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, img.W, img.H, 4, img.Pix.data(), img.W * 4);
  return out;
}

inline std::string FakeBin() { return std::string(VANTLE_TESTDATA_DIR) + "/bin"; }
inline std::string FakeVtracer() { return FakeBin() + "/vtracer"; }
inline std::string FakePotrace() { return FakeBin() + "/potrace"; }

}  // namespace vantle::trace::testing
