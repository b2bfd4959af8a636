/*
 * Carries out the services a snippet's API calls rest on: finding nodes by id or path, laying out
 * the tree, giving new nodes ids, wording errors and installing the functions in a script realm.
 * An apiPreparer first defines the globals and functions, then bindRun ties a run's state to the
 * realm; a call made without a bound state fails. Each call turns its path arguments into ids,
 * runs the function and, on success, records the touched id that settling later reads. Node
 * lookups work on the run's working tree.
 */
#include "execute/runtime.h"

#include <exception>
#include <regex>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "doc/actor.h"
#include "doc/document.h"
#include "execute/engine.h"
#include "execute/intl_api.h"
#include "execute/paint/node_facts.h"
#include "platform/js/realm.h"
#include "schema/components.h"
#include "schema/id.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

// The rest of path from the segment seg on (seg is one of base::Split(path, "/")).
std::string restFrom(std::string_view path, std::string_view seg) {
  // Subtracts pointers, so seg must view the very characters of path and not a copy. For "a/b/c"
  // and the segment "b" the offset is 2 and the result "b/c".
  return std::string(path.substr(static_cast<size_t>(seg.data() - path.data())));
}

// The first node with this id below node (not node itself), each child before its children.
json::Value descendant(const json::Value& node, std::string_view id) {
  // Returns null when there is no children list, which callers read as not found.
  const json::Value* kids = node.IsObject() ? node.Find("children") : nullptr;
  if (!kids || !kids->IsArray()) return {};
  std::vector<json::Value> list = kids->Items();
  for (const json::Value& child : list) {
    if (!child.IsObject()) continue;
    if (schema::StringMember(child, "id") == id) return child;
    json::Value below = descendant(child, id);
    if (!below.IsNull()) return below;
  }
  return {};
}

void reidentifyIn(json::Value& node, const runtimeState& st) {
  if (!node.IsObject()) return;
  node.Set("id", st.newID());
  json::Value* kids = node.Find("children");
  if (!kids || !kids->IsArray()) return;
  std::vector<json::Value> list = kids->Items();
  for (json::Value& child : list) reidentifyIn(child, st);
}

}  // namespace

json::Value apiCall::arg(size_t i) const {
  // A missing argument and an explicit undefined both read as null.
  if (i >= args.size() || info.IsUndefined(i)) return {};
  return args[i];
}

std::string apiCall::argStr(size_t i) const {
  // Empty text stands for a missing or non-string argument too, which is why nodeFor words its
  // empty-path error for all of those cases.
  if (i >= args.size() || !args[i].IsString()) return {};
  return args[i].AsString();
}

std::unexpected<base::Error> runtimeState::fail(std::string message) {
  return base::Fail(std::move(message));
}

std::string runtimeState::actor() const { return doc::ActorFrom(in.ctx); }

base::Status runtimeState::expired() const {
  if (!in.ctx.Done()) return base::Ok();
  // A context can be done without a cause of its own; the plain cancel error is used then, so an
  // ended run always reports a failure.
  base::Status cause = in.ctx.Cause();
  return base::Fail(cause ? base::Error(base::ErrCanceled) : cause.error());
}

// The reuseIDs source, when set, takes precedence over newly generated ids.
std::string runtimeState::newID() const { return in.reuseIDs ? in.reuseIDs() : schema::NewID(); }

base::Error runtimeState::notFound(std::string_view id) const {
  std::vector<std::string> named;
  (void)tree.Visit([&](json::Value node, json::Value, int, int) -> base::Status {
    // Matches the text against names, in case the snippet passed a layer's name as an id; at most
    // three candidates are kept so the message stays short.
    if (named.size() < 3 && schema::StringMember(node, "name") == id) named.push_back(base::Quote(schema::StringMember(node, "id")));
    return {};
  });
  if (named.empty()) return base::Errorf("node {} not found", base::Quote(id));
  std::string list;
  for (size_t i = 0; i < named.size(); ++i) {
    if (i > 0) list += " or ";
    list += named[i];
  }
  return base::Errorf("node {} not found; {} is a layer's name, not its id: use {}", base::Quote(id),
                      base::Quote(id), list);
}

