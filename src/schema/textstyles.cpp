#include "schema/textstyles.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "schema/components.h"
#include "schema/copy.h"
#include "json/gosharpv.h"
#include "schema/node.h"

namespace vantle::schema {

namespace {

// "invalid text style: <detail>", wrapping ErrBadTextStyle so callers can test for it.
base::Error badTextStyle(std::string detail) {
  return base::Errorw(ErrBadTextStyle, "{}: {}", ErrBadTextStyle, detail);
}

// The position of prop in TextStyleProps, or -1.
int propIndex(std::string_view prop) {
  auto it = std::find(TextStyleProps.begin(), TextStyleProps.end(), prop);
  return it == TextStyleProps.end() ? -1 : static_cast<int>(it - TextStyleProps.begin());
}

// "$" followed by at least one character; a lone "$" is an ordinary string.
bool isVariableRef(const json::Value& v) {
  return v.IsString() && v.AsString().size() >= 2 && v.AsString().front() == '$';
}

bool acceptsValue(std::string_view prop, const json::Value& v) {
  if (prop == "fontFamily" || prop == "fontStyle") return v.IsString();
  if (prop == "fontWeight") return v.IsNumber() || v.IsString();
  if (prop == "underline" || prop == "strikethrough") return v.IsBool();
  return v.IsNumber();  // fontSize, lineHeight, letterSpacing
}

// A member holding a value other than null.
bool holds(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.Find(key);
  return v && !v->IsNull();
}

// The members of an object in ascending byte order of their keys (records keep insertion
// order, so the order is not given).
std::vector<const json::Member*> sortedMembers(const json::Value& obj) {
  std::vector<const json::Member*> out;
  out.reserve(obj.Size());
  for (const json::Member& m : obj.Members()) out.push_back(&m);
  std::stable_sort(out.begin(), out.end(), [](const json::Member* a, const json::Member* b) {
    return a->first < b->first;
  });
  return out;
}

// The component an instance (or any node carrying "ref") names, or null.
json::Value componentOf(const Document& doc, const json::Value& node) {
  const std::string id = ComponentID(node);
  if (id.empty()) return json::Value();
  Found f = doc.Find(id);
  return f.ok ? f.node : json::Value();
}

// The first layer below component (the component itself excluded), depth first in children
// order, that the override key addresses; null when there is none.
json::Value componentDescendant(const json::Value& component, std::string_view key) {
  const json::Value kids = NodeChildren(component);
  for (const json::Value& kid : kids.Items()) {
    if (!kid.IsObject()) continue;
    if (OverrideKeyMatches(key, kid)) return kid;
    json::Value below = componentDescendant(kid, key);
    if (!below.IsNull()) return below;
  }
  return json::Value();
}

// Receives a use of a style and what the use inherits from: the component for an instance,
// the component's layer for an override, else null.
using UseFunc = std::function<void(json::Value use, const json::Value& base)>;

// Calls fn for every use of the style name in document order and counts them: nodes of the
// children lists, then, for each node, its overrides by ascending key (a replacing override,
// which carries "type", is a node of its own and walked as one), then its children.
class UseWalk {
 public:
  UseWalk(const Document& doc, std::string_view name, UseFunc fn)
      : doc_(doc), name_(name), fn_(std::move(fn)) {}

  int Run() {
    walkList(doc_.Children());
    return count_;
  }

 private:
  bool names(const json::Value& obj) const {
    const json::Value* s = obj.Find("textStyle");
    return s && s->IsString() && s->AsString() == name_;
  }

  void use(const json::Value& obj, const json::Value& base) {
    fn_(obj, base);
    count_++;
  }

  // The list's entries as they are now: the action changes members, never lists, but the
  // handles keep the walk safe either way.
  void walkList(const json::Value& list) {
    const std::vector<json::Value> entries = list.Items();
    for (const json::Value& e : entries) {
      if (e.IsObject()) walkNode(e);
    }
  }

  void walkNode(const json::Value& node) {
    if (names(node)) use(node, RefNode(node) ? componentOf(doc_, node) : json::Value());
    const json::Value overrides = Descendants(node);
    if (overrides.IsObject()) {
      json::Value component;
      bool looked = false;
      std::vector<std::pair<std::string, json::Value>> entries;
      for (const json::Member* m : sortedMembers(overrides)) {
        entries.emplace_back(m->first, m->second);
      }
      for (const auto& [key, override] : entries) {
        if (!override.IsObject()) continue;
        if (override.Has("type")) {
          walkNode(override);
        } else if (names(override)) {
          if (!looked) {
            component = componentOf(doc_, node);
            looked = true;
          }
          use(override, component.IsNull() ? json::Value() : componentDescendant(component, key));
        }
      }
    }
    const json::Value* kids = node.Find("children");
    if (kids && kids->IsArray()) walkList(*kids);
  }

