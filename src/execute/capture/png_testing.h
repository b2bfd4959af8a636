// PNG files made and read in tests: a picture whose every row can be told apart, so a cut part
// shows which rows of the whole it holds.
#pragma once

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantle::execute::testing {

// An RGBA PNG of width × height pixels (rows top first, 4 bytes a pixel), at libpng's defaults.
inline std::string encodePNG(int width, int height, const std::vector<unsigned char>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// A width × height RGBA PNG whose row y is coloured (y % 256, y / 256, 7, 255).
inline std::string stripedPNG(int width, int height) {
  std::vector<unsigned char> px(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &px[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<unsigned char>(y % 256), p[1] = static_cast<unsigned char>(y / 256);
      p[2] = 7, p[3] = 255;
    }
  }
  return encodePNG(width, height, px);
}

// A decoded PNG: its size and, per row, the row number stripedPNG wrote there (-1 for a row
// that is not one colour or not a striped row).
struct decodedRows {
  int width = 0;
  int height = 0;
  std::vector<int> rows;
};

inline decodedRows decodeRows(const std::string& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  decodedRows out;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  for (int y = 0; y < out.height; ++y) {
    const unsigned char* row = &px[static_cast<size_t>(y) * out.width * 4];
    int value = row[2] == 7 && row[3] == 255 ? row[0] + row[1] * 256 : -1;
    for (int x = 1; x < out.width && value >= 0; ++x) {
      if (std::memcmp(row, row + x * 4, 4) != 0) value = -1;
    }
    out.rows.push_back(value);
  }
  return out;
}

}  // namespace vantle::execute::testing
