// The records of an agent run request from the agent panel (the JSON body of the document's
// agent sessions route), the checks' limits, and the helpers that turn a document overview and
// tree into what an agent's prompt lists.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/event.h"
#include "agent/prompt_context.h"
#include "agent/records.h"
#include "base/error.h"
#include "json/value.h"
#include "schema/document.h"

namespace vantle::agent {
class Manager;
}

namespace vantle::engine {

// Limits of one prompt.
inline constexpr size_t maxAttachments = 4;
inline constexpr size_t maxImageAttachment = 10485760;  // 10 MiB
inline constexpr size_t maxTextAttachment = 204800;     // 200 KiB
inline constexpr size_t maxInvokedSkills = 4;
inline constexpr int maxAgents = 6;
inline constexpr int maxVariants = 6;

// How long one call waits for sub-agents, and for the user's answers to questions asked over
// the HTTP API.
inline constexpr std::chrono::seconds agentWaitLimit{45};
inline constexpr std::chrono::seconds agentAskLimit{45};

// How many agents work on a prompt: a number, or one backend and model per agent (the first
// is the lead). JSON: a number, or a list of {"backend"?, "model"?}.
struct AgentSlots {
  int N = 0;
  std::optional<std::vector<agent::Slot>> Slots = {};

  // True when N is 0 and there is no list (left out of written JSON).
  bool Zero() const { return N == 0 && !Slots; }
  // The list when there is one, else the number.
  json::Value ToJSON() const;
  // A number sets N; a list sets Slots and N to its length; null leaves both zero. Anything
  // else: "agents is a number or a list of {backend, model}".
  static base::Result<AgentSlots> FromJSON(const json::Value& v);
};

// An attached file: {"name", "mimeType", "data" (standard base64)}.
struct Attachment {
  std::string Name = {};
  std::string MimeType = {};
  std::string Data = {};
};

// One prompt from the agent panel. Members missing or null keep their zero value; a member of
// the wrong kind fails the whole request.
struct AgentRequest {
  std::string SessionID = {};  // "sessionId": continue this session; empty starts one
  std::string Backend = {};    // "backend"
  std::string Model = {};      // "model"
  std::string Effort = {};     // "effort"
  std::string Prompt = {};     // "prompt"
  std::optional<agent::Selection> Selection = {};  // "selection": the layer the prompt mentions
  std::optional<agent::Selection> Selected = {};   // "selected": the canvas selection
  std::vector<Attachment> Attachments = {};        // "attachments"
  bool AutoApprove = false;                        // "autoApprove"
  // "visible": the top-level layers in the viewport. An empty list says none is visible;
  // no list says nothing is known.
  std::optional<std::vector<std::string>> Visible = {};
  std::string Page = {};        // "page"
  AgentSlots Agents = {};       // "agents"
  std::string Strategy = {};    // "strategy": "Split Work" or variants side by side
  int Variants = 0;             // "variants"
  std::string Mode = {};        // "mode"
  std::string Style = {};       // "style"
  std::vector<std::string> Skills = {};  // "skills": invoked skill ids
  std::string Command = {};     // "command": "compact" instead of a prompt

  static base::Result<AgentRequest> FromJSON(const json::Value& v);

  // (copies, helpers): how many parallel copies run and how many sub-agents the lead may
  // start. Agents and variants are clamped to 1..6; "Split Work" turns extra agents into
  // helpers, otherwise several agents are several copies.
  std::pair<int, int> parallel() const;
  // The backend and model of slot i (i >= 1): the request's own when the list has no such
  // slot or the slot names no other backend (its model falling back to the request's).
  agent::Slot slot(int i) const;
};

// The file extension an image attachment of this media type is saved with; "" for any other.
std::string_view attachmentExt(std::string_view mimeType);
// Whether an attachment with this (lower-case) extension is a text document.
bool documentExt(std::string_view ext);

// The prompt as the agent receives it: "/<name> " for each invoked skill, then the prompt,
// trimmed.
std::string withInvoked(std::string_view prompt, const std::vector<agent::InvokedSkill>& invoked);

// The top-level layers of an overview ("children"), in order, each marked visible or not when
// a visible list was given; the visible ones are moved first (stable).
std::vector<agent::Frame> framesOf(const json::Value& overview,
                                   const std::optional<std::vector<std::string>>& visible);

// Every reusable node of the tree, named "<set> / <name>" inside a component set, with the
// name of its page when that is not the overview's page.
std::vector<agent::Component> componentsOn(const schema::Document& tree,
                                           const json::Value& overview);

// The overview's page records as the prompt's pages, the overview's "page" marked as here.
std::vector<agent::Page> promptPages(const json::Value& overview);

// The sessions already told that their model cannot see images, until they stop running.
class agentSet {
 public:
  // Inserts the id; true when it was not there.
  bool add(std::string_view id);
  // Forgets the ids whose sessions are gone or no longer run.
  void keepRunning(const agent::Manager& m);
  bool contains(std::string_view id) const;

 private:
  mutable std::mutex mu_;
  std::set<std::string, std::less<>> ids_;
};

}  // namespace vantle::engine
