/*
 * Reads nodes for a script, either as one view of a node or by walking a subtree with a visitor
 * function. Both ways go through treeReader::materialize, which copies a node and cuts its
 * children off at a given depth. The walk asks for depth 0 at each node, puts short stubs in place
 * of the children, calls the visitor and then descends itself. Layout boxes are fetched for walks
 * alone, where they give the bounds and the clipping notes. Nodes inside an instance are addressed
 * by paths such as card/title, elsewhere by their plain id.
 */
#include "execute/get_api.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <js/CallAndConstruct.h>
#include <jsapi.h>

#include "base/gofmt.h"
#include "doc/document.h"
#include "execute/proto/scroll.h"
#include "execute/script/script_nodes.h"
#include "platform/js/convert.h"
#include "platform/js/errors.h"
#include "platform/js/realm.h"
#include "schema/components.h"
#include "schema/copy.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

bool isRef(const json::Value& node) { return schema::NodeType(node) == "ref"; }

// An empty list stands in for missing or malformed children, so callers can loop without a check.
json::Value childrenOf(const json::Value& node) {
  json::Value kids = node.IsObject() ? node.Get("children") : json::Value();
  return kids.IsArray() ? kids : json::Value::Array();
}

// The context of one visited node, linked to its parent's.
struct visitCtx {
  json::Value node;
  std::shared_ptr<visitCtx> parentCtx;
  int64_t depth = 0;
  int64_t index = 0;
  std::optional<layout::Box> bounds;
  std::string problems;
  // Set by the script through skipChildren and read once, after the visitor returns.
  bool skip = false;
};

// One walk: the reader, the visitor and what it collected.
struct walker {
  treeReader& reader;
  const js::CallInfo& info;
  JS::HandleValue visitor;
  json::Value collected = json::Value::Array();

  base::Status visit(json::Value node, const std::shared_ptr<visitCtx>& parentCtx, int64_t depth,
                     int64_t index, const std::string& path, bool inInstance);

 private:
  // The context object a visitor receives; node is the view already made for the visitor.
  bool ctxObject(const std::shared_ptr<visitCtx>& ctx, JS::HandleValue node,
                 JS::MutableHandleValue out);
};

// Builds the object and, through recursion, those of all its ancestors. They are made anew for
// each visit, so a script can't compare a parentCtx with an object it got earlier. Bounds,
// problems and parentCtx are left out when there is nothing to tell. On false, an exception is
// pending for the caller to take.
bool walker::ctxObject(const std::shared_ptr<visitCtx>& ctx, JS::HandleValue node,
                       JS::MutableHandleValue out) {
  JSContext* cx = info.Context();
  JS::RootedObject obj(cx, JS_NewPlainObject(cx));
  if (!obj || !JS_DefineProperty(cx, obj, "node", node, JSPROP_ENUMERATE) ||
      !JS_DefineProperty(cx, obj, "depth", static_cast<double>(ctx->depth), JSPROP_ENUMERATE) ||
      !JS_DefineProperty(cx, obj, "index", static_cast<double>(ctx->index), JSPROP_ENUMERATE)) {
    return false;
  }
  JS::RootedValue v(cx);
  if (ctx->bounds) {
    json::Value b = json::Value::Object({{"x", ctx->bounds->X},
                                         {"y", ctx->bounds->Y},
                                         {"width", ctx->bounds->W},
                                         {"height", ctx->bounds->H}});
    if (!js::detail::WriteJs(cx, b, &v) || !JS_DefineProperty(cx, obj, "bounds", v, JSPROP_ENUMERATE)) {
      return false;
    }
  }
  if (!ctx->problems.empty()) {
    if (!js::detail::WriteJs(cx, json::Value(ctx->problems), &v) ||
        !JS_DefineProperty(cx, obj, "problems", v, JSPROP_ENUMERATE)) {
      return false;
    }
  }
  if (ctx->parentCtx) {
    JS::RootedValue parentNode(cx);
    JS::RootedValue parent(cx);
    if (!js::detail::WriteJs(cx, ctx->parentCtx->node, &parentNode) ||
        !ctxObject(ctx->parentCtx, parentNode, &parent) ||
        !JS_DefineProperty(cx, obj, "parentCtx", parent, JSPROP_ENUMERATE)) {
      return false;
    }
  }
  // A script may keep the function after the walk has left the node. The weak pointer makes such a
  // late call do nothing instead of touching a dead context.
  std::weak_ptr<visitCtx> weak = ctx;
  auto defined = info.Owner().DefineFunction(
      obj, "skipChildren",
      [weak](const js::CallInfo& call) -> base::Result<json::Value> {
        if (auto c = weak.lock()) c->skip = true;
        call.SetResult(JS::UndefinedHandleValue);
        return json::Value();
      },
      0);
  if (!defined) return js::ThrowError(cx, defined.error().Text());
  out.setObject(*obj);
  return true;
}