// Shortens a path through ordinary nodes to the id it ends at, but keeps the part from the first
// component instance on. "frame/title" becomes "title", and "frame/inst/label" becomes
// "inst/label" when inst is a ref. A segment may lie at any depth below the one before it.
base::Result<std::string> runtimeState::collapsePath(std::string_view path) const {
  const std::vector<std::string_view> segs = base::Split(path, "/");
  schema::Found first = tree.Find(segs[0]);
  // With an unknown first segment the path goes back unchanged and without an error; the caller's
  // own lookup has to deal with it.
  if (!first.ok) return std::string(path);
  json::Value cur = first.node;
  for (size_t i = 1; i < segs.size(); ++i) {
    // Tests the node of the previous segment, so the kept path starts with the instance itself. An
    // instance in last place is not caught here and comes back as a plain id.
    if (schema::StringMember(cur, "type") == "ref") return restFrom(path, segs[i - 1]);
    json::Value next = descendant(cur, segs[i]);
    if (next.IsNull()) {
      // Tells a node that exists elsewhere, where its id alone would work, from one that is not in
      // the tree.
      if (tree.Find(segs[i]).ok) {
        return base::Failf("path {}: {} is not inside {}; use {} alone", base::Quote(path),
                           base::Quote(segs[i]), base::Quote(segs[i - 1]), base::Quote(segs[i]));
      }
      return base::Failf("path {}: node {} not found", base::Quote(path), base::Quote(segs[i]));
    }
    cur = next;
  }
  return std::string(segs.back());
}

base::Result<runtimeState::nodeRef> runtimeState::nodeFor(std::string_view path) const {
  if (path.empty()) {
    return base::Fail(
        "no node id given (empty, undefined or not a string); pass an id like \"aB3dE5\", a node "
        "from Get, or document");
  }
  if (path == "document") return nodeRef{tree.Root, {}, -1};
  std::string id(path);
  // Collapsing may remove every slash, so the test for one is repeated on the result: a plain id
  // gets its parent and index, while a path into an instance is resolved and has neither, shown by
  // the index -1.
  if (id.find('/') != std::string::npos) id = TRY(collapsePath(id));
  if (id.find('/') == std::string::npos) {
    schema::Found f = tree.Find(id);
    if (!f.ok) return base::Fail(notFound(id));
    return nodeRef{f.node, f.parent, f.index};
  }
  schema::Resolved r = TRY(schema::ResolvePath(tree, id));
  return nodeRef{r.node, {}, -1};
}

// Gives the ref node that really stands in the tree and the path below it: "inst/a/b" yields the
// node inst and "a/b". The path is resolved first, so a pair is returned only for a target that
// exists.
base::Result<std::pair<json::Value, std::string>> runtimeState::resolveLive(
    std::string_view path) const {
  size_t slash = path.find('/');
  if (slash == std::string_view::npos) return base::Fail("not an instance path");
  std::string head(path.substr(0, slash));
  schema::Found f = tree.Find(head);
  if (!f.ok) return base::Fail(notFound(head));
  if (schema::StringMember(f.node, "type") != "ref") {
    return base::Failf(
        "{} is not a component instance; '/' paths only address nodes inside component instances "
        "(ref nodes) - use the node's own id instead",
        base::Quote(head));
  }
  auto resolved = schema::ResolvePath(tree, path);
  if (!resolved) {
    return base::Fail(base::Errorw(resolved.error(),
                                   "{}; Get({}, {{depth: 2, resolveInstances: true}}) lists its layers",
                                   resolved.error().Text(), base::Quote(head)));
  }
  return std::pair{f.node, std::string(path.substr(slash + 1))};
}

layout::Boxes runtimeState::layout() const {
  return layout::ComputeWith(tree, in.engine ? &in.engine->Measurer() : nullptr);
}

layout::Boxes runtimeState::layoutTops(const std::vector<json::Value>& layers) const {
  return layout::TopBoxesWith(tree, layers, in.engine ? &in.engine->Measurer() : nullptr);
}

layout::Boxes runtimeState::layoutLayers(const std::vector<json::Value>& layers) const {
  return layout::LayerBoxesWith(tree, layers, in.engine ? &in.engine->Measurer() : nullptr);
}

