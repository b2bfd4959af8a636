/*
 * Builds new layers and hangs them at the end of a parent's child list, either from a node the
 * snippet describes or from a layer already in the tree. Both entry points resolve the parent,
 * prepare a detached node, test it against that parent and append it last, so a refused node never
 * joins the list. A reusable source becomes a ref node; other sources are deep-copied, given new
 * ids and then edited by the overlay. json::Value acts as a shared handle here, so helpers take
 * nodes by value and still change the caller's tree.
 */
#include "execute/insert_api.h"

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/pages_api.h"
#include "execute/shapes/boolean.h"
#include "execute/variables_api.h"
#include "schema/copy.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

bool nonEmptyText(const json::Value* v) { return v != nullptr && v->IsString() && !v->AsString().empty(); }

void appendChild(json::Value parent, json::Value child) {
  json::Value kids = schema::NodeChildren(parent);
  kids.Push(std::move(child));
  schema::SetChildren(std::move(parent), std::move(kids));
}

// The first key of descendants naming node by its id or its non-empty name.
const json::Value* matchOverride(const json::Value& node, const json::Value& descendants) {
  const std::string id = schema::NodeID(node);
  const std::string name = schema::NodeName(node);
  // Member order decides, not id before name: for a layer with id x1 and name Title, {Title: ...,
  // x1: ...} yields the Title entry. The empty checks keep an unnamed layer from matching an empty
  // key.
  for (const auto& [key, value] : descendants.Members()) {
    if ((!id.empty() && key == id) || (!name.empty() && key == name)) return &value;
  }
  return nullptr;
}

void overrideWalk(const runtimeState& st, json::Value node, const json::Value& descendants) {
  if (!node.IsObject()) return;
  const json::Value* match = matchOverride(node, descendants);
  if (match != nullptr && match->IsObject()) {
    if (match->Has("type")) {
      // Read before the loop below, which may overwrite the name with an empty one.
      const std::string oldName = schema::NodeName(node);
      // Fresh ids throughout, so one replacement matched by several layers never repeats an id.
      json::Value fresh = st.reidentify(schema::deepCopyNode(*match));
      for (const auto& [key, value] : fresh.Members()) node.Set(key, value);
      if (!nonEmptyText(fresh.Find("name")) && !oldName.empty()) node.Set("name", oldName);
      return;
    }
    // Copied per layer: several layers may match one key, and they must not share lists.
    for (const auto& [key, value] : match->Members()) {
      if (key != "id") node.Set(key, schema::deepCopyValue(value));
    }
  }
  // Looked up after the merge, so a children list brought in by the override is the one walked.
  const json::Value* kids = node.Find("children");
  if (kids == nullptr || !kids->IsArray()) return;
  std::vector<json::Value> list = kids->Items();
  for (const json::Value& child : list) overrideWalk(st, child, descendants);
}

base::Result<json::Value> placeInstance(runtimeState& st, const json::Value& source,
                                        json::Value parent, const json::Value& overlay) {
  if (schema::NodeType(parent) == "boolean") {
    return runtimeState::fail("Copy: a boolean combines shapes, not component instances");
  }
  const std::string sourceName = schema::NodeName(source);
  json::Value inst = json::Value::Object(
      {{"type", "ref"}, {"id", st.newID()}, {"ref", schema::NodeID(source)}});
  if (!sourceName.empty()) inst.Set("name", sourceName);
  if (overlay.IsObject()) {
    for (const auto& [key, value] : overlay.Members()) {
      // These three members make the node an instance of source, so the overlay cannot change
      // them. A descendants object is stored on the instance as data and not applied here.
      if (key != "id" && key != "type" && key != "ref") inst.Set(key, value);
    }
  }
  // The overlay may have blanked the name or set something other than text; the source's name
  // comes back then.
  if (!nonEmptyText(inst.Find("name"))) inst.Set("name", sourceName);
  const std::string id = schema::NodeID(inst);
  const std::string name = schema::NodeName(inst);
  appendChild(std::move(parent), inst);
  if (!name.empty()) st.out.names[name] = id;
  return json::Value(id);
}

}  // namespace

std::string plainValue(const json::Value& v) {
  if (v.IsString()) return v.AsString();
  if (v.IsNumber()) return base::FormatFloatV(v.AsNumber());
  if (v.IsBool()) return v.AsBool() ? "true" : "false";
  return inJSON(v);
}

