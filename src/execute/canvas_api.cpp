/*
 * Gives scripts functions that look at the canvas without editing it: finding a free spot,
 * printing, taking screenshots and searching icons. The table at the end unpacks each call's
 * arguments and passes them to a function that checks them itself. Spots and icon matches go back
 * as return values, while printed lines and encoded images collect in st.out. Problems a script
 * can work around, such as a missing renderer or an oversized node, become warnings; bad arguments
 * fail the call.
 */
#include "execute/canvas_api.h"

#include <cmath>

#include <fmt/format.h>

#include "base/base64.h"
#include "base/gofmt.h"
#include "base/strings.h"
#include "execute/capture/capture_page.h"
#include "execute/capture/export_types.h"
#include "execute/capture/screenshot.h"
#include "execute/engine.h"
#include "execute/run_capture.h"
#include "execute/script/icons.h"
#include "execute/services.h"
#include "fsx/path.h"
#include "json/write.h"
#include "layout/expand.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

// A missing member and one that is not a number both read as 0, so the callers' "<= 0" tests catch
// them together.
double numberIn(const json::Value& obj, std::string_view key) {
  json::Value v = obj.Get(key);
  return v.IsNumber() ? v.AsNumber() : 0;
}

// The plain text form of a value JSON cannot hold (a number that is not finite, or a list or
// object holding one).
std::string plainText(const json::Value& v) {
  if (v.IsNull()) return "<nil>";
  if (v.IsBool()) return v.AsBool() ? "true" : "false";
  if (v.IsNumber()) return base::FormatFloatV(v.AsNumber());
  if (v.IsString()) return v.AsString();
  // Items are separated by spaces and nested values recurse, so an object whose a is a list of
  // true and null reads map[a:[true <nil>]].
  std::string out = v.IsArray() ? "[" : "map[";
  bool first = true;
  if (v.IsArray()) {
    for (const json::Value& item : v.Items()) {
      if (!first) out += ' ';
      first = false;
      out += plainText(item);
    }
  } else {
    for (const auto& [key, value] : v.Members()) {
      if (!first) out += ' ';
      first = false;
      out += key + ":" + plainText(value);
    }
  }
  return out + "]";
}

}  // namespace

// Returns the top-left corner for a box of the requested size, placed beside one node or beside
// everything on the active page, and the page it belongs to.
base::Result<json::Value> findEmptySpace(runtimeState& st, const json::Value& request) {
  if (!request.IsObject()) return runtimeState::fail("FindEmptySpace requires {width, height}");
  const double width = numberIn(request, "width"), height = numberIn(request, "height");
  if (width <= 0 || height <= 0) return runtimeState::fail("FindEmptySpace requires positive width and height");
  double padding = numberIn(request, "padding");
  // Zero and negative padding fall back to 80 too, so a caller cannot ask for boxes that touch.
  if (padding <= 0) padding = 80;
  json::Value dir = request.Get("direction");
  const std::string direction = dir.IsString() && !dir.AsString().empty() ? dir.AsString() : "right";
  json::Value ref = request.Get("nodeId");
  const std::string nodeID = ref.IsString() ? ref.AsString() : "";

  const layout::Boxes boxes = st.layout();
  std::string parentID = st.activePage();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the box to stand beside
  if (!nodeID.empty()) {
    auto it = boxes.find(nodeID);
    if (it == boxes.end()) {
      return runtimeState::fail(fmt::format("FindEmptySpace nodeId: {}", st.notFound(nodeID).Text()));
    }
    x0 = it->second.X, y0 = it->second.Y, x1 = x0 + it->second.W, y1 = y0 + it->second.H;
    // The answer must name the page that holds the node, which need not be the active one. With no
    // page found, the active page stays.
    if (std::string page = st.tree.PageOf(nodeID); !page.empty()) parentID = page;
  } else {
    // The first box starts the union instead of the zeros above, or a lone layer at 500,500 would
    // stretch it back to the origin. On a page without boxes the zeros remain, and "right" gives x
    // 80 and y 0 with the default padding.
    bool any = false;
    const json::Value layers = st.tree.Canvas(parentID);
    for (const json::Value& layer : layers.Items()) {
      auto it = boxes.find(schema::NodeID(layer));
      if (it == boxes.end()) continue;
      const layout::Box& b = it->second;
      if (!any) {
        x0 = b.X, y0 = b.Y, x1 = b.X + b.W, y1 = b.Y + b.H, any = true;
        continue;
      }
      x0 = std::min(x0, b.X), y0 = std::min(y0, b.Y);
      x1 = std::max(x1, b.X + b.W), y1 = std::max(y1, b.Y + b.H);
    }
  }
  // For a box from 0 to 100 across, padding 80 and a width of 50, "right" gives 180 and "left"
  // gives 0 - 80 - 50 = -130. Top and left subtract the requested size because x and y name the
  // new box's top-left corner.
  double x = x1 + padding, y = y0;  // "right", and every direction it does not know
  if (direction == "top") {
    x = x0, y = y0 - padding - height;
  } else if (direction == "left") {
    x = x0 - padding - width, y = y0;
  } else if (direction == "bottom") {
    x = x0, y = y1 + padding;
  }
  json::Value out = json::Value::Object();
  out.Set("x", x);
  out.Set("y", y);
  out.Set("parentId", parentID);
  return out;
}