void runtimeState::looked(std::string_view id) {
  if (!in.doc || tree.Root.IsNull()) return;
  std::vector<std::string> ids;
  if (id == "document") {
    // Looking at the document counts as looking at each top-level layer of the active page.
    json::Value layers = tree.Canvas(activePage());
    for (const json::Value& n : layers.Items()) ids.push_back(schema::StringMember(n, "id"));
  } else {
    ids.emplace_back(id);
  }
  json::Value fresh = json::Value::Array();
  for (std::string& i : ids) {
    // An id is announced once per book; when nothing new is left, no event is sent at all.
    if (i.empty() || book.seen.contains(i)) continue;
    book.seen.insert(i);
    fresh.Push(i);
  }
  if (fresh.Size() == 0) return;
  json::Value data = json::Value::Object();
  data.Set("ids", fresh);
  if (std::string a = actor(); !a.empty()) data.Set("actor", a);
  in.doc->Notify(doc::Event{"viewed", data});
}

json::Value runtimeState::reidentify(json::Value node) const {
  reidentifyIn(node, *this);
  return node;
}

json::Value runtimeState::normalizeNewNode(const json::Value& data) const {
  json::Value out = json::Value::Object();
  if (data.IsObject()) {
    for (const auto& [key, value] : data.Members()) {
      // The given id is dropped and a new one set after the loop, so a node built from an existing
      // one cannot share its id. The nodes below get new ids as well.
      if (key != "id") out.Set(key, value);
    }
  }
  out.Set("id", newID());
  if (json::Value* kids = out.Find("children"); kids && kids->IsArray()) {
    std::vector<json::Value> list = kids->Items();
    for (json::Value& child : list) reidentifyIn(child, *this);
  }
  return out;
}

// Takes an object for a node only if it is a plain object with a non-empty id and type; other
// values give nullopt and stay as they were passed.
std::optional<std::string> nodeID(const js::CallInfo& info, size_t i, const json::Value& v) {
  if (info.ArgClass(i) != "Object" || !v.IsObject()) return std::nullopt;
  std::string id = schema::StringMember(v, "id");
  if (id.empty() || schema::StringMember(v, "type").empty()) return std::nullopt;
  return id;
}

void collectNames(const json::Value& node, std::map<std::string, std::string, std::less<>>& names) {
  if (!node.IsObject()) return;
  // A later node with the same name overwrites the earlier entry, so the last one in tree order
  // wins.
  if (std::string name = schema::StringMember(node, "name"); !name.empty()) names[name] = schema::StringMember(node, "id");
  const json::Value* kids = node.Find("children");
  if (!kids || !kids->IsArray()) return;
  for (const json::Value& child : kids->Items()) collectNames(child, names);
}

bool isReusable(const json::Value& node) {
  const json::Value* r = node.IsObject() ? node.Find("reusable") : nullptr;
  // Only the boolean true counts; the text "true" does not.
  return r && r->IsBool() && r->AsBool();
}

std::string displayName(const json::Value& node) {
  std::string name = schema::StringMember(node, "name");
  return name.empty() ? schema::StringMember(node, "id") : name;
}

base::Error explain(const base::Error& err, const runtimeState& st) {
  // SpiderMonkey words a list method called on a non-list as "x.children.map is not a
  // function" and an undeclared name as "ReferenceError: x is not defined".
  static const std::regex arrayMethod(
      R"(\.(map|forEach|filter|find|findIndex|some|every|reduce|flatMap|slice|indexOf|includes) is not a function)");
  static const std::regex undefinedName(R"(^ReferenceError: ([A-Za-z_$][\w$]*) is not defined)");
  const std::string& text = err.Text();
  if (std::regex_search(text, arrayMethod)) {
    return base::Errorw(err,
                        "{}; if that was a node's children: past the Get depth they read as the "
                        "string \"...\", so pass a larger depth or walk them with a visitor",
                        text);
  }
  std::smatch m;
  // The extra hint needs a real node with that id: for a node aB3, "aB3 is not defined" gains the
  // advice to quote it. Other errors are returned unchanged.
  if (std::regex_search(text, m, undefinedName) && st.tree.Find(m[1].str()).ok &&
      m[1].str() != "document") {
    return base::Errorw(err, "{}; {} is a node id: quote it, {}", text, m[1].str(),
                        base::Quote(m[1].str()));
  }
  return err;
}