base::Result<json::Value> insertNode(runtimeState& st, std::string_view parentPath,
                                     const json::Value& node) {
  if (!node.IsObject()) return runtimeState::fail("Insert requires a node object");
  // A null id counts as not given. Ids deeper in the node are not looked at here and draw no
  // warning.
  if (const json::Value* given = node.Find("id"); given != nullptr && !given->IsNull()) {
    st.warn(fmt::format("id {} ignored: never set id when creating nodes", plainValue(*given)));
  }
  const std::string type = schema::NodeType(node);
  if (type == "ref") {
    const json::Value* r = node.Find("ref");
    // A missing or non-text ref becomes an empty string, which nodeFor refuses with its own
    // message.
    const std::string ref = r != nullptr && r->IsString() ? r->AsString() : std::string();
    auto target = st.nodeFor(ref);
    if (!target) return runtimeState::fail(fmt::format("Insert ref: {}", target.error().Text()));
    if (!isReusable(target->node)) {
      return runtimeState::fail(
          fmt::format("Insert ref: {} is not reusable (set reusable: true)", base::Quote(ref)));
    }
  }
  if (type == "page") TRY(inheritPageBackground(st, node));
  json::Value parent = TRY(container(st, parentPath, node));
  json::Value made = st.normalizeNewNode(node);
  if (std::string problem = booleanProblem(made, parent); !problem.empty()) {
    return runtimeState::fail(fmt::format("Insert: {}", problem));
  }
  warnUnknownTextStyle(st, made);
  // {type: "frame"} is stored with the name "frame", and that fallback name is also the key
  // recorded in st.out.names below.
  if (!nonEmptyText(made.Find("name"))) {
    made.Set("name", type);
    st.warn(fmt::format("node of type {} has no name; set a human readable name", base::Quote(type)));
  }
  const std::string id = schema::NodeID(made);
  const std::string name = schema::NodeName(made);
  appendChild(std::move(parent), made);
  if (!name.empty()) st.out.names[name] = id;
  return json::Value(id);
}

base::Result<json::Value> copyNode(runtimeState& st, std::string_view path,
                                   std::string_view parentPath, const json::Value& overlay) {
  if (path == "document") return runtimeState::fail("cannot copy the document root");
  auto found = st.nodeFor(path);
  if (!found) return runtimeState::fail(found.error().Text());
  const json::Value source = found->node;
  json::Value parent = TRY(container(st, parentPath, source));
  if (isReusable(source)) return placeInstance(st, source, std::move(parent), overlay);

  // The deep copy comes first so that new ids land on the clone and not on the source, which stays
  // in the tree.
  json::Value clone = st.reidentify(schema::deepCopyValue(source));
  const bool page = schema::IsPage(source);
  // Done before the overrides, while the clone still mirrors the source layer for layer.
  if (page) remapCopiedPage(source, clone);
  if (overlay.IsObject()) {
    // Applied before the overlay's own members, so the root still has its old name: copying Card
    // with {name: "Card 2", descendants: {Card: ...}} matches the root, and the name then becomes
    // Card 2.
    const json::Value* descendants = overlay.Find("descendants");
    if (descendants != nullptr && descendants->IsObject() && descendants->Size() > 0) {
      applyCloneOverrides(st, clone, *descendants);
    }
    for (const auto& [key, value] : overlay.Members()) {
      if (key == "id" || key == "type") continue;
      if (key == "descendants" && value.IsObject()) continue;
      if (key == "background" && page) TRY(checkPageBackground(value));
      clone.Set(key, value);
    }
  }
  // Checked after the overrides, because a descendants entry that matches the root can change its
  // type.
  if (std::string problem = booleanProblem(clone, parent); !problem.empty()) {
    return runtimeState::fail(fmt::format("Copy: {}", problem));
  }
  // Read this late because a replacement matching the root gives it another id.
  const std::string id = schema::NodeID(clone);
  appendChild(std::move(parent), clone);
  // Records names from the whole copied subtree, whereas insertNode records the top node's name
  // alone.
  collectNames(clone, st.out.names);
  return json::Value(id);
}

void applyCloneOverrides(const runtimeState& st, json::Value clone, const json::Value& descendants) {
  if (!descendants.IsObject() || descendants.Size() == 0) return;
  overrideWalk(st, std::move(clone), descendants);
}

std::vector<apiFunction> insertAPI() {
  return {
      apiFunction{"Insert",
                  [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                    return insertNode(st, call.argStr(0), call.arg(1));
                  },
                  {1},
                  touchResult,
                  2},
      apiFunction{"Copy",
                  [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                    // An overlay that is not an object, such as a string or a number, is treated
                    // as if none was given.
                    json::Value overlay = call.arg(2);
                    return copyNode(st, call.argStr(0), call.argStr(1),
                                    overlay.IsObject() ? overlay : json::Value());
                  },
                  {1, 2},
                  touchResult,
                  3},
  };
}

}  // namespace vantle::execute