// Visits node before its children and stops at the first error. The path is both the id shown to
// the visitor and the key for the layout boxes.
base::Status walker::visit(json::Value node, const std::shared_ptr<visitCtx>& parentCtx,
                           int64_t depth, int64_t index, const std::string& path,
                           bool inInstance) {
  if (!node.IsObject()) return base::Ok();
  json::Value source = node;
  // Set for the whole subtree below, so descendants get paths that start with the instance's:
  // title inside card becomes card/title.
  if (isRef(node)) {
    source = TRY(schema::ExpandRef(reader.state.tree, node, path));
    inInstance = true;
  }
  json::Value view = TRY(reader.materialize(source, path, 0));
  view.Set("id", path);
  // materialize leaves the "..." mark when there are children. The visitor gets a stub with id,
  // type and name for each of them instead.
  if (json::Value kids = view.Get("children"); kids.IsString() && kids.AsString() == "...") {
    view.Set("children", childStubs(source, path, inInstance));
  }
  // Has to follow the stubs, so that variables in them are resolved as well.
  if (reader.opts.resolveVariables) {
    schema::NewResolver(reader.state.tree, reader.theme).ResolveTreeInPlace(view);
  }

  auto ctx = std::make_shared<visitCtx>();
  ctx->node = view;
  ctx->parentCtx = parentCtx;
  ctx->depth = depth;
  ctx->index = index;
  if (auto box = reader.boxes.find(path); box != reader.boxes.end()) ctx->bounds = box->second;
  // The outermost node has no parent to be clipped by, and a node without a box can't be measured.
  if (parentCtx && parentCtx->bounds && ctx->bounds) {
    scrollInfo axes = scrollAxes(parentCtx->node, false);
    ctx->problems = clipping(*parentCtx->bounds, *ctx->bounds, schema::StringMember(parentCtx->node, "name"),
                             axes.x, axes.y);
  }

  JSContext* cx = info.Context();
  JS::RootedValue jsView(cx);
  JS::RootedValue jsCtx(cx);
  JS::RootedValueVector argv(cx);
  JS::RootedValue result(cx);
  bool ok = js::detail::WriteJs(cx, view, &jsView) && ctxObject(ctx, jsView, &jsCtx) &&
            argv.append(jsView) && argv.append(jsCtx) &&
            JS::Call(cx, JS::UndefinedHandleValue, visitor, argv, &result);
  // The exception must be taken off the context before going on. An interrupted run hands its
  // error up as it is, without the visitor prefix, and get does the same.
  if (!ok) {
    base::Error err = js::TakeError(cx);
    if (info.Owner().Interrupted()) return base::Fail(err);
    return runtimeState::fail(fmt::format("visitor: {}", err.Text()));
  }
  // Only undefined means nothing to collect; a visitor that returns null or false adds that value.
  if (!result.isUndefined()) {
    auto plain = js::FromJs(cx, result);
    if (!plain) return runtimeState::fail(fmt::format("visitor: {}", plain.error().Text()));
    collected.Push(plain->value);
  }
  // Checked before the loop, so calling parentCtx.skipChildren() from a child comes too late to
  // stop its siblings.
  if (ctx->skip) return base::Ok();

  json::Value kids = reader.materializeScripts(node, childrenOf(source));
  std::vector<json::Value> entries = kids.Items();
  for (size_t i = 0; i < entries.size(); ++i) {
    const json::Value& kid = entries[i];
    if (!kid.IsObject()) continue;
    // The index passed on is the place in the list, so entries skipped above still count.
    std::string kidPath = inInstance ? path + "/" + schema::NodeID(kid) : schema::NodeID(kid);
    TRY(visit(kid, ctx, depth + 1, static_cast<int64_t>(i), kidPath, inInstance));
  }
  return base::Ok();
}

