#include "execute/canvas_api.h"

#include <cmath>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "execute/engine.h"
#include "execute/icons.h"
#include "execute/services.h"
#include "json/write.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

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

base::Result<json::Value> findEmptySpace(runtimeState& st, const json::Value& request) {
  if (!request.IsObject()) return runtimeState::fail("FindEmptySpace requires {width, height}");
  const double width = numberIn(request, "width"), height = numberIn(request, "height");
  if (width <= 0 || height <= 0) return runtimeState::fail("FindEmptySpace requires positive width and height");
  double padding = numberIn(request, "padding");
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
    if (std::string page = st.tree.PageOf(nodeID); !page.empty()) parentID = page;
  } else {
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

base::Result<double> screenshotOptions(const json::Value& options) {
  if (options.IsNull()) return 1.0;
  if (!options.IsObject()) return base::Fail("TakeScreenshot options must be an object like {scale: 0.5}");
  double scale = 1;
  for (const auto& [key, value] : options.Members()) {
    if (key != "scale") return base::Failf("unknown TakeScreenshot option {} (want scale)", base::Quote(key));
    if (!value.IsNumber() || !(value.AsNumber() >= 0.0625 && value.AsNumber() <= 1)) {
      std::string shown = value.IsNumber() ? base::FormatFloatV(value.AsNumber())
                          : value.IsString() ? value.AsString()
                                             : json::Write(value).value_or("<nil>");
      return base::Failf("TakeScreenshot scale is a number from 0.0625 to 1 (1 is real size, 0.5 an overview), not {}",
                         shown);
    }
    scale = value.AsNumber();
  }
  return scale;
}

base::Result<json::Value> takeScreenshot(runtimeState& st, const json::Value& ids, const json::Value& options) {
  if (!ids.IsArray() || ids.Size() == 0) return runtimeState::fail("TakeScreenshot requires an array of node ids");
  auto scale = screenshotOptions(options);
  if (!scale) return runtimeState::fail(scale.error().Text());
  std::shared_ptr<render::Capturer> renderer = st.engine ? st.engine->renderer() : nullptr;
  std::string reason;
  if (!renderer) {
    reason = "no renderer configured";
  } else if (!renderer->Available()) {
    base::Status err = renderer->Err();
    reason = err ? std::string(render::ErrUnavailable.Text()) : err.error().Text();
  } else {
    // The capture page (the node drawn as HTML over its backdrop) is not built by the script
    // engine yet, so even a working browser has nothing to draw.
    reason = "screenshots are not available in this build";
  }
  st.warn(fmt::format("TakeScreenshot skipped ({}). Verify structure with Get(id, (n, c) => c.bounds) instead.",
                      reason));
  return json::Value();
}

base::Result<json::Value> searchIcons(runtimeState& st, const json::Value& query, const json::Value& library,
                                      const json::Value& limit) {
  if (!query.IsString() || base::TrimSpace(query.AsString()).empty()) {
    return runtimeState::fail("SearchIcons requires a query");
  }
  const std::string lib = library.IsString() ? library.AsString() : "";
  int n = 0;
  if (limit.IsNumber() && std::isfinite(limit.AsNumber())) {
    n = static_cast<int>(std::clamp(std::trunc(limit.AsNumber()), -1.0, 1e6));
  }
  const IconSet& icons = st.engine ? st.engine->icons() : *NoIcons();
  json::Value out = json::Value::Array();
  for (const IconMatch& m : icons.Search(query.AsString(), lib, n)) {
    json::Value variants = json::Value::Array();
    for (const std::string& v : m.Variants) variants.Push(json::Value(v));
    json::Value item = json::Value::Object();
    item.Set("library", m.Library);
    item.Set("name", m.Name);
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
                    st.logs.push_back(printLine(call.args));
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
