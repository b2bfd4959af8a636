/*
 * Works out a node's stroke in two steps: the colour from "stroke", then the side widths. A
 * "strokeWidth" that is a number, an object or a list of four wins over the stroke's own
 * thickness.
 */
#include "execute/paint/stroke.h"

#include "execute/paint/paint.h"

namespace vantle::execute {

nodeStroke strokeOf(const json::Value& node) {
  const json::Value* stroke = node.Find("stroke");
  if (stroke == nullptr) return {};
  json::Value source = *stroke;
  double width = 1;
  if (stroke->IsObject()) {
    if (const json::Value* fill = stroke->Find("fill"); fill != nullptr && !fill->IsNull()) {
      // Without a "fill" the stroke object is itself the paint.
      source = *fill;
    }
    const double thickness = stroke->Get("thickness").AsNumber();
    // A thickness of 0 or less counts as not given and means 1, whereas a strokeWidth of 0 removes
    // the stroke at the end.
    width = thickness > 0 ? thickness : 1;
  }
  std::string color = paintOf(source).firstColor();
  if (color.empty()) return {};

  const json::Value sw = node.Get("strokeWidth");
  if (sw.IsNumber()) {
    width = sw.AsNumber();
  } else if (sw.IsObject()) {
    return {std::move(color),
            {sw.Get("top").AsNumber(), sw.Get("right").AsNumber(), sw.Get("bottom").AsNumber(),
             sw.Get("left").AsNumber()},
            true};
  } else if (sw.IsArray() && sw.Size() == 4) {
    return {std::move(color),
            {sw.At(0).AsNumber(), sw.At(1).AsNumber(), sw.At(2).AsNumber(), sw.At(3).AsNumber()},
            true};
  }
  if (width > 0) return {std::move(color), {width, width, width, width}, true};
  return {};
}

}  // namespace vantle::execute
