// The state of one script run and the conventions every design-API function follows: how a
// call's arguments are read, how a node is found from what a snippet passes (an id, a node
// object, "document", a slash path), how errors are raised into the snippet, how the nodes a
// call touched are recorded, and how new nodes get their ids.
//
// A design-API function is a host function taking the run's state and the call:
//
//   apiFunction{"GetPages", [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
//     ...
//     return st.fail(fmt::format("node {} not found", base::Quote(id)));   // raised into the snippet
//   }}
//
// The engine defines every function of its API table in table order, wrapping it in the
// plain-path rewrite (`paths`) and the touched-list record (`touched`). It does so on the next
// run's global before that run starts (apiPreparer), so the functions find the run's state at
// call time: the state the run bound to the realm (bindRun).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "json/value.h"
#include "layout/layout.h"
#include "platform/js/host_function.h"
#include "platform/js/kept_globals.h"
#include "platform/js/preparer.h"
#include "schema/document.h"

namespace vantle::doc {
class Document;
}

namespace vantle::execute {

class Engine;
class Orchestrator;
class Prepared;

// One call of a design-API function. args are the call's arguments as plain values (numbers
// are all doubles; undefined and functions read as null), after the plain-path rewrite.
struct apiCall {
  const js::CallInfo& info;
  std::vector<json::Value> args;

  size_t Count() const noexcept { return args.size(); }
  // Argument i, or null when the call has fewer arguments or it is undefined or null.
  json::Value arg(size_t i) const;
  // Argument i when it is text, else "".
  std::string argStr(size_t i) const;
  // The script class of argument i ("Object", "Array", "string", "undefined", ...).
  std::string argClass(size_t i) const { return info.ArgClass(i); }
};

struct runtimeState;

using apiFunc = std::function<base::Result<json::Value>(runtimeState&, apiCall&)>;

// Which argument's id joins the touched list after a successful call.
inline constexpr int touchNone = 0;
inline constexpr int touchResult = -1;

struct apiFunction {
  std::string name;
  apiFunc fn;
  // Arguments (counted from 1) that are node references: node objects become their ids and
  // slash paths through plain nodes collapse to the last node's id before the call.
  std::vector<int> paths = {};
  // touchNone, touchResult, or the argument number (from 1) whose id is touched.
  int touched = touchNone;
  unsigned nargs = 0;
};

// What the caller sets before the snippet runs: where the run happens and for whom.
struct runInputs {
  const Engine* engine = nullptr;
  doc::Document* doc = nullptr;            // none outside runs (render, export)
  js::Realm* rt = nullptr;                 // the interpreter, while the snippet runs
  Orchestrator* gen = nullptr;
  base::Context ctx;                       // the actor and the run's cancellation
  std::string page;
  std::vector<std::string> screensBefore;  // the actor's screens of earlier runs
  bool noLayoutWarnings = false;
  bool streaming = false;
  bool held = false;
  std::function<std::string()> reuseIDs;  // id source of a live sketch; none: fresh ids
};

// What the run builds for its caller besides the working tree.
struct runOutputs {
  std::vector<std::string> touched;        // in call order, duplicates kept
  std::vector<std::string> screens;        // top-level screens this run touched
  std::map<std::string, std::string, std::less<>> names;  // created node name -> id
  std::vector<std::string> logs;
  std::vector<std::string> warnings;
  std::vector<std::string> images;
  std::vector<std::string> files;
  // Files Export made, written only once the run commits (exportNodes, commitExports).
  struct pendingFile {
    std::string path;
    std::string data;
  };
  std::vector<pendingFile> exports;
  std::vector<std::shared_ptr<Prepared>> prepared;
  std::vector<std::string> cancels;
  std::string shown;
};

// What the run keeps for itself while it goes.
struct runBookkeeping {
  size_t apiCalls = 0;                     // design API calls made, failed ones included
  std::set<std::string, std::less<>> linkWarned;
  std::set<std::string, std::less<>> seen;
  // A C++ fault inside an API function: it stops the run and becomes its error.
  std::optional<base::Error> internal;
};

// The state of one run, owned by the run and used only on the thread that runs its
// interpreter.
struct runtimeState {
  runInputs in;
  schema::Document tree;  // the working copy
  runOutputs out;
  runBookkeeping book;

