#include "schema/variables.h"

#include <utility>
#include <vector>

#include "schema/copy.h"
#include "schema/textstyles.h"

namespace vantle::schema {

namespace {

// The root's "variables" when it is an object; otherwise a new empty one, stored. The root is
// a shared handle, so a const Document's tree gains the member too, as Find hands out live
// nodes of one.
json::Value variablesOf(const Document& doc) {
  const json::Value* vars = doc.Root.Find("variables");
  if (vars && vars->IsObject()) return *vars;
  json::Value made = json::Value::Object();
  json::Value root = doc.Root;
  root.Set("variables", made);
  return made;
}

// Whether a themed entry holds for the selection: its "theme" is an object with at least one
// string member, and the selection gives every such axis its wanted value (an axis the
// selection lacks reads as ""). Members that are not strings are ignored.
bool entryMatches(const json::Value& entry, const ThemeSelection& theme) {
  if (!entry.IsObject()) return false;
  const json::Value* wants = entry.Find("theme");
  if (!wants || !wants->IsObject()) return false;
  bool any = false;
  for (const json::Member& m : wants->Members()) {
    if (!m.second.IsString()) continue;
    any = true;
    auto it = theme.find(m.first);
    const std::string_view chosen = it == theme.end() ? std::string_view() : it->second;
    if (chosen != m.second.AsString()) return false;
  }
  return any;
}

// The value of a definition for the selection: a plain value as it is; of a themed list the
// first entry that holds, else the first entry's value as the default. An empty list, and a
// list whose first entry is not an object, stand for themselves.
json::Value chooseValue(const json::Value& def, const ThemeSelection& theme) {
  const json::Value value = def.Get("value");
  if (!value.IsArray()) return value;
  const std::vector<json::Value>& entries = value.Items();
  for (const json::Value& entry : entries) {
    if (entryMatches(entry, theme)) return entry.Get("value");
  }
  if (entries.empty()) return value;
  if (entries.front().IsObject()) return entries.front().Get("value");
  return value;
}

}  // namespace

json::Value Variables(Document& doc) { return variablesOf(doc); }

void SetVariables(Document& doc, const json::Value& vars, bool replace) {
  if (replace) {
    doc.Root.Set("variables", vars);
    return;
  }
  json::Value current = variablesOf(doc);
  for (const json::Member& m : vars.Members()) current.Set(m.first, m.second);
}

json::Value ResolvedVariables::Resolve(const json::Value& v) const {
  if (!v.IsString()) return v;
  const std::string& text = v.AsString();
  if (text.empty() || text.front() != '$') return v;
  const json::Value* def = vars.Find(std::string_view(text).substr(1));
  if (!def || !def->IsObject()) return v;
  return chooseValue(*def, theme);
}

namespace {

json::Value resolveValue(const ResolvedVariables& r, const json::Value& v);

json::Value resolveList(const ResolvedVariables& r, const json::Value& list) {
  std::vector<json::Value> items;
  items.reserve(list.Size());
  for (const json::Value& e : list.Items()) items.push_back(resolveValue(r, e));
  return json::Value::Array(std::move(items));
}

json::Value resolveValue(const ResolvedVariables& r, const json::Value& v) {
  switch (v.type()) {
    case json::Type::String:
      return r.Resolve(v);
    case json::Type::Array:
      return resolveList(r, v);
    case json::Type::Object:
      r.ResolveTreeInPlace(v);
      return v;
    default:
      return v;
  }
}

}  // namespace

void ResolvedVariables::ResolveTreeInPlace(json::Value node) const {
  if (!node.IsObject()) return;
  applyTextStyle(node, styles);
  // Replacing values keeps the keys, so the members can be rewritten where they stand.
  for (json::Member& m : node.Members()) m.second = resolveValue(*this, m.second);
}

ResolvedVariables NewResolver(const Document& doc, ThemeSelection activeTheme) {
  return ResolvedVariables{variablesOf(doc), TextStyles(doc), std::move(activeTheme)};
}

json::Value ResolveTree(const Document& doc, const json::Value& node, ThemeSelection theme) {
  json::Value copy = deepCopyNode(node);
  NewResolver(doc, std::move(theme)).ResolveTreeInPlace(copy);
  return copy;
}

}  // namespace vantle::schema
