#include "layout/tree.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "layout/instances.h"
#include "schema/components.h"
#include "schema/node.h"
#include "schema/textstyles.h"
#include "schema/variables.h"

namespace vantle::layout::pass {

namespace {

// The members the pass reads.
enum class Field : uint8_t {
  None,
  ID,
  Type,
  Children,
  Enabled,
  Visible,
  Layout,
  X,
  Y,
  Width,
  Height,
  Padding,
  Gap,
  Position,
  Justify,
  Align,
  Size,
  TextStyle,
  Font,
};

Field fieldOf(std::string_view k) {
  switch (k.size()) {
    case 1:
      return k == "x" ? Field::X : k == "y" ? Field::Y : Field::None;
    case 2:
      return k == "id" ? Field::ID : Field::None;
    case 3:
      return k == "gap" ? Field::Gap : Field::None;
    case 4:
      return k == "type" ? Field::Type : k == "size" ? Field::Size : Field::None;
    case 5:
      return k == "width" ? Field::Width : Field::None;
    case 6:
      return k == "height" ? Field::Height : k == "layout" ? Field::Layout : Field::None;
    case 7:
      if (k == "padding") return Field::Padding;
      if (k == "content") return Field::Font;
      return k == "enabled" ? Field::Enabled : k == "visible" ? Field::Visible : Field::None;
    case 8:
      return k == "children" ? Field::Children : k == "fontSize" ? Field::Font : Field::None;
    case 9:
      return k == "textStyle" ? Field::TextStyle : k == "fontStyle" ? Field::Font : Field::None;
    case 10:
      if (k == "alignItems") return Field::Align;
      return k == "fontFamily" || k == "fontWeight" || k == "lineHeight" ? Field::Font
                                                                         : Field::None;
    case 13:
      return k == "letterSpacing" ? Field::Font : Field::None;
    case 14:
      return k == "layoutPosition"   ? Field::Position
             : k == "justifyContent" ? Field::Justify
                                     : Field::None;
    default:
      return Field::None;
  }
}

bool isReference(const json::Value& v) { return v.IsString() && v.AsString().starts_with('$'); }

Axis axisOf(const json::Value& v) {
  if (v.IsNumber()) return {v.AsNumber(), false};
  const std::string& word = v.AsString();
  return {0, word == "fill" || word == "fill_container"};
}

Kind kindOf(const std::string& type) {
  if (type == "text") return Kind::Text;
  if (type == "icon") return Kind::Icon;
  if (type == "browser") return Kind::Browser;
  if (type == "rectangle" || type == "ellipse" || type == "line" || type == "path" ||
      type == "polygon") {
    return Kind::Shape;
  }
  return Kind::Other;
}

Justify justifyOf(const std::string& s) {
  if (s == "end") return Justify::End;
  if (s == "center") return Justify::Center;
  if (s == "space-between" || s == "space_between") return Justify::SpaceBetween;
  if (s == "space-around" || s == "space_around") return Justify::SpaceAround;
  return Justify::Start;
}

Align alignOf(const std::string& s) {
  if (s == "end") return Align::End;
  if (s == "center") return Align::Center;
  if (s == "stretch") return Align::Stretch;
  return Align::Start;
}

class Builder {
 public:
  Builder(const schema::Document& doc, Tree& tree) : instances_(doc), tree_(tree) {
    schema::Document view = doc;  // shares the root: reading the variables may add the member
    const json::Value vars = schema::Variables(view);
    styles_ = schema::TextStyles(doc);
    resolving_ = vars.Size() > 0 || styles_.Size() > 0;
    if (resolving_) resolver_ = schema::NewResolver(doc);
  }

  // The canvas: the layers of every page in order, and every top-level node that is not a
  // page (the layers of schema::Document::CanvasLayers). The walk records every node of the
  // tree for the instances, pages and hidden nodes included, so that no instance has to
  // search the tree; instances met on the way are expanded once the walk is over.
  void Canvas(const schema::Document& doc) {
    const json::Value top = doc.Children();
    for (const json::Value& entry : top.Items()) {
      if (!entry.IsObject()) continue;
      if (!schema::IsPage(entry)) {
        Layer(entry, &doc.Root, "", tree_.top);
        continue;
      }
      if (const json::Value* id = entry.Find("id"); id && id->IsString()) {
        instances_.Record(id->AsString(), &entry, &doc.Root);
      }
      if (const json::Value* kids = entry.Find("children"); kids && kids->IsArray()) {
        for (const json::Value& layer : kids->Items()) {
          if (layer.IsObject()) Layer(layer, &entry, "", tree_.top);
        }
      }
    }
    indexing_ = false;
    instances_.Indexed();
    // Instances inside these expand right away: the index is complete.
    for (size_t k = 0; k < pending_.size(); k++) {
      const auto [i, ref] = pending_[k];
      Instance(i, *ref, tree_.nodes[i].key);
    }
  }

