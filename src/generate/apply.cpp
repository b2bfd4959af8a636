/*
 * Changes the working tree for a generation that is about to run: an image address goes into a
 * node's fill or an instance's override, or a frame is marked as a placeholder. Both entry points
 * look the target up, refuse it before changing anything, and hand back the aspect ratio read from
 * the node's width and height.
 */
#include "generate/apply.h"

#include "base/gofmt.h"
#include "generate/orchestrator.h"
#include "json/value.h"
#include "schema/components.h"

namespace vantle::generate {

namespace {

// The root answers to the id "document" in lookups; it is never a generation's target.
schema::Found findNode(const schema::Document& work, std::string_view id) {
  if (id == "document") return {};
  return work.Find(id);
}

std::string aspectOf(const json::Value& node) {
  return aspectRatio(node.Get("width").AsNumber(), node.Get("height").AsNumber());
}

// A fill may also be a plain colour string or a list, so the kind of value is checked before its
// type is read.
bool isImageFill(const json::Value& fill) {
  return fill.IsObject() && fill.Get("type").IsString() && fill.Get("type").AsString() == "image";
}

json::Value imageFill(std::string_view url) {
  return json::Value::Object({{"type", json::Value("image")}, {"url", json::Value(url)}});
}

base::Status setInstanceImage(schema::Document& work, std::string_view instance,
                              std::string_view child, std::string_view url) {
  schema::Found f = findNode(work, instance);
  if (!f.ok) return base::Failf("node {} not found", base::Quote(instance));
  const json::Value type = f.node.Get("type");
  if (!type.IsString() || type.AsString() != "ref") {
    return base::Failf("{} is not a component instance; instance paths look like instanceId/childId",
                       base::Quote(instance));
  }
  schema::SetInstanceOverride(work, f.node, child,
                              json::Value::Object({{"fill", imageFill(url)}}));
  return base::Ok();
}

}  // namespace

base::Status setImageFill(schema::Document& work, std::string_view target, std::string_view url,
                          std::string& aspect) {
  // Cleared first, so an error or an instance path leaves "" and not the caller's earlier value.
  aspect.clear();
  // Splits at the first slash: "inst/pic" gives "inst" and "pic", while "a/b/c" gives "a" and
  // "b/c".
  if (size_t slash = target.find('/'); slash != std::string_view::npos) {
    return setInstanceImage(work, target.substr(0, slash), target.substr(slash + 1), url);
  }
  schema::Found f = findNode(work, target);
  if (!f.ok) return base::Failf("node {} not found", base::Quote(target));
  aspect = aspectOf(f.node);
  json::Value fill = f.node.Get("fill");
  if (isImageFill(fill)) {
    // The value shares its object with the tree, so this Set reaches the node without writing fill
    // back, and keys such as scaleMode stay.
    fill.Set("url", json::Value(url));
    return base::Ok();
  }
  if (fill.IsArray()) {
    for (json::Value layer : fill.Items()) {
      if (isImageFill(layer)) {
        layer.Set("url", json::Value(url));
        return base::Ok();
      }
    }
  }
  // Without an image entry the whole fill is replaced, a list of solid colours included.
  f.node.Set("fill", imageFill(url));
  return base::Ok();
}

base::Status setFramePlaceholder(schema::Document& work, std::string_view kind,
                                 std::string_view frame, std::string& aspect) {
  aspect.clear();
  schema::Found f = findNode(work, frame);
  if (!f.ok) return base::Failf("frame {} not found", base::Quote(frame));
  const json::Value type = f.node.Get("type");
  if (!type.IsString() || type.AsString() != "frame") {
    return base::Failf("Generate({}) target must be a frame", base::Quote(kind));
  }
  aspect = aspectOf(f.node);
  f.node.Set("placeholder", json::Value(true));
  return base::Ok();
}

}  // namespace vantle::generate
