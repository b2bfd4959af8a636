#include "layout/expand.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "layout/instances.h"
#include "schema/components.h"
#include "schema/node.h"
#include "schema/textstyles.h"
#include "schema/variables.h"

namespace vantle::layout {

namespace {

class Expander {
 public:
  explicit Expander(const schema::Document& doc) : instances_(doc) {}

  // The visible object entries of a children list, expanded. Under a non-empty prefix (inside
  // an instance) each id becomes prefix/id.
  json::Value List(const json::Value& list, const std::string& prefix) {
    std::vector<json::Value> out;
    out.reserve(list.Size());
    for (const json::Value& entry : list.Items()) {
      if (!entry.IsObject() || detail::Hidden(entry)) continue;
      const std::string key = detail::Key(prefix, entry);
      out.push_back(schema::RefNode(entry) ? Instance(entry, key) : Plain(entry, key, prefix));
    }
    return json::Value::Array(std::move(out));
  }

 private:
  json::Value Plain(const json::Value& node, const std::string& key, const std::string& prefix) {
    json::Value copy = detail::ShallowCopy(node);
    copy.Set("id", key);
    const json::Value* kids = node.Find("children");
    if (kids && kids->IsArray() && kids->Size() > 0) {
      copy.Set("children", List(*kids, prefix.empty() ? prefix : key));
    }
    return copy;
  }

  json::Value Instance(const json::Value& ref, const std::string& key) {
    json::Value copy = instances_.Expand(ref, key);
    const std::string component = schema::ComponentID(ref);
    // The components being expanded on the current path: one met again contains itself, and
    // its inner instance shows as an empty shell. Side by side a component expands every time.
    if (std::find(active_.begin(), active_.end(), component) != active_.end()) {
      copy.Erase("children");
      return copy;
    }
    const json::Value kids = copy.Get("children");
    if (kids.IsArray()) {
      active_.push_back(component);
      copy.Set("children", List(kids, key));
      active_.pop_back();
    }
    return copy;
  }

  detail::Instances instances_;
  std::vector<std::string> active_;
};

// The expanded layers resolved as Expand gives them.
json::Value resolved(const schema::Document& doc, json::Value layers) {
  schema::Document view = doc;  // shares the root: reading the variables may add the member
  const json::Value vars = schema::Variables(view);
  const json::Value styles = schema::TextStyles(doc);
  if (vars.Size() == 0 && styles.Size() == 0) return layers;
  for (json::Value& node : layers.Items()) node = schema::ResolveTree(doc, node);
  return layers;
}

}  // namespace

json::Value Expand(const schema::Document& doc) {
  return resolved(doc, Expander(doc).List(doc.CanvasLayers(), ""));
}

json::Value ExpandLayers(const schema::Document& doc, const std::vector<json::Value>& layers) {
  return resolved(doc, Expander(doc).List(json::Value::Array(layers), ""));
}

}  // namespace vantle::layout