base::Result<runtimeState*> boundState(const js::CallInfo& info) {
  if (runtimeState* st = info.Owner().RunState<runtimeState>()) return st;
  return base::Failf("{} is not available outside a run", info.Name());
}

base::Status defineAPI(js::Realm& realm, std::shared_ptr<const apiFunction> fn) {
  // Taken before fn is moved into the callback. The reference stays good because the callback's
  // shared pointer keeps the same object alive.
  const std::string& name = fn->name;
  const unsigned nargs = fn->nargs;
  return realm.DefineFunction(
      name,
      [f = std::move(fn)](const js::CallInfo& info) -> base::Result<json::Value> {
        runtimeState& st = *TRY(boundState(info));
        ++st.book.apiCalls;
        apiCall call{info, info.Args()};
        for (int p : f->paths) {
          size_t i = static_cast<size_t>(p - 1);
          // Paths count from 1. The p < 1 test matters because 0 would wrap to a huge index, and
          // arguments the snippet left out are skipped.
          if (p < 1 || i >= call.Count()) continue;
          // Lets a snippet pass a node object where an id is expected; the path step below then
          // sees plain text.
          if (auto id = nodeID(info, i, call.args[i])) call.args[i] = *id;
          if (call.args[i].IsString() && call.args[i].AsString().find('/') != std::string::npos) {
            auto collapsed = st.collapsePath(call.args[i].AsString());
            if (!collapsed) return runtimeState::fail(collapsed.error().Text());
            call.args[i] = *collapsed;
          }
        }
        base::Result<json::Value> out;
        // An exception must not unwind into the script engine, so it is kept as an internal error
        // and handled after the call.
        try {
          out = f->fn(st, call);
        } catch (const std::exception& e) {
          st.book.internal = base::Errorf("internal error: {}", e.what());
        } catch (...) {
          st.book.internal = base::Error("internal error: unknown exception");
        }
        if (st.book.internal) {
          // Stops the run uncatchably: an internal fault is the engine's, not the snippet's.
          info.Owner().Handle().Interrupt();
          return base::Fail(*st.book.internal);
        }
        // Failed calls and functions marked touchNone leave the touched list alone.
        if (!out || f->touched == touchNone) return out;
        std::string id;
        if (f->touched == touchResult) {
          if (out->IsString()) id = out->AsString();
        } else {
          id = call.argStr(static_cast<size_t>(f->touched - 1));
        }
        // A change inside an instance counts for the instance: "inst/label" is recorded as "inst".
        // Text without a slash is kept whole.
        id = id.substr(0, id.find('/'));
        // The id may be a name known to this run; it is swapped for the node's real id, since
        // settling looks nodes up by id.
        if (auto named = st.out.names.find(id); named != st.out.names.end()) id = named->second;
        if (!id.empty() && id != "document") st.out.touched.push_back(id);
        return out;
      },
      nargs);
}

// The skip set joins the built-in names with those of the API. Each function is held by a shared
// pointer, so the callbacks of several realms can use one copy.
apiPreparer::apiPreparer(const std::vector<apiFunction>& api, const js::NameSet& builtins)
    : skip_(builtins) {
  api_.reserve(api.size());
  for (const apiFunction& fn : api) {
    api_.push_back(std::make_shared<const apiFunction>(fn));
    skip_.insert(fn.name);
  }
}

base::Status apiPreparer::Prepare(js::Realm& realm) const {
  TRY(realm.DefineValue("document", json::Value("document")));
  // Defined here so that it keeps its place among the globals; the run gives it its value.
  TRY(realm.DefineValue("currentPage", json::Value()));
  for (const auto& fn : api_) TRY(defineAPI(realm, fn));
  return installIntl(realm);
}

base::Status bindRun(runtimeState& st, js::Realm& realm) {
  // The realm keeps a bare pointer, so st must stay alive for as long as snippets can call the
  // API.
  realm.BindRunState(&st);
  return realm.DefineValue("currentPage", json::Value(st.tree.ActivePage(st.in.page)));
}

}  // namespace vantle::execute