  // Only the given top-level layers. The first instance met walks the document for its
  // component itself. With sizedAlone, a layer whose width and height are both fixed is sized
  // without its content, so what it holds is left out.
  void Tops(const std::vector<json::Value>& layers, bool sizedAlone) {
    indexing_ = false;
    for (const json::Value& layer : layers) {
      if (layer.IsObject()) Layer(layer, nullptr, "", tree_.top, sizedAlone);
    }
  }

 private:
  // What the expansion reads of a node as stored: the pass's own members come resolved.
  struct Raw {
    const json::Value* id = nullptr;
    const json::Value* type = nullptr;
    const json::Value* children = nullptr;
    bool hidden = false;  // "enabled" or "visible" the boolean false
  };

  void List(const json::Value& list, const json::Value* parent, const std::string& prefix,
            std::vector<uint32_t>& out) {
    list.PrefetchChildren();  // the walk waits for memory once per list, not once per node
    for (const json::Value& entry : list.Items()) {
      if (entry.IsObject()) Layer(entry, parent, prefix, out);
    }
  }

  void Layer(const json::Value& entry, const json::Value* parent, const std::string& prefix,
             std::vector<uint32_t>& out, bool sizedAlone = false) {
    const auto i = static_cast<uint32_t>(tree_.nodes.size());
    const Raw raw = Add(tree_.nodes.emplace_back(), entry);
    if (indexing_ && raw.id && raw.id->IsString()) {
      instances_.Record(raw.id->AsString(), &entry, parent);
    }
    const bool ref = raw.type && raw.type->AsString() == "ref";
    if (raw.hidden || ref) {
      // Not shown as it is stored, but the tree below still counts for the index.
      if (indexing_ && raw.children && raw.children->IsArray()) {
        instances_.Index(*raw.children, &entry);
      }
    }
    if (raw.hidden) {
      tree_.nodes.pop_back();
      return;
    }
    std::string key = raw.id ? raw.id->AsString() : std::string();
    if (!prefix.empty()) key = prefix + "/" + key;
    out.push_back(i);
    if (ref) {
      tree_.nodes[i].key = key;
      if (indexing_) {
        pending_.emplace_back(i, &entry);
      } else {
        Instance(i, entry, key, sizedAlone);
      }
      return;
    }
    SetKey(i, key);
    if (sizedAlone && fixedSize(tree_.nodes[i])) return;
    if (raw.children && raw.children->IsArray() && raw.children->Size() > 0) {
      Children(i, *raw.children, &entry, prefix.empty() ? prefix : key);
    }
  }

  // Node i becomes what the instance shows.
  void Instance(uint32_t i, const json::Value& ref, std::string key, bool sizedAlone = false) {
    const json::Value& copy = tree_.owned.emplace_back(instances_.Expand(ref, key));
    const Raw raw = Add(tree_.nodes[i] = Node(), copy);  // shown whatever the component says
    // The key unless the component is missing: then the instance keeps its own id.
    SetKey(i, raw.id ? raw.id->AsString() : std::string());
    if (sizedAlone && fixedSize(tree_.nodes[i])) return;
    const std::string component = schema::ComponentID(ref);
    // A component met again on its own path shows as an empty shell.
    if (std::find(active_.begin(), active_.end(), component) != active_.end()) return;
    if (raw.children && raw.children->IsArray()) {
      active_.push_back(component);
      Children(i, *raw.children, &copy, key);
      active_.pop_back();
    }
  }

  void Children(uint32_t i, const json::Value& list, const json::Value* parent,
                const std::string& prefix) {
    std::vector<uint32_t> kids;
    kids.reserve(list.Size());
    List(list, parent, prefix, kids);
    Node& n = tree_.nodes[i];
    n.firstKid = static_cast<uint32_t>(tree_.kids.size());
    n.kidCount = static_cast<uint32_t>(kids.size());
    tree_.kids.insert(tree_.kids.end(), kids.begin(), kids.end());
  }

  static bool fixedSize(const Node& n) { return n.width.fixed() && n.height.fixed(); }

  // The id in the resolved canvas, where "id" is resolved like every other member.
  void SetKey(uint32_t i, const std::string& key) {
    Node& n = tree_.nodes[i];
    n.key =
        resolving_ && key.starts_with('$') ? resolver_.Resolve(json::Value(key)).AsString() : key;
  }

  // The value a member has in the resolved canvas.
  const json::Value& Resolved(const json::Value& v, json::Value& scratch) const {
    if (!resolving_ || !isReference(v)) return v;
    scratch = resolver_.Resolve(v);
    return scratch;
  }

