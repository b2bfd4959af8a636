/*
 * Edits a run's working tree in answer to calls from a snippet. A path first goes through a test
 * for "/": with one, the edit becomes an override on a component instance, or is refused for a
 * move; without one, the path is resolved to a node and its parent. Plain edits then change the
 * found JSON values in place, so they rely on those values sharing storage with st.tree. Checks
 * come before the step they protect, and a failed check returns early through TRY or fail. The
 * table at the end binds these edits to the script functions and turns an empty answer into
 * undefined.
 */
#include "execute/update_api.h"

#include <cmath>

#include <fmt/format.h>
#include <jsapi.h>

#include "base/gofmt.h"
#include "execute/insert_api.h"
#include "execute/pages_api.h"
#include "execute/paint/node_facts.h"
#include "execute/shapes/boolean.h"
#include "execute/variables_api.h"
#include "schema/components.h"
#include "schema/node.h"
#include "schema/variants.h"

namespace vantle::execute {
namespace {

// The test is purely textual: "inst/t" passes and "document" does not. Whether the part before the
// slash names an instance is settled later, when the path is resolved.
bool instancePath(std::string_view path) { return path.find('/') != std::string_view::npos; }

// Whether inner is node itself or lies anywhere below it.
bool within(const json::Value& node, const json::Value& inner) {
  // A node counts as within itself, so moveNode refuses Move("f", "f") with the same check that
  // stops a move into a descendant.
  if (node.SameAs(inner)) return true;
  const json::Value* kids = node.IsObject() ? node.Find("children") : nullptr;
  if (kids == nullptr || !kids->IsArray()) return false;
  for (const json::Value& child : kids->Items()) {
    if (child.IsObject() && within(child, inner)) return true;
  }
  return false;
}

// Erases through the array returned by NodeChildren and stores nothing back, so it depends on that
// value sharing the parent's array. An index outside the array removes nothing and reports
// nothing.
void removeAt(const json::Value& parent, int index) {
  json::Value kids = schema::NodeChildren(parent);
  if (index < 0 || static_cast<size_t>(index) >= kids.Size()) return;
  kids.Items().erase(kids.Items().begin() + index);
}

base::Result<runtimeState::nodeRef> find(const runtimeState& st, std::string_view path) {
  auto found = st.nodeFor(path);
  if (!found) return runtimeState::fail(found.error().Text());
  return *found;
}

// Resolves the path to the place in the tree that holds the override and writes data there. A
// later call for the same layer adds to the earlier one: content "Hi" followed by enabled false
// leaves both members.
base::Status overrideLayer(runtimeState& st, std::string_view path, const json::Value& data) {
  auto live = st.resolveLive(path);
  if (!live) return runtimeState::fail(live.error().Text());
  schema::SetInstanceOverride(st.tree, live->first, live->second, data);
  return base::Ok();
}

base::Status checkBooleanMember(const json::Value& node, std::string_view key,
                                const json::Value& value) {
  // Null asks for removal, so it passes before the key is looked at; a stored width can be removed
  // though no new one can be set.
  if (value.IsNull()) return base::Ok();
  if (key == "width" || key == "height") {
    return runtimeState::fail(fmt::format(
        "Update: boolean {} takes its size from its shapes; scale them instead of setting {}",
        base::Quote(schema::NodeName(node)), key));
  }
  if (key == "operation") {
    // A value that is not a string becomes an empty name, so operation: 3 is refused with a
    // message that ends after "not".
    const std::string op = value.IsString() ? value.AsString() : std::string();
    if (!IsBooleanOperation(op)) {
      return runtimeState::fail(fmt::format(
          "Update: a boolean's operation is union, subtract, intersect or exclude, not {}", op));
    }
  }
  return base::Ok();
}

// Functions without an answer give the snippet undefined, not null.
json::Value undefinedResult(const apiCall& call) {
  call.info.SetResult(JS::UndefinedHandleValue);
  return json::Value();
}

}  // namespace

base::Status updateNode(runtimeState& st, std::string_view path, const json::Value& data) {
  if (!data.IsObject()) return runtimeState::fail("Update requires an update object");
  warnUnknownTextStyle(st, data);
  if (instancePath(path)) {
    json::Value merged = json::Value::Object();
    for (const auto& [key, value] : data.Members()) {
      // These three keys are dropped silently here, while the plain path below refuses them with
      // an error.
      if (key != "id" && key != "type" && key != "ref") merged.Set(key, value);
    }
    return overrideLayer(st, path, merged);
  }
  if (path == "document") return updateRoot(st, data);
  json::Value node = TRY(find(st, path)).node;

  // Works on a copy of the list, because a handled ref is taken out of it and the caller's data
  // must stay as it was.
  std::vector<json::Member> members = data.Members();
  if (schema::RefNode(node)) {
    // The swap runs before other members are written, so a refused variant stops the update early.
    // On success ref leaves the list, or the loop below would refuse it. A ref that is not a
    // string, such as null, stays in the list and is refused there.
    if (const json::Value* ref = data.Find("ref"); ref != nullptr && ref->IsString()) {
      if (auto swapped = schema::SwapVariant(st.tree, node, ref->AsString()); !swapped) {
        return runtimeState::fail(fmt::format("Update: {}", swapped.error().Text()));
      }
      std::erase_if(members, [](const json::Member& m) { return m.first == "ref"; });
    }
  }
  // Read once before the loop, which cannot change the type because it refuses that key.
  const bool boolean = schema::NodeType(node) == "boolean";
  const bool page = schema::IsPage(node);
  for (const auto& [key, value] : members) {
    if (key == "id" || key == "type" || key == "ref") {
      return runtimeState::fail(fmt::format("Update cannot change {}", base::Quote(key)));
    }
    if (key == "background" && page) TRY(checkPageBackground(value));
    if (boolean) TRY(checkBooleanMember(node, key, value));
    if (value.IsNull()) {
      node.Erase(key);
    } else {
      node.Set(key, value);
    }
  }
  return base::Ok();
}

base::Result<json::Value> replaceNode(runtimeState& st, std::string_view path,
                                      const json::Value& node) {
  if (!node.IsObject()) return runtimeState::fail("Replace requires a node object");
  if (instancePath(path)) {
    // The node is passed on whole, including its type, which updateNode would drop. No new id
    // arises, hence the null answer.
    TRY(overrideLayer(st, path, node));
    return json::Value();
  }
  runtimeState::nodeRef old = TRY(find(st, path));
  if (old.node.SameAs(st.tree.Root)) return runtimeState::fail("cannot replace the document root");
  if (old.parent.IsNull()) {
    return runtimeState::fail(fmt::format("cannot replace {}", base::Quote(path)));
  }
  // The node gets a fresh id here, even if the caller gave one. The boolean check needs this
  // finished node and must pass before the old one is overwritten.
  json::Value made = st.normalizeNewNode(node);
  if (std::string problem = booleanProblem(made, old.parent); !problem.empty()) {
    return runtimeState::fail(fmt::format("Replace: {}", problem));
  }
  json::Value kids = schema::NodeChildren(old.parent);
  // Reusing the slot keeps the order of the siblings: replacing b in a, b, c gives a, new, c.
  kids.Items()[static_cast<size_t>(old.index)] = made;
  // Adds the names in the new subtree, nested children included, to the names the run reports.
  collectNames(made, st.out.names);
  return made.Get("id");
}

base::Status moveNode(runtimeState& st, std::string_view path, std::string_view parentPath,
                      const json::Value& index) {
  if (instancePath(path)) {
    return runtimeState::fail(
        "cannot move a descendant of a component instance; update the component instead");
  }
  json::Value node = TRY(find(st, path)).node;
  if (node.SameAs(st.tree.Root)) return runtimeState::fail("cannot move the document root");
  json::Value into = TRY(container(st, parentPath, node));
  // Must come before the removal: a node inserted below itself would be cut off from the root and
  // form a cycle.
  if (within(node, into)) {
    return runtimeState::fail("cannot move a node into itself or its own descendant");
  }
  const std::string type = schema::NodeType(node);
  if (schema::NodeType(into) == "boolean" && !IsBooleanShape(type)) {
    return runtimeState::fail(fmt::format(
        "Move: a boolean combines shapes (rectangle, ellipse, polygon, path or boolean), not a {} "
        "like {}",
        type, base::Quote(schema::NodeName(node))));
  }
  // Found afresh: placing a page may have gathered loose layers into a first page.
  schema::Found at = st.tree.Find(schema::NodeID(node));
  if (!at.ok || at.parent.IsNull()) {
    return runtimeState::fail(fmt::format("cannot move {}", base::Quote(path)));
  }
  // No refusal follows this line, so a failed move never leaves the node detached. Removing before
  // counting also makes the index refer to the remaining children: moving a to 1 in a, b, c leaves
  // b, c and gives b, a, c.
  removeAt(at.parent, at.index);

  json::Value kids = schema::NodeChildren(into);
  const double n = static_cast<double>(kids.Size());
  double pos = n;
  if (!index.IsNull()) {
    // A string is not read as a number: "2" puts the node first.
    pos = numOf(index);
    // NaN has no JSON form and reaches here as null (last); this guards any other path.
    if (std::isnan(pos)) pos = 0;
    // Clamping precedes the cast to an integer, which would be undefined for a value out of range.
    // With two children left, 99 becomes 2, -3 becomes 0 and 1.7 becomes 1.
    pos = std::trunc(std::clamp(pos, 0.0, n));
  }
  kids.Items().insert(kids.Items().begin() + static_cast<std::ptrdiff_t>(pos), node);
  // The new parent may have had no children member before, so the array is stored on it
  // explicitly.
  schema::SetChildren(std::move(into), std::move(kids));
  return base::Ok();
}

base::Status deleteNode(runtimeState& st, std::string_view path) {
  if (instancePath(path)) {
    return overrideLayer(st, path, json::Value::Object({{"enabled", false}}));
  }
  runtimeState::nodeRef found = TRY(find(st, path));
  if (found.node.SameAs(st.tree.Root)) return runtimeState::fail("cannot delete the document root");
  if (found.parent.IsNull()) return runtimeState::fail(fmt::format("cannot delete {}", base::Quote(path)));
  // Runs while the page is still in the tree; a document's last page is refused here.
  if (schema::IsPage(found.node)) TRY(checkPageDelete(st, found.node));
  removeAt(found.parent, found.index);
  return base::Ok();
}

// In each entry the braced list matches the positions of the path arguments, counted from 1, and
// the last number matches how many arguments the lambda reads. Move therefore has {1, 2} and 3.
std::vector<apiFunction> updateAPI() {
  return {
      apiFunction{"Update",
                  [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                    TRY(updateNode(st, call.argStr(0), call.arg(1)));
                    return undefinedResult(call);
                  },
                  {1},
                  1,
                  2},
      apiFunction{"Replace",
                  [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                    json::Value id = TRY(replaceNode(st, call.argStr(0), call.arg(1)));
                    // A null id comes from an instance path, and the snippet then sees undefined.
                    return id.IsNull() ? undefinedResult(call) : id;
                  },
                  {1},
                  touchResult,
                  2},
      apiFunction{"Move",
                  [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                    TRY(moveNode(st, call.argStr(0), call.argStr(1), call.arg(2)));
                    return undefinedResult(call);
                  },
                  {1, 2},
                  1,
                  3},
      apiFunction{"Delete",
                  [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                    TRY(deleteNode(st, call.argStr(0)));
                    return undefinedResult(call);
                  },
                  {1},
                  touchNone,
                  1},
  };
}

}  // namespace vantle::execute
