/*
 * Folds transforms into path outlines for the script call BakeTransforms. The call resolves its
 * argument to one node, walks that subtree children first, and hands each path with a non-empty
 * transform to bakePath. That function either edits the node through its handle or returns a
 * reason, which the call turns into a warning while the walk goes on. A path that keeps its
 * transform therefore lowers the returned count but does not fail the run.
 */
#include "execute/bake_api.h"

#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "schema/node.h"
#include "svgx/transform.h"

namespace vantle::execute {

namespace geo = ::vantle::svgx;

namespace {

// Each node's object children, in order, before the node itself.
void visitDeepestFirst(const json::Value& node, const std::function<void(json::Value&)>& fn) {
  const json::Value kids = node.Get("children");
  for (const json::Value& kid : kids.Items()) {
    if (kid.IsObject()) visitDeepestFirst(kid, fn);
  }
  // A json::Value is a handle, so Set and Erase on this copy change the node in the document.
  json::Value self = node;
  fn(self);
}

}  // namespace

bool solidPaint(const json::Value& paint) {
  switch (paint.type()) {
    case json::Type::Null:
    case json::Type::String:
      return true;
    case json::Type::Object: {
      const json::Value type = paint.Get("type");
      // An object whose type is missing, empty or not a string counts as a colour.
      return !type.IsString() || type.AsString().empty() || type.AsString() == "color";
    }
    case json::Type::Array:
      for (const json::Value& layer : paint.Items()) {
        if (!solidPaint(layer)) return false;
      }
      return true;
    default:
      return false;
  }
}

std::string bakePath(json::Value node, std::string_view transform) {
  // Every test comes before the first change, so a refused node stays as it was.
  auto m = geo::ParseTransform(transform);
  if (!m) return m.error().Text();
  const auto [scale, similar] = m->Similarity();
  // The member's presence decides, so "stroke": null still counts as a stroke.
  const bool stroked = node.Has("stroke");
  if (stroked && !similar) {
    return "its stroke would change width along the path under a non-uniform scale or skew";
  }
  if (!m->AxisAligned() &&
      (!solidPaint(node.Get("fill")) || (stroked && !solidPaint(node.Get("stroke"))))) {
    return "a gradient or image follows the shape's box, which a rotation, skew or flip turns";
  }
  const json::Value geometry = node.Get("geometry");
  auto path = geo::TransformPath(geometry.IsString() ? geometry.AsString() : "", *m);
  if (!path) return path.error().Text();
  const json::Value width = node.Get("strokeWidth");
  // A width that is not a number, such as "2", stays as written and does not stop the bake.
  const bool scaleWidth = stroked && width.IsNumber();
  if (scaleWidth && !std::isfinite(width.AsNumber() * scale)) return "stroke width out of range";

  node.Set("geometry", std::move(*path));
  if (scaleWidth) node.Set("strokeWidth", width.AsNumber() * scale);
  node.Erase("svgTransform");
  return "";
}

base::Result<json::Value> bakeTransforms(runtimeState& st, apiCall& call) {
  const std::string id = call.argStr(0);
  // A layer path to an ordinary node has collapsed to a plain id by now, so a remaining slash
  // points inside an instance.
  if (id.find('/') != std::string::npos) {
    return runtimeState::fail(
        "BakeTransforms cannot edit inside a component instance; edit the component instead");
  }
  auto found = st.nodeFor(id);
  if (!found) return runtimeState::fail(found.error().Text());
  if (found->node.IsNull()) return runtimeState::fail("BakeTransforms requires a node id");

  int baked = 0;
  visitDeepestFirst(found->node, [&](json::Value& node) {
    if (schema::NodeType(node) != "path") return;
    const json::Value transform = node.Get("svgTransform");
    if (!transform.IsString() || transform.AsString().empty()) return;
    const std::string reason = bakePath(node, transform.AsString());
    if (reason.empty()) {
      ++baked;
    } else {
      st.warn(fmt::format("BakeTransforms kept the transform of {}: {}",
                          base::Quote(schema::StringMember(node, "name")), reason));
    }
  });
  return json::Value(baked);
}

std::vector<apiFunction> bakeAPI() {
  return {apiFunction{"BakeTransforms", bakeTransforms, {1}, 1, 1}};
}

}  // namespace vantle::execute
