// How big a screenshot may be and how it is handed over: the options of TakeScreenshot, the
// scale that fits wide nodes to a screen, the refusal of captures over the pixel limit, and the
// cutting of tall captures into a few parts of bounded height.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::execute {

// A capture box wider than this is scaled down to this width.
inline constexpr double screenshotWidth = 1920;
// The height in pixels of one part of a cut capture.
inline constexpr int screenshotPart = 1440;
// The most parts delivered for one capture.
inline constexpr int maxScreenshotParts = 6;
// A remainder of up to this many rows at the bottom joins the last part.
inline constexpr int screenshotSliver = 4;

// The option scale: 1 without options (null), else the object's "scale", from 0.0625 to 1.
base::Result<double> screenshotOptions(const json::Value& options);

// 1920 / width for a box wider than 1920, else 1.
double screenshotScale(double width);

// The warning for a capture of width × height at scale that exceeds maxExportPixels; empty
// when it fits.
std::string screenshotTooLarge(std::string_view id, double width, double height, double scale);

// Rows [top, bottom) of one delivered part.
struct screenshotRow {
  int top = 0;
  int bottom = 0;
};
struct screenshotCut {
  std::vector<screenshotRow> rows;  // the delivered parts, top first
  int total = 1;                    // the parts the whole image would need
};
screenshotCut screenshotRows(int height);

// The delivered parts of a PNG capture as PNG files, and the total. A capture of one part is
// handed back byte for byte; a taller one is decoded once and each part encoded once.
struct screenshotParts {
  std::vector<std::string> parts;
  int total = 1;
};
base::Result<screenshotParts> cutScreenshot(std::string png);

// The log line that tells how a capture was cut.
std::string screenshotNote(std::string_view id, int shown, int total, double scale);

}  // namespace vantle::execute
