/*
 * Holds the format table and the small calculations an image export needs: the whole-pixel size of
 * a turned, scaled node and the colour behind it.
 */
#include "execute/capture/export_size.h"

#include <cmath>
#include <map>
#include <string>

#include "execute/capture/export_types.h"
#include "execute/paint/transform.h"

namespace vantle::execute {

const std::map<std::string, std::string, std::less<>>& ImageTypes() {
  static const std::map<std::string, std::string, std::less<>> types = {
      {"png", "image/png"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"pdf", "application/pdf"},
      {"svg", "image/svg+xml"}};
  return types;
}

std::pair<double, double> exportPixels(const json::Value& node, double w, double h, double scale) {
  auto [rw, rh] = rotatedSize(node, w, h);
  // Rounding comes after scaling: 10.2 at scale 2 is 20.4, so 21 pixels, where rounding first
  // would give 22.
  return {std::ceil(rw * scale), std::ceil(rh * scale)};
}

std::string_view exportBackground(std::string_view format) {
  return format == "jpeg" || format == "pdf" ? "#FFFFFF" : "transparent";
}

}  // namespace vantle::execute