// Sorts the arguments by type rather than by position; of two of the same kind the later one wins.
// Other values, such as numbers, are ignored. An empty path counts as none, and then a visitor is
// required and the walk starts at the document's root.
base::Result<json::Value> get(runtimeState& st, apiCall& call) {
  std::optional<std::string> path;
  std::optional<size_t> visitorAt;
  json::Value rawOptions;
  for (size_t i = 0; i < call.Count(); ++i) {
    if (call.info.IsUndefined(i)) continue;
    if (call.info.IsFunction(i)) {
      visitorAt = i;
    } else if (call.args[i].IsString()) {
      path = call.args[i].AsString();
    } else if (call.args[i].IsObject() && call.argClass(i) == "Object") {
      rawOptions = call.args[i];
    }
  }
  if (path && path->empty()) path.reset();
  getOptions opts = parseGetOptions(rawOptions);

  json::Value root;
  if (!path) {
    if (!visitorAt) return runtimeState::fail("Get requires a path or a visitor");
    root = st.tree.Root;
  } else if (path->find('/') == std::string::npos) {
    auto found = st.nodeFor(*path);
    if (!found) return runtimeState::fail(found.error().Text());
    root = found->node;
    // With a visitor the instance is left as it is, since visit expands it.
    if (!visitorAt && isRef(root) && opts.resolveInstances) {
      auto expanded = schema::ExpandRef(st.tree, root, *path);
      if (!expanded) return runtimeState::fail(expanded.error().Text());
      root = *expanded;
    }
  } else {
    auto resolved = schema::ResolvePath(st.tree, *path);
    if (!resolved) return runtimeState::fail(resolved.error().Text());
    root = resolved->node;
  }
  st.looked(!path || *path == "document" ? std::string_view("document") : std::string_view(*path));

  // Here path is set: having neither path nor visitor was refused above.
  if (!visitorAt) {
    treeReader reader(st, opts);
    auto view = reader.materialize(root, *path, opts.depth);
    if (!view) return runtimeState::fail(view.error().Text());
    return *view;
  }
  opts.resolveInstances = true;
  treeReader reader(st, opts);
  // The visitor's bounds come from here; a plain read skips the cost of the layout.
  reader.boxes = st.layout();
  // The visitor runs script, which can trigger garbage collection, so the function is rooted. The
  // walker holds a handle to this root, which must outlive it.
  JS::RootedValue visitor(call.info.Context(), call.info.Raw()[*visitorAt]);
  walker w{reader, call.info, visitor};
  std::string start = path ? *path : schema::NodeID(root);
  // A slash in the start path means the walk begins inside an instance, so the children's paths
  // must be prefixed from the first level on.
  auto walked = w.visit(root, nullptr, 0, 0, start, start.find('/') != std::string::npos);
  if (!walked) {
    if (call.info.Owner().Interrupted()) return base::Fail(walked.error());
    return runtimeState::fail(walked.error().Text());
  }
  return w.collected;
}

}  // namespace

// Values of the wrong type leave the defaults. Flags take a real true only, not 1 or "true".
getOptions parseGetOptions(const json::Value& raw) {
  getOptions o;
  if (!raw.IsObject()) return o;
  // Fractions are cut towards zero: 2.9 gives 2. NaN and infinity are kept out because casting
  // them to an integer is undefined.
  if (json::Value d = raw.Get("depth"); d.IsNumber() && std::isfinite(d.AsNumber())) {
    o.depth = static_cast<int64_t>(std::trunc(d.AsNumber()));
  }
  auto flag = [&raw](std::string_view key) {
    json::Value v = raw.Get(key);
    return v.IsBool() && v.AsBool();
  };
  o.resolveVariables = flag("resolveVariables");
  o.resolveInstances = flag("resolveInstances");
  o.resolveScripts = flag("resolveScripts");
  if (json::Value t = raw.Get("theme"); t.IsObject()) o.theme = t;
  return o;
}

// Says how far child sticks out of parent. With a parent of 100 by 100 at 0,0 and a child 30 wide
// at x 90, the right side is passed by 90 + 30 - 100 = 20: "partially clipped: 20 past the right"
// of the parent. Less than half a unit is ignored, and so are sides along an axis that scrolls.
std::string clipping(const layout::Box& parent, const layout::Box& child,
                     std::string_view parentName, bool scrollX, bool scrollY) {
  struct side {
    const char* name;
    double by;
    bool scrolls;
  };
  const side sides[] = {
      {"top", parent.Y - child.Y, scrollY},
      {"bottom", (child.Y + child.H) - (parent.Y + parent.H), scrollY},
      {"left", parent.X - child.X, scrollX},
      {"right", (child.X + child.W) - (parent.X + parent.W), scrollX},
  };
  std::vector<std::string> phrases;
  for (const side& s : sides) {
    if (s.by >= 0.5 && !s.scrolls) phrases.push_back(fmt::format("{:.0f} past the {}", s.by, s.name));
  }
  if (phrases.empty()) return "";
  // Touching edges count as outside: a child that starts at x 100 beside a parent ending there is
  // fully clipped. A scrolling axis doesn't count, as the child can be brought into view.
  bool beside = child.X >= parent.X + parent.W || parent.X >= child.X + child.W;
  bool aboveOrBelow = child.Y >= parent.Y + parent.H || parent.Y >= child.Y + child.H;
  bool full = (!scrollX && beside) || (!scrollY && aboveOrBelow);
  return fmt::format("{}: {} of {}", full ? "fully clipped" : "partially clipped",
                     fmt::join(phrases, ", "), base::Quote(parentName));
}