  // Raising and warning. fail gives the error to return from an API function; the snippet
  // sees it as a thrown Error with exactly this message.
  static std::unexpected<base::Error> fail(std::string message);
  void warn(std::string sentence) { out.warnings.push_back(std::move(sentence)); }

  // Node lookup.
  struct nodeRef {
    json::Value node;
    json::Value parent;  // null for the root and for nodes inside instances
    int index = -1;
  };
  base::Result<nodeRef> nodeFor(std::string_view path) const;
  // (instance node, path of the layer below it) for an instance path.
  base::Result<std::pair<json::Value, std::string>> resolveLive(std::string_view path) const;
  base::Result<std::string> collapsePath(std::string_view path) const;
  base::Error notFound(std::string_view id) const;

  // The working tree's active page for the run's page.
  std::string activePage() const { return tree.ActivePage(in.page); }
  // Boxes of every node of the working tree, measured like the engine measures.
  layout::Boxes layout() const;
  // The boxes the same gives some top-level layers of the working tree, laid out on their own
  // (layout::TopBoxesWith).
  layout::Boxes layoutTops(const std::vector<json::Value>& layers) const;
  // The boxes of some top-level layers and everything inside them, each laid out on its own
  // (layout::LayerBoxesWith).
  layout::Boxes layoutLayers(const std::vector<json::Value>& layers) const;

  // Tells the document's viewers that the snippet looked at id ("document": the active
  // page's top-level layers). Each id is announced once per run.
  void looked(std::string_view id);

  // The id source for new nodes: the live sketch's when set, else fresh ids.
  std::string newID() const;
  // New nodes and copies: see the .cpp.
  json::Value normalizeNewNode(const json::Value& data) const;
  json::Value reidentify(json::Value node) const;

  // The actor of the run ("" when none).
  std::string actor() const;

  // Why the run must stop (its time limit passed, its caller went), once its context has
  // ended. Long native work checks it between steps, since the interpreter's interrupt only
  // stops the script once control is back in it.
  base::Status expired() const;
};

// The id a node object stands for: a plain object with non-empty text "id" and "type".
std::optional<std::string> nodeID(const js::CallInfo& info, size_t i, const json::Value& v);

void collectNames(const json::Value& node, std::map<std::string, std::string, std::less<>>& names);
bool isReusable(const json::Value& node);
std::string displayName(const json::Value& node);

// The design API in the order the engine defines it on every run (api_table.cpp). Each group
// of functions (pages, editing, reading, ...) provides a function returning its entries, and
// api_table.cpp lists those groups.
const std::vector<apiFunction>& designAPI();

// Adds the hint for a common snippet mistake to the error of a script run.
base::Error explain(const base::Error& err, const runtimeState& st);

// The run state bound to the realm of a call (see bindRun), or the error a call made with no
// run bound fails with.
base::Result<runtimeState*> boundState(const js::CallInfo& info);

// Defines fn on realm with the plain-path and touched-list wrappers. The function works on the
// run state bound to the realm when it is called. A C++ exception escaping fn stops the run
// and becomes "internal error: <what>".
base::Status defineAPI(js::Realm& realm, std::shared_ptr<const apiFunction> fn);

// What every run's global holds before the run starts: "document", a "currentPage" to be set
// by the run, the API functions in table order and Intl (intl_api.h).
class apiPreparer final : public js::Preparer {
 public:
  // builtins: the names never kept between runs besides the API's own.
  apiPreparer(const std::vector<apiFunction>& api, const js::NameSet& builtins);
  base::Status Prepare(js::Realm& realm) const override;
  // The names that are never kept between runs: builtins and the API's functions.
  const js::NameSet& skip() const noexcept { return skip_; }

 private:
  std::vector<std::shared_ptr<const apiFunction>> api_;
  js::NameSet skip_;
};

// Binds st to a realm set up by apiPreparer for a run and gives "currentPage" its value. The
// binding lasts until the realm is unbound or goes.
base::Status bindRun(runtimeState& st, js::Realm& realm);

}  // namespace vantle::execute