// Strings go in without quotes and other values as JSON, joined by single spaces. A value that
// cannot be written as JSON falls back to plainText, so printing it does not fail.
std::string printLine(const std::vector<json::Value>& values) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ' ';
    const json::Value& v = values[i];
    if (v.IsString()) {
      line += v.AsString();
    } else if (auto text = json::Write(v)) {
      line += *text;
    } else {
      line += plainText(v);
    }
  }
  return line;
}

// Captures the nodes in the order given. Arguments and options are checked before the renderer, so
// a bad call fails the same way on a machine that cannot draw.
base::Result<json::Value> takeScreenshot(runtimeState& st, const json::Value& ids, const json::Value& options) {
  if (!ids.IsArray() || ids.Size() == 0) return runtimeState::fail("TakeScreenshot requires an array of node ids");
  auto optionScale = screenshotOptions(options);
  if (!optionScale) return runtimeState::fail(optionScale.error().Text());
  std::shared_ptr<render::Capturer> renderer = st.in.engine ? st.in.engine->renderer() : nullptr;
  if (!renderer || !renderer->Available()) {
    std::string reason = "no renderer configured";
    if (renderer) {
      // A Status that tests true holds no error, so the general "unavailable" text is used;
      // otherwise its own error says why.
      base::Status err = renderer->Err();
      reason = err ? std::string(render::ErrUnavailable.Text()) : err.error().Text();
    }
    st.warn(fmt::format("TakeScreenshot skipped ({}). Verify structure with Get(id, (n, c) => c.bounds) instead.",
                        reason));
    // Null instead of a failure lets the rest of the script run without pictures.
    return json::Value();
  }
  // Layout and expansion are done once and shared by all ids, since nothing in the loop edits the
  // document.
  const layout::Boxes boxes = st.layout();
  const json::Value expanded = layout::Expand(st.tree);
  const std::string docDir = st.in.doc != nullptr ? fsx::Dir(st.in.doc->Path()) : std::string(".");
  for (const json::Value& entry : ids.Items()) {
    const std::string id = entry.IsString() ? entry.AsString() : std::string();
    st.looked(id);
    drawSource src = TRY(captureSource(st, expanded, boxes, id));
    // The size comes from the boxes of the capture source, looked up by its node's id; without an
    // entry it stays zero.
    layout::Box box{};
    if (auto it = src.boxes.find(schema::NodeID(src.node)); it != src.boxes.end()) box = it->second;
    // The scale chosen from the width is multiplied by the script's own, so an option of 0.5
    // halves it.
    const double scale = screenshotScale(box.W) * *optionScale;
    // Testing the size before the page is built spares the rendering work, and the remaining ids
    // still get their turn.
    if (std::string tooLarge = screenshotTooLarge(id, box.W, box.H, scale); !tooLarge.empty()) {
      st.warn(std::move(tooLarge));
      continue;
    }
    writtenPage page = capturePage(src.node, src.boxes, backdrop(st, expanded, id), fontLinks(st, src.node));
    for (std::string& warning : page.warnings) st.warn(std::move(warning));
    render::Page capture{.HTML = std::move(page.html),
                         .BaseDir = docDir,
                         .Width = box.W,
                         .Height = box.H,
                         .MaxPixels = maxExportPixels};
    auto png = renderer->Capture(st.in.ctx, capture, "png", scale);
    if (!png) {
      // Only the renderer's size limit skips this id; any other capture error ends the call.
      if (base::Is(png.error(), render::ErrTooLarge)) {
        st.warn(fmt::format("TakeScreenshot {} skipped: {}; screenshot its sections, or the whole at a smaller {{scale}}",
                            id, png.error().Text()));
        continue;
      }
      return runtimeState::fail(fmt::format("TakeScreenshot {}: {}", id, png.error().Text()));
    }
    auto cut = cutScreenshot(std::move(*png));
    if (!cut) return runtimeState::fail(fmt::format("TakeScreenshot {}: {}", id, cut.error().Text()));
    const int shown = static_cast<int>(cut->parts.size());
    // The note is logged only for a picture cut into several parts; each part then becomes an
    // image of its own, in order.
    if (cut->total > 1) st.out.logs.push_back(screenshotNote(id, shown, cut->total, scale));
    for (const std::string& part : cut->parts) st.out.images.push_back(base::EncodeBase64(part));
  }
  return json::Value();
}