  const Document& doc_;
  std::string name_;  // owned: the action may replace the very string a caller's view is into
  UseFunc fn_;
  int count_ = 0;
};

}  // namespace

json::Value TextStyles(const Document& doc) {
  const json::Value* styles = doc.Root.Find("textStyles");
  return styles && styles->IsObject() ? *styles : json::Value();
}

void SetTextStyles(Document& doc, const json::Value& styles, bool replace) {
  json::Value table = replace ? json::Value() : TextStyles(doc);
  if (table.IsNull()) table = json::Value::Object();
  for (const json::Member& m : styles.Members()) table.Set(m.first, m.second);
  if (table.Size() == 0) {
    doc.Root.Erase("textStyles");
  } else {
    doc.Root.Set("textStyles", table);
  }
}

base::Status ValidateTextStyle(std::string_view name, const json::Value& def) {
  if (base::TrimSpace(name).empty() || name.starts_with('$')) {
    return base::Fail(
        badTextStyle(fmt::format("name {} must not be empty or begin with $", base::Quote(name))));
  }
  if (!def.IsObject()) {
    return base::Fail(
        badTextStyle(fmt::format("{} must be an object of text properties", base::Quote(name))));
  }
  for (const json::Member* m : sortedMembers(def)) {
    const std::string& key = m->first;
    const int index = propIndex(key);
    if (index < 0) {
      return base::Fail(badTextStyle(fmt::format("{} sets {}; a text style sets only {}",
                                                 base::Quote(name), base::Quote(key),
                                                 fmt::join(TextStyleProps, ", "))));
    }
    if (isVariableRef(m->second) || acceptsValue(key, m->second)) continue;
    return base::Fail(badTextStyle(fmt::format(R"({} has {} {}; {} takes {} or a "$variable")",
                                               base::Quote(name), key, json::GoSharpV(m->second), key,
                                               textStyleTypes[index])));
  }
  return base::Ok();
}

void applyTextStyle(json::Value node, const json::Value& styles) {
  const json::Value* ref = node.Find("textStyle");
  if (!ref || !ref->IsString() || ref->AsString().empty() || NodeType(node) != "text") return;
  const json::Value* style = styles.Find(ref->AsString());
  if (!style || !style->IsObject()) return;
  for (std::string_view prop : TextStyleProps) {
    const json::Value* v = style->Find(prop);
    if (v && !holds(node, prop)) node.Set(prop, deepCopyValue(*v));
  }
}

int DetachTextStyle(Document& doc, std::string_view name) {
  json::Value style = TextStyles(doc).Get(name);
  if (!style.IsObject()) style = json::Value();
  const UseFunc detach = [&](json::Value use, const json::Value& base) {
    // An instance shows its component, so the component's type decides; an override of
    // properties has no type and always takes the text properties.
    const std::string type = RefNode(use) ? NodeType(base) : NodeType(use);
    if (!type.empty() && type != "text") {
      use.Erase("textStyle");
      return;
    }
    for (std::string_view prop : TextStyleProps) {
      const json::Value* v = style.Find(prop);
      if (!v) continue;
      if (holds(use, prop)) continue;
      if (!use.Has(prop) && holds(base, prop)) continue;  // already inherited from the base
      use.Set(prop, deepCopyValue(*v));
    }
    use.Erase("textStyle");
    if (base.Has("textStyle")) use.Set("textStyle", nullptr);
  };
  return UseWalk(doc, name, detach).Run();
}

base::Result<int> RenameTextStyle(Document& doc, std::string_view fromName,
                                  std::string_view toName) {
  // Owned copies: the names may be views into the very strings the rename replaces.
  const std::string from(fromName), to(toName);
  json::Value table = TextStyles(doc);
  const json::Value* found = table.Find(from);
  if (!found) return base::Fail(badTextStyle(fmt::format("no text style {}", base::Quote(from))));
  if (from == to) return 0;
  if (table.Has(to)) {
    return base::Fail(
        badTextStyle(fmt::format("a text style {} already exists", base::Quote(to))));
  }
  const json::Value style = *found;
  TRY(ValidateTextStyle(to, style));
  const json::Value newName(to);
  const int uses = UseWalk(doc, from, [&](json::Value use, const json::Value&) {
                     use.Set("textStyle", newName);
                   }).Run();
  table.Erase(from);
  table.Set(to, style);
  return uses;
}

}  // namespace vantle::schema
