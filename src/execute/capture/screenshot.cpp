/*
 * Turns a screenshot request into a scale, a refusal or a set of PNG parts. The options, the width
 * scale and the pixel check work on numbers alone and need no capture, while the cutting takes
 * finished PNG bytes. screenshotRows decides the row ranges and cutScreenshot encodes exactly
 * those, so the total and the cuts come from one calculation.
 */
#include "execute/capture/screenshot.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/capture/export_types.h"
#include "json/write.h"

namespace vantle::execute {

namespace {

// Go's %v of a value the script handed over as an option.
std::string shownValue(const json::Value& v) {
  if (v.IsNumber()) return base::FormatFloatV(v.AsNumber());
  if (v.IsString()) return v.AsString();
  if (v.IsNull()) return "<nil>";
  return json::Write(v).value_or("<nil>");
}

// Frees a simplified-API image whatever way the function leaves.
struct imageGuard {
  // Not owned: the guard is declared after the image it points to, so it is destroyed first and
  // frees a live object.
  png_image* image;
  ~imageGuard() { png_image_free(image); }
};

// The fallback text keeps the result from being empty, which matters in cutScreenshot, where an
// empty error means that the part was written.
std::string imageError(const png_image& image) {
  return image.message[0] != '\0' ? std::string(image.message) : std::string("invalid PNG");
}

}  // namespace

base::Result<double> screenshotOptions(const json::Value& options) {
  if (options.IsNull()) return 1.0;
  if (!options.IsObject()) {
    return base::Fail("TakeScreenshot options must be an object like {scale: 0.5}");
  }
  double scale = 1;
  for (const auto& [key, value] : options.Members()) {
    if (key != "scale") {
      return base::Failf("unknown TakeScreenshot option {} (want scale)", base::Quote(key));
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!value.IsNumber() || !(value.AsNumber() >= 0.0625 && value.AsNumber() <= 1)) {
      return base::Failf(
          "TakeScreenshot scale is a number from 0.0625 to 1 (1 is real size, 0.5 an overview), "
          "not {}",
          shownValue(value));
    }
    scale = value.AsNumber();
  }
  return scale;
}

double screenshotScale(double width) {
  return width > screenshotWidth ? screenshotWidth / width : 1;
}

std::string screenshotTooLarge(std::string_view id, double width, double height, double scale) {
  // Kept as doubles, so the product of two huge sides can't overflow an integer before it is
  // compared with the limit.
  const double w = std::ceil(width * scale), h = std::ceil(height * scale);
  if (w * h <= maxExportPixels) return {};
  return fmt::format(
      "TakeScreenshot {} skipped: at {}\u00d7 it would be {:.0f} \u00d7 {:.0f} px, over the "
      "{}-pixel limit; screenshot its sections, or the whole at a smaller {{scale}}",
      id, base::FormatFloatG(scale), w, h, static_cast<int64_t>(maxExportPixels));
}

screenshotCut screenshotRows(int height) {
  screenshotCut cut;
  const int over = height - screenshotSliver;
  // A division rounded up, after the sliver is taken off: 1444 rows leave 1440, which is one part,
  // while 1445 leave 1441, and (1441 + 1439) / 1440 = 2.
  cut.total = over <= 0 ? 1 : std::max(1, (over + screenshotPart - 1) / screenshotPart);
  const int shown = std::min(cut.total, maxScreenshotParts);
  for (int i = 0; i < shown; ++i) {
    const int top = i * screenshotPart;
    // Only the true last part reaches the bottom edge. When the cap hides later parts, as with
    // 10000 rows and a total of 7, the sixth part stops at 8640 and the rest is left out.
    cut.rows.push_back({top, i == cut.total - 1 ? height : top + screenshotPart});
  }
  return cut;
}

base::Result<screenshotParts> cutScreenshot(std::string png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  imageGuard guard{&image};
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    return base::Failf("read the capture: {}", imageError(image));
  }
  const screenshotCut cut = screenshotRows(static_cast<int>(image.height));
  screenshotParts out;
  out.total = cut.total;
  if (cut.total == 1) {
    out.parts.push_back(std::move(png));
    return out;
  }
  // Every capture decodes to 8-bit RGBA, which any rows can be taken from.
  image.format = PNG_FORMAT_RGBA;
  const size_t stride = PNG_IMAGE_ROW_STRIDE(image);
  std::vector<png_byte> pixels(PNG_IMAGE_BUFFER_SIZE(image, stride));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), static_cast<png_int_32>(stride),
                             nullptr)) {
    return base::Failf("read the capture: {}", imageError(image));
  }
  // Parts are encoded side by side: each reads its own rows of the decoded image and writes
  // its own bytes, and compressing is most of the time a tall capture costs.
  const png_uint_32 width = image.width;
  std::vector<std::string> parts(cut.rows.size());
  std::vector<std::string> errors(cut.rows.size());
  // Runs on several threads at once, so a failure is left in errors[i] for the caller to find.
  // Each call writes only slot i, and the vectors are sized beforehand so that they never move.
  auto encode = [&](size_t i) {
    const screenshotRow& row = cut.rows[i];
    png_image part;
    std::memset(&part, 0, sizeof part);
    part.version = PNG_IMAGE_VERSION;
    part.width = width;
    part.height = static_cast<png_uint_32>(row.bottom - row.top);
    part.format = PNG_FORMAT_RGBA;
    imageGuard partGuard{&part};
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(part);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&part, bytes.data(), &size, 0,
                                   pixels.data() + static_cast<size_t>(row.top) * stride,
                                   static_cast<png_int_32>(stride), nullptr)) {
      errors[i] = imageError(part);
      return;
    }
    bytes.resize(size);
    parts[i] = std::move(bytes);
  };
  {
    // The calling thread encodes the first part itself. Leaving this block joins the other
    // threads, so the code below never reads a slot that is still being written.
    std::vector<std::jthread> workers;
    for (size_t i = 1; i < cut.rows.size(); ++i) workers.emplace_back(encode, i);
    encode(0);
  }
  // Checked in part order, so the topmost failed part is the one reported, counted from 1.
  for (size_t i = 0; i < errors.size(); ++i) {
    if (!errors[i].empty()) return base::Failf("write part {}: {}", i + 1, errors[i]);
  }
  out.parts = std::move(parts);
  return out;
}

std::string screenshotNote(std::string_view id, int shown, int total, double scale) {
  // Divided by the scale, since the pixels of a part cover more of the page the smaller the
  // capture is.
  const long each = std::lround(screenshotPart / scale);
  if (shown == total) {
    return fmt::format("TakeScreenshot {}: {} parts, top to bottom, each {} px of the page", id,
                       total, each);
  }
  return fmt::format(
      "TakeScreenshot {}: showing the top {} parts of {}, top to bottom, each {} px of the page; "
      "screenshot a section id for the rest",
      id, shown, total, each);
}

}  // namespace vantle::execute