// Ids follow the rule visit uses for its paths, so a stub's id is the one the visitor later sees
// for that child.
json::Value childStubs(const json::Value& node, std::string_view path, bool inInstance) {
  json::Value out = json::Value::Array();
  const json::Value kids = childrenOf(node);
  for (const json::Value& kid : kids.Items()) {
    if (!kid.IsObject()) continue;
    std::string id = schema::StringMember(kid, "id");
    out.Push(json::Value::Object(
        {{"id", inInstance ? fmt::format("{}/{}", path, id) : id},
         {"type", schema::StringMember(kid, "type")},
         {"name", schema::StringMember(kid, "name")}}));
  }
  return out;
}

treeReader::treeReader(runtimeState& st, getOptions o) : state(st), opts(std::move(o)) {
  // Reads opts rather than o, which has been moved from by now. Choices that are not texts are
  // dropped.
  if (opts.theme.IsObject()) {
    for (const auto& [axis, value] : opts.theme.Members()) {
      if (value.IsString()) theme[axis] = value.AsString();
    }
  }
}

void treeReader::resolveVariables(json::Value& v) const {
  schema::NewResolver(state.tree, theme).ResolveTreeInPlace(v);
}

// Returns a copy with depth levels of children filled in. At depth 1 the children are listed while
// theirs show as "..."; at 0 or below, the node's own children do. Empty children are not marked,
// so "..." means that there is more to read. Each level above 0 sets a list, even an empty one on
// a leaf.
base::Result<json::Value> treeReader::materialize(const json::Value& node,
                                                  std::string_view instancePath, int64_t depth) {
  json::Value copy = schema::deepCopyValue(node);
  if (opts.resolveVariables) resolveVariables(copy);
  if (isRef(node) && !instancePath.empty()) copy.Set("id", instancePath);
  if (depth <= 0) {
    json::Value kids = node.Get("children");
    if (kids.IsArray() && kids.Size() > 0) copy.Set("children", "...");
    return copy;
  }
  json::Value kids = childrenOf(node);
  if (isRef(node) && opts.resolveInstances) kids = TRY(expandInstanceChildren(node, instancePath));
  kids = materializeScripts(node, kids);
  std::string prefix = instancePath.empty() ? std::string() : std::string(instancePath) + "/";
  json::Value views = json::Value::Array();
  std::vector<json::Value> entries = kids.Items();
  for (const json::Value& entry : entries) {
    if (!entry.IsObject()) continue;
    std::string path = prefix + schema::NodeID(entry);
    // Expanding an instance uses up no level: the expanded node is read at the same depth as a
    // plain one in its place.
    if (isRef(entry) && opts.resolveInstances) {
      json::Value expanded = TRY(schema::ExpandRef(state.tree, entry, path));
      views.Push(TRY(materialize(expanded, path, depth - 1)));
    } else {
      views.Push(TRY(materialize(entry, path, depth - 1)));
    }
  }
  copy.Set("children", views);
  return copy;
}

base::Result<json::Value> treeReader::expandInstanceChildren(const json::Value& refNode,
                                                             std::string_view instancePath) {
  json::Value expanded = TRY(schema::ExpandRef(state.tree, refNode, instancePath));
  return childrenOf(expanded);
}

// Swaps a script node's stored children for those its script makes, if the option is on. A failing
// script becomes a warning and the stored children stay, so the read goes on.
json::Value treeReader::materializeScripts(const json::Value& parent, const json::Value& kids) {
  if (!opts.resolveScripts || schema::NodeType(parent) != "script") return kids;
  std::string docPath = state.in.doc ? state.in.doc->Path() : std::string();
  auto made = evalScriptNode(docPath, state.tree, parent, state.in.ctx);
  if (!made) {
    state.warn(fmt::format("script {}: {}", base::Quote(schema::NodeID(parent)),
                           made.error().Text()));
    return kids;
  }
  return json::Value::Array(std::move(*made));
}

std::vector<apiFunction> readingAPI() {
  return {{"Get", get, {1, 2, 3}, touchNone, 3}};
}

}  // namespace vantle::execute
