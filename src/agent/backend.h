// What an agent backend is to the session manager: the interface every backend implements, the
// description of one run it receives (`Spec`), the in-process tools it may call, and the run
// request with which the engine starts a run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/event.h"
#include "agent/records.h"
#include "base/context.h"
#include "base/error.h"
#include "json/value.h"

namespace vantle::agent {

// The entry of the tool server that an outside agent program starts. An empty Command means
// there is no tool server.
struct MCPServer {
  std::string command = {};
  std::vector<std::string> args = {};
  std::map<std::string, std::string> env = {};

  // A copy with the variable set; the entry it is called on keeps its own variables. An entry
  // without a Command is returned unchanged, without variables added.
  MCPServer WithEnv(std::string_view name, std::string_view value) const;
};

// One tool of the in-process toolbox, as a chat-completions service is told about it.
struct ToolSpec {
  std::string name = {};
  std::string description = {};
  json::Value parameters = {};  // a JSON Schema object describing the arguments
};

// The answer of an in-process tool.
struct ToolOutput {
  std::string text = {};                 // the text parts, joined by line feeds
  std::vector<std::string> images = {};  // base64 image data, one per image part
  bool isError = false;
};

// In-process tools acting as one session; only the built-in agent uses them.
class Toolbox {
 public:
  virtual ~Toolbox() = default;
  // Runs one tool with its arguments as raw JSON.
  virtual base::Result<ToolOutput> Call(const base::Context& ctx, std::string_view tool,
                                        std::string_view arguments) = 0;
  virtual std::vector<ToolSpec> Specs() = 0;
};

// An `execute` call's script while the agent is still writing it.
struct Snippet {
  std::string callID = {};    // the tool call's identifier
  std::string filePath = {};  // the document path the call names
  std::string input = {};     // the script written so far
  bool written = false;       // the call's input is complete
};

// Asks the user to decide on one tool call; waits for the decision.
using PermitFunc = std::function<Decision(const base::Context& ctx, std::string_view requestID,
                                          const PermissionRequest& request)>;
// Asks the user questions; answers by question text.
using AskFunc = std::function<base::Result<std::map<std::string, std::string>>(
    const base::Context& ctx, std::string_view questionID, const std::vector<Question>& list)>;

// What one run of a backend receives.
struct Spec {
  std::string prompt = {};    // the whole prompt of this turn
  std::string resumeID = {};  // the backend's own conversation id; empty on the first run
  std::string model = {};     // may be empty
  std::string effort = {};    // reasoning effort; may be empty
  std::string workDir = {};   // the folder the program runs in and may write in
  std::vector<std::string> images = {};    // image files attached to the prompt
  std::vector<std::string> readDirs = {};  // further folders the agent may read
  MCPServer mcp = {};
  PermitFunc permit = {};    // the session's permission wait
  AskFunc ask = {};          // the session's questions to the user
  bool autoApprove = false;  // the user allowed every tool call in advance
  std::function<void(const Snippet&)> stream = {};  // may be empty
  std::shared_ptr<Toolbox> tools = {};              // may be null
};

// Receives the events of a run, one at a time; safe to call from several threads.
using EventFunc = std::function<void(Event)>;

// An agent backend. The manager calls Run on a thread of its own, at most once at a time per
// session; Run reports everything through the callback (never "prompt" or "ended", which the
// manager records; "seq" and "at" are set by the session) and returns when the turn is over:
// no error for a normal end, an error for the user otherwise. Once its context is cancelled
// it returns soon, and its result no longer matters. The run is cancelled with the session's
// lock held, so functions registered on the run's context (base::AfterFunc) may signal or stop
// a process but never record an event. Probe never fails: a problem goes into "detail" with
// "available" false; it fills "id" and "name" itself.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string ID() const = 0;
  virtual std::string Name() const = 0;
  virtual BackendStatus Probe(const base::Context& ctx) = 0;
  virtual base::Status Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) = 0;
};

// Optional capability of a backend: the model of a run when neither the request nor the
// session names one. Tested on the backend with dynamic_cast.
class defaultModeler {
 public:
  virtual ~defaultModeler() = default;
  virtual std::string DefaultModel() const = 0;
};

// What the engine hands the manager to start a run.
struct RunRequest {
  std::string sessionID = {};  // session to continue; empty starts a new one
  std::string docID = {};
  std::string backend = {};  // ignored when a session is continued: it keeps its own backend
  std::string model = {};    // empty keeps the session's model
  std::string effort = {};
  std::string prompt = {};   // the user's own words: the "prompt" event and a new session's title
  std::string context = {};  // the assembled prompt, handed to the backend
  std::string skill = {};  // digest of the skill guide sent with this prompt; the session keeps it
  bool forgetSkill = false;
  std::vector<std::string> readDirs = {};
  std::optional<agent::Selection> selection = {};
  std::string workDir = {};
  std::vector<std::string> images = {};
  std::vector<std::string> files = {};  // names of attached text files
  MCPServer mcp = {};
  bool autoApprove = false;
  std::function<void(std::string_view sessionID, const Snippet&)> stream = {};     // may be empty
  std::function<std::shared_ptr<Toolbox>(std::string_view sessionID)> tools = {};  // may be empty
  int spawn = 0;  // how many sub-agents this run may start
  std::vector<agent::Slot> helpers = {};
  std::string title = {};  // fixed title of a new session; empty derives it from Prompt
  std::string groupID = {};
  std::string parentID = {};
  int variant = 0;
  int slot = 0;
};

}  // namespace vantle::agent
