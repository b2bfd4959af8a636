// What the engine gathers for one agent run to assemble its prompt: the document overview,
// the selection, open comments, the chosen style, attachments, invoked skills, the composer
// skill and the user's request. Every field is optional; empty means absent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "agent/event.h"
#include "agent/records.h"

namespace vantle::agent {

// The most top-level nodes a prompt names.
inline constexpr size_t maxListedFrames = 10;
// The most bytes of one neutralised name.
inline constexpr size_t maxPromptName = 120;
// The most characters of one comment body.
inline constexpr size_t maxPromptComment = 200;
// The most comments a caller passes; the total goes into openComments.
inline constexpr size_t MaxPromptComments = 20;

// A top-level node of the current page.
struct Frame {
  std::string id = {};
  std::string name = {};
  std::string type = {};  // node type
  std::optional<bool> visible = {};  // in the user's viewport; unknown when empty
};

// A reusable component.
struct Component {
  std::string id = {};
  std::string name = {};
  std::string page = {};  // name of the page holding it
};

// A page of the document.
struct Page {
  std::string id = {};
  std::string name = {};
  int frames = 0;     // number of top-level nodes
  bool here = false;  // the page the agent works on
};

// One open comment thread in the digest an agent's prompt carries.
struct Comment {
  std::string threadID = {};
  std::string nodeID = {};
  std::string nodeName = {};  // only when the node is a layer
  std::string author = {};    // of the first comment
  std::string body = {};      // of the first comment
  int replies = 0;            // comments after the first
};

// A file attached to the request, with its text.
struct Document {
  std::string name = {};
  std::string path = {};
  std::string text = {};
};

// A skill the user invoked for this request.
struct InvokedSkill {
  std::string name = {};
  std::string dir = {};  // folder of the skill; may be empty
  std::string text = {};
};

// The assignment of one of several variants designed side by side.
struct VariantBrief {
  int index = 0;  // this variant's number, from 1
  int count = 0;  // how many variants
  std::string frameID = {};
  std::string frameName = {};
  double x = 0;
  double y = 0;
  std::string source = {};  // id of the node the variants copy; may be empty
  std::string mode = {};    // "Layout" or "Style"
};

// The node a sub-agent was given.
struct TaskBrief {
  std::string nodeID = {};
  std::string nodeName = {};
};

struct PromptContext {
  std::string docPath = {};
  std::string docName = {};
  std::vector<Frame> frames = {};  // top-level nodes of the current page, in document order
  std::vector<Component> components = {};
  std::vector<agent::Page> pages = {};
  std::optional<agent::Selection> selection = {};
  std::string skill = {};  // the composer skill's SKILL.md; empty when the conversation has it
  std::string prompt = {};  // the user's request
  std::string style = {};   // the design style the user picked
  bool firstTurn = false;   // the conversation is new
  std::optional<VariantBrief> variant = {};
  std::optional<TaskBrief> task = {};
  int spawn = 0;  // how many sub-agents this agent may start; 0 or less for none
  std::vector<agent::Slot> helpers = {};  // backend and model of each sub-agent, in start order
  std::vector<Comment> comments = {};
  int openComments = 0;  // open threads on the page; may exceed the comments listed
  std::vector<Document> documents = {};
  std::vector<InvokedSkill> invoked = {};
};

}  // namespace vantle::agent