// Looks up icons by text, optionally in one library, and returns a list of {library, name,
// variants}. No match gives an empty list, not an error.
base::Result<json::Value> searchIcons(runtimeState& st, const json::Value& query, const json::Value& library,
                                      const json::Value& limit) {
  if (!query.IsString() || base::TrimSpace(query.AsString()).empty()) {
    return runtimeState::fail("SearchIcons requires a query");
  }
  const std::string lib = library.IsString() ? library.AsString() : "";
  int n = 0;
  if (limit.IsNumber() && std::isfinite(limit.AsNumber())) {
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    // 2.9 becomes 2, -5 becomes -1 and 1e9 becomes 1000000; a limit that is missing or not finite
    // leaves 0.
    n = static_cast<int>(std::clamp(std::trunc(limit.AsNumber()), -1.0, 1e6));
  }
  const IconSet& icons = st.in.engine ? st.in.engine->icons() : *NoIcons();
  json::Value out = json::Value::Array();
  for (const IconMatch& m : icons.Search(query.AsString(), lib, n)) {
    json::Value variants = json::Value::Array();
    for (const std::string& v : m.variants) variants.Push(json::Value(v));
    json::Value item = json::Value::Object();
    item.Set("library", m.library);
    item.Set("name", m.name);
    item.Set("variants", variants);
    out.Push(item);
  }
  return out;
}

std::vector<apiFunction> canvasAPI() {
  return {
      apiFunction{"FindEmptySpace",
                  [](runtimeState& st, apiCall& call) { return findEmptySpace(st, call.arg(0)); }, {}, touchNone, 1},
      apiFunction{"Print",
                  [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                    // The argument reader writes numbers JSON cannot hold as null; Print shows
                    // them as they are.
                    std::vector<json::Value> values = call.args;
                    const JS::CallArgs& raw = call.info.Raw();
                    // Both lengths bound the loop, as the two lists need not match. Numbers inside
                    // lists or objects keep the form the reader gave them.
                    for (size_t i = 0; i < values.size() && i < raw.length(); ++i) {
                      if (raw[i].isNumber()) values[i] = json::Value(raw[i].toNumber());
                    }
                    st.out.logs.push_back(printLine(values));
                    // The script sees undefined, as from console.log, so the result is set here
                    // directly.
                    call.info.SetResult(JS::UndefinedHandleValue);
                    return json::Value();
                  }},
      apiFunction{"TakeScreenshot",
                  [](runtimeState& st, apiCall& call) { return takeScreenshot(st, call.arg(0), call.arg(1)); }, {},
                  touchNone, 2},
      apiFunction{"SearchIcons",
                  [](runtimeState& st, apiCall& call) {
                    return searchIcons(st, call.arg(0), call.arg(1), call.arg(2));
                  },
                  {}, touchNone, 3},
  };
}

}  // namespace vantle::execute