  // Fills the node from the members of j, read in one scan.
  Raw Add(Node& n, const json::Value& j) {
    j.PrefetchChildren();  // the blocks of its values: the type, layout and keyword strings
    n.json = &j;
    Raw raw;
    json::Value type;
    json::Value layout;
    bool referenced = false;  // the type or layout is a reference
    bool restyle = false;     // a text style applies or a font member is a reference
    for (const json::Member& m : j.Members()) {
      const Field f = fieldOf(m.first);
      if (f == Field::None) continue;
      json::Value scratch;
      const json::Value& v = Resolved(m.second, scratch);
      switch (f) {
        case Field::ID:
          raw.id = &m.second;
          break;
        case Field::Type:
          raw.type = &m.second;
          type = v;
          referenced = referenced || isReference(m.second);
          break;
        case Field::Children:
          raw.children = &m.second;
          break;
        case Field::Enabled:
        case Field::Visible:
          raw.hidden = raw.hidden || (m.second.IsBool() && !m.second.AsBool());
          break;
        case Field::Layout:
          layout = v;
          referenced = referenced || isReference(m.second);
          break;
        case Field::X:
          n.x = v.AsNumber();
          break;
        case Field::Y:
          n.y = v.AsNumber();
          break;
        case Field::Width:
          n.width = axisOf(v);
          break;
        case Field::Height:
          n.height = axisOf(v);
          break;
        case Field::Padding:
          n.pad = Padding(v);
          break;
        case Field::Gap:
          n.gap = v.AsNumber();
          break;
        case Field::Position:
          n.absolute = v.AsString() == "absolute";
          break;
        case Field::Justify:
          n.justify = justifyOf(v.AsString());
          break;
        case Field::Align:
          n.align = alignOf(v.AsString());
          break;
        case Field::Size:
          n.size = v.AsNumber();
          break;
        case Field::TextStyle:
          restyle = restyle || (resolving_ && !m.second.AsString().empty());
          break;
        case Field::Font:
          restyle = restyle || (resolving_ && isReference(m.second));
          break;
        case Field::None:
          break;
      }
    }
    n.kind = kindOf(type.AsString());
    if (n.kind == Kind::Other) {
      // The effective layout is the document's rule (schema::Layout) over the resolved values.
      const std::string effective = schema::Layout(
          referenced ? json::Value::Object({{"type", type}, {"layout", layout}}) : j);
      n.vertical = effective == "vertical";
      n.flex = n.vertical || effective == "horizontal";
    }
    if (n.kind == Kind::Text) {
      if (restyle) n.json = &Restyled(j);
      n.style = static_cast<int32_t>(tree_.styles.size());
      tree_.styles.push_back(TextStyleOf(*n.json));
    }
    return raw;
  }

  // A padding list resolves entry by entry.
  Sides Padding(const json::Value& v) const {
    if (!resolving_ || !v.IsArray() ||
        std::none_of(v.Items().begin(), v.Items().end(), isReference)) {
      return PaddingSides(v);
    }
    std::vector<json::Value> items;
    for (const json::Value& e : v.Items())
      items.push_back(isReference(e) ? resolver_.Resolve(e) : e);
    return PaddingSides(json::Value::Array(std::move(items)));
  }

  // A text node as the resolved canvas has it for measuring: its text style applied, then its
  // references resolved (those the style brought in too). Only top-level members are
  // measured, so only they are resolved.
  const json::Value& Restyled(const json::Value& j) {
    json::Value copy = detail::ShallowCopy(j);
    schema::applyTextStyle(copy, styles_);
    for (json::Member& m : copy.Members()) {
      if (isReference(m.second)) m.second = resolver_.Resolve(m.second);
    }
    return tree_.owned.emplace_back(std::move(copy));
  }

  detail::Instances instances_;
  Tree& tree_;
  json::Value styles_;
  bool resolving_ = false;
  schema::ResolvedVariables resolver_;
  std::vector<std::string> active_;
  bool indexing_ = true;  // the walk of the stored tree, before any instance expands
  std::vector<std::pair<uint32_t, const json::Value*>> pending_;  // instances met meanwhile
};

}  // namespace

Tree BuildTree(const schema::Document& doc) {
  Tree tree;
  Builder builder(doc, tree);
  builder.Canvas(doc);
  return tree;
}

Tree BuildTops(const schema::Document& doc, const std::vector<json::Value>& layers) {
  Tree tree;
  Builder builder(doc, tree);
  builder.Tops(layers, true);
  return tree;
}

Tree BuildLayers(const schema::Document& doc, const std::vector<json::Value>& layers) {
  Tree tree;
  Builder builder(doc, tree);
  builder.Tops(layers, false);
  return tree;
}

}  // namespace vantle::layout::pass
